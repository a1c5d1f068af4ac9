#pragma once
// The base of buttons, sliders and text fields: a state (enabled, highlighted, selected) and a
// table of target-action pairs, each registered for a mask of control events.
//
// Targets are held weakly: an action whose target has gone is dropped, never called. An action
// registered again for the same target (the same member function, or the same name) only adds
// the new events to the first registration, so it still runs once per event. Actions run in the
// order they were registered, on the thread that sends the events (the main thread).
//
//     button->addTarget(self, &MainViewController::handleSettings, UIControlEventTouchUpInside);
//     slider->addTarget(self, &QPPhotoEditorViewController::sliderAction, UIControlEventValueChanged);
//
// A member function may take the sender as std::shared_ptr<S> (S being the control's class or a
// base of it), by value or by const reference, or take nothing. An action whose target or sender
// is not of the kind it was written for is not run (one log line says so). A loader that wires actions by
// name passes the target, a callable and the action's name.

#include "uikit/UITouch.h"
#include "uikit/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using UIControlEvents = unsigned long;
enum : UIControlEvents {
    UIControlEventTouchDown = 1ul << 0,
    UIControlEventTouchDownRepeat = 1ul << 1,
    UIControlEventTouchDragInside = 1ul << 2,
    UIControlEventTouchDragOutside = 1ul << 3,
    UIControlEventTouchDragEnter = 1ul << 4,
    UIControlEventTouchDragExit = 1ul << 5,
    UIControlEventTouchUpInside = 1ul << 6,
    UIControlEventTouchUpOutside = 1ul << 7,
    UIControlEventTouchCancel = 1ul << 8,
    UIControlEventValueChanged = 1ul << 12,
    UIControlEventPrimaryActionTriggered = 1ul << 13,
    UIControlEventEditingDidBegin = 1ul << 16,
    UIControlEventEditingChanged = 1ul << 17,
    UIControlEventEditingDidEnd = 1ul << 18,
    UIControlEventEditingDidEndOnExit = 1ul << 19,
    UIControlEventAllTouchEvents = 0x00000FFFul,
    UIControlEventAllEditingEvents = 0x000F0000ul,
    UIControlEventAllEvents = 0xFFFFFFFFul,
};

using UIControlState = unsigned long;
enum : UIControlState {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1ul << 0,
    UIControlStateDisabled = 1ul << 1,
    UIControlStateSelected = 1ul << 2,
};

class UIControl;

// A member function of T can be the action of a target held as T, as a class derived from T, or
// as a polymorphic base of T.
template <class Target, class T>
concept UIControlActionTarget = std::is_base_of_v<T, Target> || (std::is_base_of_v<Target, T> && std::is_polymorphic_v<Target>);

// An action as the table keeps it: called with the control that sent the event.
using UIControlAction = std::function<void(const std::shared_ptr<UIControl>& sender)>;

