#pragma once
// Where a backend hands its input to the view layer: touches at screen points, typed text, keys
// and scroll-wheel steps. Backends (the desktop window, the headless driver of the tests) call
// only this; the dispatcher finds the window, hit-tests the views, feeds the gesture recognisers
// and delivers the touches to the views and the keys to the first responder.
//
// Touches. Each call is one event: the fingers that changed, each with an identifier that stays
// the same from its Began to its Ended or Cancelled (any number; a mouse is finger 0). Fingers
// that are down but not listed are stationary. A finger's Began is hit-tested in the key window;
// from then on it belongs to the view it landed on (and to that view's recognisers) until it
// lifts, wherever it moves. A Began for a finger that is already down, or a Moved/Ended for one
// that is not, is ignored with a log line. Timestamps are media seconds (MediaClock::now()).
//
// Main thread only; a call made while an event is being delivered (from inside a touch handler
// or an action) is ignored with a log line.

#include "coregraphics/CGGeometry.h"
#include "uikit/UIResponder.h"
#include "uikit/UITouch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UIEventDispatcherState;
class UIGestureRecognizer;

// One finger's change, as a backend reports it.
struct UITouchInput {
    uint64_t identifier = 0;
    UITouchPhase phase = UITouchPhaseBegan;
    CGPoint location; // screen points
};

class UIEventDispatcher {
public:
    // The one dispatcher of the process.
    static UIEventDispatcher& shared();

    // One touch event (see above). Empty input does nothing.
    void sendTouches(const std::vector<UITouchInput>& touches, double timestamp);
    // Ends every finger that is down as cancelled (the window lost focus, a backend was reset).
    void cancelAllTouches(double timestamp);

    // Typed text (UTF-8) for the first responder; nothing happens without one. A backend pastes by
    // sending its clipboard's text here.
    void sendText(const std::string& utf8);
    // A key press for the first responder: keyCode is a USB HID usage (UIKeyboardHIDUsage, which
    // is also SDL's scancode), modifiers the UIKeyModifier flags held. Esc alone first goes to
    // what is shown on top of the key window, as its cancel (accessibilityPerformEscape, asked
    // of the window's views from the top down until a modal one); the first responder gets it
    // only when nothing is shown over the screen.
    void sendKey(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers);
    // A scroll-wheel step at a screen point: the innermost scroll view under it that can move
    // scrolls by `delta` points (positive moves the content offset right and down). A step with
    // no sideways part over a scroll view that only moves sideways moves it sideways instead.
    void sendScroll(CGPoint location, CGPoint delta);

    // How many fingers are down now.
    size_t activeTouchCount() const;

    UIEventDispatcher(const UIEventDispatcher&) = delete;
    UIEventDispatcher& operator=(const UIEventDispatcher&) = delete;

private:
    friend class UIGestureRecognizer;

    UIEventDispatcher();
    // Arbitration, asked by a recogniser that is about to begin or recognise (see UIGestureRecognizer.h).
    bool recognizerMayBegin(UIGestureRecognizer& recognizer);
    void recognizerDidBegin(UIGestureRecognizer& recognizer);
    bool isDispatching() const;
    ~UIEventDispatcher();

    std::unique_ptr<UIEventDispatcherState> m_state;
};
