/*
 * Keeps the enabled, highlighted and selected flags, turns them into a state mask, and calls
 * stateDidChange only when a flag really changes. Target-action registrations live in a vector;
 * sending prunes those with dead targets and runs the matches from a copy. The touch handlers
 * follow one touch from began to ended or cancelled, updating highlight and inside state, calling
 * the tracking hooks and sending control events, each holding a strong reference to the control
 * while actions run.
 */
#include "uikit/UIControl.h"

#include "foundation/NSLog.h"
#include "uikit/UITapGestureRecognizer.h"

#include <typeinfo>

void UIControl::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    // Controls are not opaque, so what lies behind them shows through.
    setOpaque(false);
}

void UIControl::setEnabled(bool enabled)
{
    // An unchanged value returns early, so restyling runs only on a real change.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

void UIControl::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

// Example: disabled and selected gives 2 | 4 = 6; highlighted is bit 0.
UIControlState UIControl::state() const
{
    UIControlState state = UIControlStateNormal;
    if (m_highlighted)
        state |= UIControlStateHighlighted;
    if (!m_enabled)
        state |= UIControlStateDisabled;
    if (m_selected)
        state |= UIControlStateSelected;
    return state;
}

void UIControl::stateDidChange() { setNeedsDisplay(); }

bool UIControl::sameTarget(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b)
{
    // owner_before compares ownership: the two match when neither orders first, as for two empty
    // pointers or two sharing one owner, even after it has expired.
    return !a.owner_before(b) && !b.owner_before(a);
}

void UIControl::addTarget(std::weak_ptr<void> target, UIControlAction action, UIControlEvents controlEvents,
                          std::string name)
{
    // A missing action or an empty event mask registers nothing; a target already gone is refused
    // too.
    if (!action || controlEvents == 0)
        return;
    // Comparing with an empty weak pointer tells no target from a target that has expired.
    const bool hasTarget = !sameTarget(target, std::weak_ptr<void>());
    if (hasTarget && target.expired())
        return;
    // Only named registrations merge: a live one with the same name and target gains the new
    // events, e.g. touch-down (1) then touch-up-inside (64) gives one entry with 65; unnamed ones
    // always append.
    if (!name.empty()) {
        for (Registration& r : m_registrations) {
            if (r.hasTarget == hasTarget && r.name == name && sameTarget(r.target, target) &&
                !(hasTarget && r.target.expired())) {
                r.events |= controlEvents;
                return;
            }
        }
    }
    m_registrations.push_back({std::move(target), hasTarget, std::move(name), controlEvents, std::move(action)});
}

UIControlEvents UIControl::allControlEvents() const
{
    UIControlEvents events = 0;
    // Registrations whose target has expired add nothing, even before sending prunes them.
    for (const Registration& r : m_registrations)
        if (!r.hasTarget || !r.target.expired())
            events |= r.events;
    return events;
}

void UIControl::sendActionsForControlEvents(UIControlEvents controlEvents)
{
    // Actions may add targets, or drop the last reference to this control: work on a copy and
    // keep the control alive until every action has run.
    std::erase_if(m_registrations, [](const Registration& r) { return r.hasTarget && r.target.expired(); });
    const std::vector<Registration> registrations = m_registrations;
    // The control must be owned by a shared pointer: the action receives it as sender, and this
    // reference keeps it alive to the end.
    auto self = std::static_pointer_cast<UIControl>(weak_from_this().lock());
    if (!self) {
        NSLog("UIControl: a control not held by a shared pointer cannot send actions");
        return;
    }
    // Each registration runs at most once per call, however many of its bits match.
    for (const Registration& r : registrations) {
        if (!(r.events & controlEvents))
            continue;
        if (r.hasTarget) {
            // The target must live for the length of the call.
            std::shared_ptr<void> target = r.target.lock();
            // A target that died during an earlier action in this loop is skipped.
            if (!target)
                continue;
            r.action(self);
        } else {
            r.action(self);
        }
    }
}

void UIControl::reportMismatch(const UIControl* sender)
{
    // typeid names are implementation-defined and may be mangled.
    NSLog("UIControl: an action of %s was written for another kind of target or sender; not sent",
          sender ? typeid(*sender).name() : "a control");
}

// --- Touches ---

namespace {
// Gives the followed touch only when this set holds it, else a static empty pointer, so the
// returned reference outlives the call.
const UITouchPtr& followed(const UITouchSet& touches, const UITouchPtr& touch)
{
    static const UITouchPtr none;
    return touch && touches.containsObject(touch) ? touch : none;
}
} // namespace

void UIControl::touchesBegan(const UITouchSet& touches, const UIEventPtr& event)
{
    // A second finger is ignored because m_touch is still set until the first lifts or is
    // cancelled.
    if (!m_enabled || m_touch || touches.empty())
        return;
    auto self = weak_from_this().lock(); // alive through the actions
    m_touch = touches.anyObject();
    m_touchInside = true;
    m_tracking = beginTrackingWithTouch(m_touch, event);
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEventPtr& event)
{
    const UITouchPtr touch = followed(touches, m_touch);
    if (!touch)
        return;
    auto self = weak_from_this().lock();
    const bool wasInside = m_touchInside;
    const CGPoint p = touch->locationInView(self);
    // The bounds grown by touchSlop (20) on each side: with bounds 0,0,100,40 a point at x = 115
    // still counts as inside.
    m_touchInside = CGRectContainsPoint(CGRectInset(bounds(), -touchSlop, -touchSlop), p);
    setHighlighted(m_touchInside);
    if (m_tracking)
        m_tracking = continueTrackingWithTouch(touch, event);
    UIControlEvents events = m_touchInside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Enter or exit is added only on the move that crosses the edge.
    if (m_touchInside != wasInside)
        events |= m_touchInside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEventPtr& event)
{
    const UITouchPtr touch = followed(touches, m_touch);
    if (!touch)
        return;
    auto self = weak_from_this().lock();
    // Inside is recomputed at the lift point, so the release decides between up-inside and
    // up-outside.
    m_touchInside = CGRectContainsPoint(CGRectInset(bounds(), -touchSlop, -touchSlop), touch->locationInView(self));
    if (m_tracking)
        endTrackingWithTouch(touch, event);
    // Tracking and the touch are cleared before actions are sent, so an action sees the control
    // idle and unhighlighted.
    m_tracking = false;
    m_touch.reset();
    setHighlighted(false);
    sendActionsForControlEvents(m_touchInside ? UIControlEventTouchUpInside | UIControlEventPrimaryActionTriggered
                                              : UIControlEventTouchUpOutside);
    // Cleared only after sending, so actions can still read isTouchInside.
    m_touchInside = false;
}

void UIControl::touchesCancelled(const UITouchSet& touches, const UIEventPtr& event)
{
    if (!followed(touches, m_touch))
        return;
    auto self = weak_from_this().lock();
    if (m_tracking)
        cancelTrackingWithEvent(event);
    m_tracking = false;
    m_touch.reset();
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

bool UIControl::allowsAncestorGestureRecognizer(const UIGestureRecognizer& recognizer) const
{
    // A disabled control lets any ancestor recogniser act; an enabled one refuses only tap
    // recognisers, so pans and others still work.
    return !m_enabled || dynamic_cast<const UITapGestureRecognizer*>(&recognizer) == nullptr;
}

// Base hooks: follow every touch and do nothing on end or cancel.
bool UIControl::beginTrackingWithTouch(const UITouchPtr&, const UIEventPtr&) { return true; }
bool UIControl::continueTrackingWithTouch(const UITouchPtr&, const UIEventPtr&) { return true; }
void UIControl::endTrackingWithTouch(const UITouchPtr&, const UIEventPtr&) {}
void UIControl::cancelTrackingWithEvent(const UIEventPtr&) {}
