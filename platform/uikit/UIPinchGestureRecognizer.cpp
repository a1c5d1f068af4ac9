/*
 * Turns two touches into a pinch. When the second touch lands, the distance between the first two
 * followed touches, in window coordinates, becomes the reference. Each move then sets the scale to
 * m_baseScale times the current distance over that reference. The state goes from Possible to
 * Began once the distance has moved more than hysteresis from its starting value. setScale resets
 * both the base and the reference, so later scales count from that moment; reset returns all four
 * fields to their idle values.
 */
#include "uikit/UIPinchGestureRecognizer.h"

#include "foundation/NSLog.h"

#include <cmath>

namespace {
// A touch counts as down in every phase except ended and cancelled.
bool isDown(const UITouchPtr& touch)
{
    return touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled;
}
} // namespace

CGFloat UIPinchGestureRecognizer::distance() const
{
    const auto& list = touches();
    // With fewer than two touches the distance is 0, which callers read as "no reference yet".
    if (list.size() < 2)
        return 0;
    const CGPoint a = list[0]->locationInView(nullptr);
    const CGPoint b = list[1]->locationInView(nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void UIPinchGestureRecognizer::setScale(CGFloat scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        NSLog("UIPinchGestureRecognizer: refused scale %g", double(scale));
        return;
    }
    m_scale = scale;
    m_baseScale = scale;
    // Only resets the reference while one exists; before the second finger lands it stays 0, so
    // touchesBegan still sets it.
    if (m_referenceDistance > 0)
        m_referenceDistance = distance();
}

void UIPinchGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEventPtr& event)
{
    // Two fingers make the pinch; any further one is not part of it.
    for (const auto& touch : touches)
        if (this->touches().size() > 2)
            ignoreTouch(touch, event);
    // Runs only once per pair: the reference stays nonzero until touchesEnded or reset clears it.
    if (m_referenceDistance == 0 && this->touches().size() == 2) {
        m_startDistance = m_referenceDistance = distance();
        m_baseScale = m_scale = 1;
    }
}

void UIPinchGestureRecognizer::touchesMoved(const UITouchSet&, const UIEventPtr&)
{
    if (m_referenceDistance <= 0)
        return; // one finger so far, or two on the same spot
    const CGFloat d = distance();
    // Example: base 1, reference 100, fingers now 150 apart gives 1.5; after setScale(1) at 150,
    // moving to 300 gives 2.
    m_scale = m_baseScale * d / m_referenceDistance;
    if (state() == UIGestureRecognizerStatePossible) {
        if (std::fabs(d - m_startDistance) > hysteresis)
            setState(UIGestureRecognizerStateBegan);
    } else {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPinchGestureRecognizer::touchesEnded(const UITouchSet& touches, const UIEventPtr& event)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        setState(UIGestureRecognizerStateEnded);
        return;
    }
    size_t down = 0;
    for (const auto& touch : this->touches())
        down += isDown(touch) ? 1 : 0;
    if (down == 0) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // One of the two lifted before the pinch began: start over with the next second finger.
    for (const auto& touch : touches)
        ignoreTouch(touch, event);
    // Clearing the reference lets the next touchesBegan with two touches start a fresh pinch.
    m_referenceDistance = m_startDistance = 0;
}

void UIPinchGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else
        setState(UIGestureRecognizerStateFailed);
}

void UIPinchGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_scale = m_baseScale = 1;
    m_startDistance = m_referenceDistance = 0;
}
