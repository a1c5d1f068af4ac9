/*
 * Recognizes a given number of taps by one finger. Each tap must stay within allowableMovement of
 * where it went down and last no longer than maximumTapDuration. Each later tap must begin within
 * 4 × allowableMovement of the first. Between taps, a timer fails the gesture after
 * maximumIntervalBetweenTaps unless another finger comes down first; reset clears the count, the
 * finger flag and the timer.
 */
#include "uikit/UITapGestureRecognizer.h"

#include "foundation/NSTimer.h"

#include <cmath>

namespace {
CGFloat distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
} // namespace

UITapGestureRecognizer::UITapGestureRecognizer() = default;

UITapGestureRecognizer::~UITapGestureRecognizer()
{
    stopTimer();
}

void UITapGestureRecognizer::setNumberOfTapsRequired(NSUInteger taps)
{
    // Zero is taken as one tap, so recognition always needs at least one.
    m_numberOfTapsRequired = taps == 0 ? 1 : taps;
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEventPtr&)
{
    // One finger at a time: a second one, together or while the first is down, is not a tap.
    if (m_fingerDown || touches.count() != 1 || numberOfTouches() != 1) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    const auto& touch = touches[0];
    const CGPoint p = touch->locationInView(nullptr);
    // Later taps are compared with the first tap's point, not the previous one, so a series cannot
    // drift across the screen.
    if (m_tapsDone > 0 && distance(p, m_firstDown) > 4 * allowableMovement) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // A new finger arriving in time cancels the pending failure from the previous tap.
    stopTimer();
    if (m_tapsDone == 0)
        m_firstDown = p;
    m_tapStart = p;
    m_fingerDown = true;
    m_downTime = touch->timestamp();
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, const UIEventPtr&)
{
    for (const auto& touch : touches)
        if (distance(touch->locationInView(nullptr), m_tapStart) > allowableMovement) {
            setState(UIGestureRecognizerStateFailed);
            return;
        }
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEventPtr&)
{
    m_fingerDown = false;
    const auto& touch = touches[0];
    // A tap fails if the finger moved too far or stayed down longer than maximumTapDuration.
    if (distance(touch->locationInView(nullptr), m_tapStart) > allowableMovement
        || touch->timestamp() - m_downTime > maximumTapDuration) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    if (++m_tapsDone >= m_numberOfTapsRequired) {
        setState(UIGestureRecognizerStateRecognized);
        return;
    }
    // More taps are needed, so the gesture waits only so long for the next finger.
    failAfter(maximumIntervalBetweenTaps);
}

void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    m_fingerDown = false;
    setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    stopTimer();
    m_tapsDone = 0;
    m_fingerDown = false;
}

void UITapGestureRecognizer::stopTimer()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
}

void UITapGestureRecognizer::failAfter(double seconds)
{
    stopTimer();
    // The timer holds a weak reference, so it does not keep the recognizer alive; the destructor
    // also stops it.
    std::weak_ptr<UIGestureRecognizer> weak = weak_from_this();
    m_timer = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak](const NSTimerPtr&) {
        auto self = std::static_pointer_cast<UITapGestureRecognizer>(weak.lock());
        // Fails only if nothing has happened since: the gesture is still possible and no finger is
        // down.
        if (self && self->state() == UIGestureRecognizerStatePossible && !self->m_fingerDown)
            self->setState(UIGestureRecognizerStateFailed);
    });
}