class UIControl : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    // --- State ---
    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    // The flags above as a UIControlState mask.
    UIControlState state() const;

    // --- Target-action ---
    // `target` decides whether the action still runs (an empty pointer: no target, the action
    // always runs). A non-empty `name` identifies the action for the same target.
    void addTarget(std::weak_ptr<void> target, UIControlAction action, UIControlEvents controlEvents,
                   std::string name = {});

    // The target may be held as the action's class or as a base of it (a screen controller's
    // `self` held as its base class): the action then runs only on an object of its class.
    template <class Target, class T, class Arg>
        requires UIControlActionTarget<Target, T>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*action)(Arg), UIControlEvents controlEvents)
    {
        addTarget(std::weak_ptr<Target>(target), action, controlEvents);
    }
    template <class Target, class T, class Arg>
        requires UIControlActionTarget<Target, T>
    void addTarget(const std::weak_ptr<Target>& target, void (T::*action)(Arg), UIControlEvents controlEvents)
    {
        using Pointer = std::remove_cvref_t<Arg>;
        using Sender = typename Pointer::element_type;
        static_assert(std::is_same_v<Pointer, std::shared_ptr<Sender>>,
                      "an action takes the sender as std::shared_ptr<S>, or nothing");
        addTarget(
            std::weak_ptr<void>(target),
            [target, action](const std::shared_ptr<UIControl>& sender) {
                auto locked = target.lock();
                T* object = actionObject<T>(locked.get());
                auto typed = std::dynamic_pointer_cast<Sender>(sender);
                if (object && typed)
                    (object->*action)(typed);
                else if (locked)
                    reportMismatch(sender.get());
            },
            controlEvents, memberKey(action));
    }
    template <class Target, class T>
        requires UIControlActionTarget<Target, T>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*action)(), UIControlEvents controlEvents)
    {
        addTarget(std::weak_ptr<Target>(target), action, controlEvents);
    }
    template <class Target, class T>
        requires UIControlActionTarget<Target, T>
    void addTarget(const std::weak_ptr<Target>& target, void (T::*action)(), UIControlEvents controlEvents)
    {
        addTarget(
            std::weak_ptr<void>(target),
            [target, action](const std::shared_ptr<UIControl>& sender) {
                auto locked = target.lock();
                if (T* object = actionObject<T>(locked.get()))
                    (object->*action)();
                else if (locked)
                    reportMismatch(sender.get());
            },
            controlEvents, memberKey(action));
    }

    // The events some live registration listens for.
    UIControlEvents allControlEvents() const;
    // Runs, in registration order, every action registered for any of `controlEvents`.
    void sendActionsForControlEvents(UIControlEvents controlEvents);

    // --- Touches ---
    // A finger on an enabled control is tracked until it lifts: the control is highlighted while
    // the finger is inside (its bounds grown by touchSlop on every side) and sends touch-down,
    // drag-inside/-outside, drag-enter/-exit, and on release touch-up-inside (with
    // primary-action-triggered) or touch-up-outside; a cancelled touch sends touch-cancel. A
    // second finger is not tracked. A disabled control takes touches and does nothing with them.
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }
    // A tap of this control is its own: a tap recogniser of an ancestor does not take it.
    bool allowsAncestorGestureRecognizer(const UIGestureRecognizer& recognizer) const override;

    static constexpr CGFloat touchSlop = 20;

protected:
    // Called after enabled, highlighted or selected changed, so a control can restyle itself.
    virtual void stateDidChange();

    // Tracking, for a control's own response to the finger. beginTracking answers whether to
    // follow the touch (the base: yes); continueTracking whether to go on following it (the
    // base: yes). The events above are sent whatever these answer.
    virtual bool beginTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event);
    virtual bool continueTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event);
    virtual void endTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event);
    virtual void cancelTrackingWithEvent(const UIEventPtr& event);

private:
    struct Registration {
        std::weak_ptr<void> target;
        bool hasTarget = false;
        std::string name;
        UIControlEvents events = 0;
        UIControlAction action;
    };

    template <class M>
    static std::string memberKey(M member)
    {
        // Member pointers carry no name; their bytes tell two of them apart.
        static_assert(std::is_trivially_copyable_v<M>);
        std::string key("member:");
        key.append(reinterpret_cast<const char*>(&member), sizeof(member));
        return key;
    }
    template <class T, class Target>
    static T* actionObject(Target* object)
    {
        if constexpr (std::is_base_of_v<T, Target>)
            return object;
        else
            return dynamic_cast<T*>(object);
    }
    static void reportMismatch(const UIControl* sender);
    static bool sameTarget(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b);

    bool m_enabled = true;
    bool m_highlighted = false;
    bool m_selected = false;
    std::vector<Registration> m_registrations;
    UITouchPtr m_touch;       // the finger being followed
    bool m_tracking = false;  // the subclass follows it
    bool m_touchInside = false;
};
