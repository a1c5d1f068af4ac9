#pragma once
// Synthetic input for the tests: fingers at screen points, typed text and keys, sent through the
// same entry a window backend uses (UIEventDispatcher), each event followed by one event interval
// of media time on the headless screen's manual clock, so timers, animations and frames run as
// they would between real events. Helpers find views on the screen and tap their centres.
//
//     HeadlessScreen screen;
//     HeadlessInput input(screen);
//     input.tapView(input.findViewWithText("Apply"));
//     input.drag({{100, 400}, {300, 400}});
//
// Main thread only, like the view layer.

#include "backends/headless/HeadlessScreen.h"
#include "uikit/UIResponder.h"
#include "uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class HeadlessInput {
public:
    explicit HeadlessInput(HeadlessScreen& screen);

    // Media time between two events: a 60 Hz touch screen.
    static constexpr double eventInterval = 1.0 / 60;

    // --- Fingers (screen points) ---
    // One event each; finger numbers are the caller's (0 for a single finger).
    void touchDown(uint64_t finger, CGPoint point);
    void touchMove(uint64_t finger, CGPoint point);
    void touchUp(uint64_t finger, CGPoint point);
    // Down and up at the same point, then the run loop idles past the wait for a further tap.
    void tap(CGPoint point);
    // One finger down at the path's first point, along the path in steps of at most `step` points,
    // up at its last point. A path of one point is a press without travel. An empty path does nothing.
    void drag(const std::vector<CGPoint>& path, CGFloat step = 8);
    // Two fingers on a horizontal line through `center`, `startDistance` apart, moved in `steps`
    // events to `endDistance` apart, then lifted.
    void pinch(CGPoint center, CGFloat startDistance, CGFloat endDistance, int steps = 10);
    // Two fingers `separation` apart moved together from `from` to `to` (their midpoint) in
    // `steps` events, then lifted.
    void twoFingerPan(CGPoint from, CGPoint to, CGFloat separation = 40, int steps = 10);

    // --- Keyboard ---
    void typeText(const std::string& utf8);
    void pressKey(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers = 0);
    // Pastes as a backend does: the clipboard's text goes in as typed text.
    void paste(const std::string& utf8) { typeText(utf8); }
    // A scroll-wheel step at a screen point.
    void scroll(CGPoint point, CGPoint delta);

    // --- Finding views ---
    // Views on the key window (or the screen's window), front-most first, skipping hidden ones and
    // what they hold. Null when none matches.
    UIViewPtr findViewWithTag(NSInteger tag) const;
    template <class T>
    std::shared_ptr<T> findViewOfClass() const
    {
        return std::dynamic_pointer_cast<T>(
            findView([](const UIViewPtr& v) { return dynamic_cast<T*>(v.get()) != nullptr; }));
    }
    // A label's text, a button's current title, a text field's text or placeholder, exactly.
    UIViewPtr findViewWithText(const std::string& text) const;
    UIViewPtr findView(const std::function<bool(const UIViewPtr&)>& match) const;

    // The centre of a view's bounds in screen points.
    static CGPoint screenCenterOfView(const UIViewPtr& view);
    // Taps the view's centre. False (with a log line) for a null view or one off screen.
    bool tapView(const UIViewPtr& view);

private:
    void send(uint64_t finger, long phase, CGPoint point);
    void sendPair(CGPoint a, CGPoint b, long phase);
    UIViewPtr root() const;

    HeadlessScreen& m_screen;
};
