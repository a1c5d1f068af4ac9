/*
 * Implements the recogniser's state machine and the sending of its actions. setState checks each
 * move against the allowed transitions and asks UIEventDispatcher whether a move out of possible
 * may go ahead. setState and setEnabled mark an action as pending. When no event is being
 * dispatched, they send the actions and return to possible at once; during dispatch they only
 * record the state and the flag. Registrations hold weak targets and are pruned once their target
 * has expired.
 */
#include "uikit/UIGestureRecognizer.h"

#include "foundation/NSLog.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

UIGestureRecognizer::UIGestureRecognizer() = default;
UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(std::weak_ptr<void> target, UIGestureRecognizerAction action)
{
    if (!action)
        return;
    Registration r;
    // A weak pointer that never pointed at anything shares no owner with an empty one.
    const std::weak_ptr<void> none;
    // True for any pointer made from a non-empty shared_ptr, even one that has already expired.
    // For an empty weak_ptr it is false, so that action runs on every send.
    r.hasTarget = target.owner_before(none) || none.owner_before(target);
    r.target = std::move(target);
    r.action = std::move(action);
    m_registrations.push_back(std::move(r));
}

void UIGestureRecognizer::reportMismatch()
{
    NSLog("UIGestureRecognizer: action not run: its target or recogniser is not of the class it was written for");
}

void UIGestureRecognizer::sendActions()
{
    m_actionPending = false;
    // Keeps the recogniser alive while actions run. This needs ownership by a shared_ptr, which is
    // why callers first test weak_from_this().lock(): an unowned recogniser then sends nothing
    // instead of throwing.
    auto self = shared_from_this();
    // A copy: an action may add targets.
    const auto registrations = m_registrations;
    for (const auto& r : registrations) {
        if (r.hasTarget && r.target.expired())
            continue;
        r.action(self);
    }
    // Drops targets that expired during the actions too. Registrations added by an action were not
    // in the copy and first run on the next send.
    std::erase_if(m_registrations, [](const Registration& r) { return r.hasTarget && r.target.expired(); });
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return;
    // A gesture under way becomes cancelled and still sends actions; one not yet begun fails with
    // none; ended, cancelled and failed stay as they are.
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged) {
        m_state = UIGestureRecognizerStateCancelled;
        m_actionPending = true;
    } else if (m_state == UIGestureRecognizerStatePossible) {
        m_state = UIGestureRecognizerStateFailed;
    }
    // Outside dispatch the cancelled actions run before reset, so they still see the cancelled
    // state.
    if (!UIEventDispatcher::shared().isDispatching()) {
        auto keep = weak_from_this().lock();
        if (m_actionPending && keep)
            sendActions();
        reset();
    }
}

CGPoint UIGestureRecognizer::locationInView(const std::shared_ptr<UIView>& view) const
{
    if (m_touches.empty())
        return CGPointZero;
    // Example: touches at (10, 20) and (30, 40) in window coordinates give the centroid (20, 30).
    CGFloat x = 0, y = 0;
    for (const auto& touch : m_touches) {
        const CGPoint p = touch->locationInView(nullptr);
        x += p.x;
        y += p.y;
    }
    const CGPoint centroid{x / CGFloat(m_touches.size()), y / CGFloat(m_touches.size())};
    // Through the first touch, which knows the window the points are in.
    if (!view)
        return centroid;
    auto window = m_touches.front()->window();
    if (!window)
        return view->convertPointFromView(centroid, nullptr);
    return view == window ? centroid : view->convertPointFromView(centroid, window);
}

CGPoint UIGestureRecognizer::locationOfTouch(NSUInteger touchIndex, const std::shared_ptr<UIView>& view) const
{
    if (touchIndex >= m_touches.size()) {
        NSLog("UIGestureRecognizer: locationOfTouch: index %lu is beyond the %zu touches", touchIndex,
              m_touches.size());
        return CGPointZero;
    }
    return m_touches[touchIndex]->locationInView(view);
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const UIEventPtr&) {}
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const UIEventPtr&) {}
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const UIEventPtr&) {}
void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const UIEventPtr&) {}

void UIGestureRecognizer::reset()
{
    m_state = UIGestureRecognizerStatePossible;
    m_touches.clear();
    m_actionPending = false;
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    const UIGestureRecognizerState from = m_state;
    bool allowed = false;
    // Allowed: possible to began, ended or failed; began or changed to changed, ended or
    // cancelled. Any other move, such as changed back to began, is dropped silently.
    switch (from) {
    case UIGestureRecognizerStatePossible:
        allowed = state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded
            || state == UIGestureRecognizerStateFailed;
        break;
    case UIGestureRecognizerStateBegan:
    case UIGestureRecognizerStateChanged:
        allowed = state == UIGestureRecognizerStateChanged || state == UIGestureRecognizerStateEnded
            || state == UIGestureRecognizerStateCancelled;
        break;
    default:
        break; // ended, cancelled and failed wait for reset
    }
    if (!allowed)
        return;
    auto& dispatcher = UIEventDispatcher::shared();
    // Starting means leaving possible other than by failing. If the dispatcher refuses, the
    // recogniser fails instead: no actions, and recognizerDidBegin is not called.
    const bool starting = from == UIGestureRecognizerStatePossible && state != UIGestureRecognizerStateFailed;
    if (starting && !dispatcher.recognizerMayBegin(*this))
        state = UIGestureRecognizerStateFailed;
    m_state = state;
    if (state != UIGestureRecognizerStateFailed)
        m_actionPending = true;
    if (starting && state != UIGestureRecognizerStateFailed)
        dispatcher.recognizerDidBegin(*this);
    if (!dispatcher.isDispatching()) {
        // Outside an event (a timer, a setting): act now.
        auto keep = weak_from_this().lock();
        if (m_actionPending && keep)
            sendActions();
        // Example: a timer sets ended after the touches lifted, so the actions run and the
        // recogniser is back to possible at once. A began or changed gesture, or one still holding
        // touches, stays as it is.
        if (m_state != UIGestureRecognizerStateBegan && m_state != UIGestureRecognizerStateChanged && m_touches.empty())
            reset();
    }
}

void UIGestureRecognizer::ignoreTouch(const UITouchPtr& touch, const UIEventPtr&)
{
    std::erase(m_touches, touch);
}
