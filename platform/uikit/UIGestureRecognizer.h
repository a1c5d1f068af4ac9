#pragma once
// A gesture recogniser: attached to a view, it follows the touches that land on that view or its
// subviews and turns them into a gesture, as a state machine
//
//     possible -> began -> changed ... -> ended | cancelled      (continuous: pan, pinch)
//     possible -> recognized (= ended)                           (discrete: tap)
//     possible -> failed
//
// and sends its actions on every state it enters except possible and failed (a continuous one on
// every changed event). It returns to possible once its touches have lifted.
//
// Arbitration. Recognisers that share a touch compete: when one begins (or recognises), every
// other that has not begun fails, and none can begin while another holds the touch, unless either
// one's delegate allows the two together. A recogniser also cannot begin when its view's
// gestureRecognizerShouldBegin says no, or when the touch began on a view that keeps it from
// recognisers of its ancestors (a control's own gesture wins).
//
// Touches and the view. By default the view gets its touches as well, while the recogniser is
// analysing them. cancelsTouchesInView (on by default): when the recogniser begins or recognises,
// the touches it holds that are still down are cancelled for the view (touchesCancelled) and not
// delivered to it any more; a touch that lifts in the very event of the recognition still ends
// normally. delaysTouchesBegan (off by default): the view gets no touches at all while the
// recogniser may still recognise; they are delivered once it fails, and never if it recognises.
//
// Targets are held weakly (an action whose target is gone is not called); the view is weak, the
// view holds its recognisers. Main thread only.
//
//     auto pan = UIGestureRecognizer::make<UIPanGestureRecognizer>(self, &QPDrawViewController::drawingViewDidPan);
//     drawingView->addGestureRecognizer(pan);

#include "coregraphics/CGGeometry.h"
#include "uikit/UIEvent.h"
#include "uikit/UITouch.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class UIGestureRecognizer;
class UIView;
using UIGestureRecognizerPtr = std::shared_ptr<UIGestureRecognizer>;
using NSUInteger = unsigned long;

enum UIGestureRecognizerState : long {
    UIGestureRecognizerStatePossible = 0,
    UIGestureRecognizerStateBegan = 1,
    UIGestureRecognizerStateChanged = 2,
    UIGestureRecognizerStateEnded = 3,
    UIGestureRecognizerStateCancelled = 4,
    UIGestureRecognizerStateFailed = 5,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded,
};

// What a recogniser asks its delegate. Every method is optional: one the delegate does not
// override answers as a recogniser without a delegate does.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    // Whether `gestureRecognizer` may recognise while `otherGestureRecognizer` does (either
    // recogniser's delegate saying yes is enough). No by default.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const UIGestureRecognizerPtr& gestureRecognizer, const UIGestureRecognizerPtr& otherGestureRecognizer)
    {
        return false;
    }
};

// An action as the recogniser keeps it: called with the recogniser.
using UIGestureRecognizerAction = std::function<void(const UIGestureRecognizerPtr& recognizer)>;

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
public:
    // A recogniser of class R with one target-action pair (the platform's initWithTarget:action:).
    template <class R, class Target, class Action>
    static std::shared_ptr<R> make(const std::shared_ptr<Target>& target, Action action)
    {
        auto recognizer = std::make_shared<R>();
        recognizer->addTarget(target, action);
        return recognizer;
    }

    UIGestureRecognizer();
    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    // --- Target-action ---
    // `target` decides whether the action still runs (an empty pointer: no target, the action
    // always runs). Actions run in the order they were added.
    void addTarget(std::weak_ptr<void> target, UIGestureRecognizerAction action);
    // A member function of the target taking the recogniser as std::shared_ptr<R> (R this
    // recogniser's class or a base of it), or nothing. Not run when the target or the recogniser
    // is not of the kind it was written for (one log line).
    template <class Target, class T, class Arg>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*action)(Arg))
    {
        using Pointer = std::remove_cvref_t<Arg>;
        using Sender = typename Pointer::element_type;
        static_assert(std::is_same_v<Pointer, std::shared_ptr<Sender>>,
                      "an action takes the recogniser as std::shared_ptr<R>, or nothing");
        std::weak_ptr<Target> weak = target;
        addTarget(std::weak_ptr<void>(weak), [weak, action](const UIGestureRecognizerPtr& sender) {
            auto locked = weak.lock();
            T* object = dynamic_cast<T*>(locked.get());
            auto typed = std::dynamic_pointer_cast<Sender>(sender);
            if (object && typed)
                (object->*action)(typed);
            else if (locked)
                reportMismatch();
        });
    }
    template <class Target, class T>
    void addTarget(const std::shared_ptr<Target>& target, void (T::*action)())
    {
        std::weak_ptr<Target> weak = target;
        addTarget(std::weak_ptr<void>(weak), [weak, action](const UIGestureRecognizerPtr&) {
            auto locked = weak.lock();
            if (T* object = dynamic_cast<T*>(locked.get()))
                (object->*action)();
            else if (locked)
                reportMismatch();
        });
    }

    // --- State ---
    UIGestureRecognizerState state() const { return m_state; }
    // The view it is attached to, or null.
    std::shared_ptr<UIView> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    // Turning a recogniser off while it follows a gesture cancels the gesture.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
    // Weak, as delegates are.
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& delegate) { m_delegate = delegate; }

    // --- Where ---
    // The gesture's location in `view`'s coordinates (a null view: the window's): the centroid of
    // its touches (for a recogniser that has ended, where they were when it ended). Zero without
    // touches.
    virtual CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
    // One touch's location; an index out of range gives zero with a log line.
    CGPoint locationOfTouch(NSUInteger touchIndex, const std::shared_ptr<UIView>& view) const;
    // The touches the gesture is made of.
    NSUInteger numberOfTouches() const { return m_touches.size(); }

protected:
    // The touches this recogniser is offered, as the view gets them. The base does nothing.
    virtual void touchesBegan(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event);
    // Back to possible after the gesture: a subclass clears its own gesture state (calling the base).
    virtual void reset();

    // Moves the state machine. A move to began (or recognized from possible) may turn into
    // failed: see the arbitration above. Moves that the machine does not allow are ignored.
    void setState(UIGestureRecognizerState state);
    // Stops following `touch`: it no longer counts in numberOfTouches or the location.
    void ignoreTouch(const UITouchPtr& touch, const UIEventPtr& event);
    // The touches followed now (those that lifted in this event included, until reset).
    const std::vector<UITouchPtr>& touches() const { return m_touches; }

private:
    friend class UIEventDispatcherState;
    friend class UIView;

    struct Registration {
        std::weak_ptr<void> target;
        bool hasTarget = false;
        UIGestureRecognizerAction action;
    };
    static void reportMismatch();
    void sendActions();

    std::vector<Registration> m_registrations;
    std::vector<UITouchPtr> m_touches;
    std::weak_ptr<UIView> m_view;
    std::weak_ptr<UIGestureRecognizerDelegate> m_delegate;
    UIGestureRecognizerState m_state = UIGestureRecognizerStatePossible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    // Dispatcher bookkeeping: an action is due, the recogniser is inside an event.
    bool m_actionPending = false;
};
