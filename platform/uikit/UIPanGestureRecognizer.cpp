/*
 * Tracks a pan as the centroid, in window points, of the fingers still down, and exposes the
 * travel as a translation. touchesBegan starts tracking or rebases when a finger joins.
 * touchesMoved begins the gesture once travel passes the hysteresis, then reports changes.
 * touchesEnded ends the gesture, fails it or rebases. The translation is m_base plus the
 * centroid's offset from m_origin, and reset clears this state for the next gesture.
 */
#include "uikit/UIPanGestureRecognizer.h"

#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

bool isDown(const UITouchPtr& touch)
{
    return touch->phase() != UITouchPhaseEnded && touch->phase() != UITouchPhaseCancelled;
}

// The window of the gesture's points, as a view to convert through (null: none known).
std::shared_ptr<UIView> windowOf(const std::vector<UITouchPtr>& touches)
{
    // Null when no touches are held, which makes the conversions below treat the vector as already
    // in window points.
    return touches.empty() ? nullptr : std::shared_ptr<UIView>(touches.front()->window());
}

// A distance in window points as a distance in `view`'s coordinates.
CGPoint vectorToView(CGPoint v, const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& window)
{
    if (!view || view == window)
        return v;
    // Converting two points and subtracting removes the view's offset and leaves only its scale
    // and rotation. For a view at window origin (50, 50), (0, 0) maps to (-50, -50) and (10, 0)
    // maps to (-40, -50), giving (10, 0).
    const CGPoint a = view->convertPointFromView(CGPointZero, window);
    const CGPoint b = view->convertPointFromView(v, window);
    return {b.x - a.x, b.y - a.y};
}

CGPoint vectorFromView(CGPoint v, const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& window)
{
    if (!view || view == window)
        return v;
    const CGPoint a = view->convertPointToView(CGPointZero, window);
    const CGPoint b = view->convertPointToView(v, window);
    return {b.x - a.x, b.y - a.y};
}

} // namespace

void UIPanGestureRecognizer::setMinimumNumberOfTouches(NSUInteger count)
{
    m_minimumNumberOfTouches = std::max<NSUInteger>(1, count);
    m_maximumNumberOfTouches = std::max(m_maximumNumberOfTouches, m_minimumNumberOfTouches);
}

void UIPanGestureRecognizer::setMaximumNumberOfTouches(NSUInteger count)
{
    m_maximumNumberOfTouches = std::max<NSUInteger>(1, count);
    m_minimumNumberOfTouches = std::min(m_minimumNumberOfTouches, m_maximumNumberOfTouches);
}

CGPoint UIPanGestureRecognizer::centroid() const
{
    CGFloat x = 0, y = 0;
    size_t n = 0;
    for (const auto& touch : touches()) {
        if (!isDown(touch))
            continue;
        const CGPoint p = touch->locationInView(nullptr);
        x += p.x;
        y += p.y;
        ++n;
    }
    // With no finger down the last centroid is kept, so the translation stays where the fingers
    // left it.
    if (n == 0)
        return m_lastCentroid;
    return {x / CGFloat(n), y / CGFloat(n)};
}

// The fingers changed: carry the translation so far over to the new centroid.
void UIPanGestureRecognizer::rebase(CGPoint before)
{
    // Example: origin (0, 0), base (0, 0), last centroid (30, 0), and a second finger moves the
    // centroid to (60, 0). The base becomes 30 and the origin 60, so the translation still reads
    // 30 instead of jumping to 60.
    m_base.x += before.x - m_origin.x;
    m_base.y += before.y - m_origin.y;
    m_origin = centroid();
    m_lastCentroid = m_origin;
}

size_t UIPanGestureRecognizer::fingersDown() const
{
    return size_t(std::count_if(touches().begin(), touches().end(), isDown));
}

void UIPanGestureRecognizer::touchesBegan(const UITouchSet& touches, const UIEventPtr& event)
{
    const bool active = state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged;
    if (active) {
        // Fingers beyond the maximum do not join a pan under way.
        for (const auto& touch : touches)
            if (fingersDown() > m_maximumNumberOfTouches)
                ignoreTouch(touch, event);
    } else if (fingersDown() > m_maximumNumberOfTouches) {
        // Before the pan begins, too many fingers fail it outright and nothing further is tracked.
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // The first touches set the origin; later ones carry the travel so far over to the new
    // centroid.
    if (!m_tracking) {
        m_tracking = true;
        m_origin = centroid();
        m_lastCentroid = m_origin;
        m_base = CGPointZero;
        return;
    }
    rebase(m_lastCentroid);
}

void UIPanGestureRecognizer::touchesMoved(const UITouchSet&, const UIEventPtr&)
{
    const CGPoint c = centroid();
    // Compared before m_lastCentroid is overwritten, so a move with no net change of the centroid
    // sends no Changed.
    const bool moved = !(c == m_lastCentroid);
    m_lastCentroid = c;
    if (state() == UIGestureRecognizerStatePossible) {
        const CGPoint t{m_base.x + c.x - m_origin.x, m_base.y + c.y - m_origin.y};
        // Both conditions are checked on the same move. Travel past 10 points with too few fingers
        // down waits for enough fingers and a later move.
        if (fingersDown() >= m_minimumNumberOfTouches && std::hypot(t.x, t.y) > hysteresis)
            setState(UIGestureRecognizerStateBegan);
    } else if (moved) {
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIPanGestureRecognizer::touchesEnded(const UITouchSet&, const UIEventPtr&)
{
    const size_t remaining = fingersDown();
    const bool active = state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged;
    if (active && remaining < m_minimumNumberOfTouches) {
        setState(UIGestureRecognizerStateEnded);
        return;
    }
    // A gesture that never began fails once its last finger lifts; one that still has fingers down
    // just rebases.
    if (!active && remaining == 0) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // Also reached when an active pan loses a finger but still keeps the minimum, so its
    // translation does not jump.
    rebase(m_lastCentroid);
}

void UIPanGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEventPtr&)
{
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else
        setState(UIGestureRecognizerStateFailed);
}

void UIPanGestureRecognizer::reset()
{
    UIGestureRecognizer::reset();
    m_tracking = false;
    m_origin = m_base = m_lastCentroid = CGPointZero;
}

CGPoint UIPanGestureRecognizer::translationInView(const std::shared_ptr<UIView>& view) const
{
    // Before it begins, or after it fails, the travel reads as zero even though it has been
    // measured.
    if (state() == UIGestureRecognizerStatePossible || state() == UIGestureRecognizerStateFailed)
        return CGPointZero;
    const CGPoint c = m_lastCentroid;
    const CGPoint t{m_base.x + c.x - m_origin.x, m_base.y + c.y - m_origin.y};
    return vectorToView(t, view, windowOf(touches()));
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view)
{
    // Setting the base and moving the origin to the current centroid makes the translation read
    // exactly the given value now and grow from there.
    m_base = vectorFromView(translation, view, windowOf(touches()));
    m_origin = m_lastCentroid;
}
