/*
 * Turns test gestures into events on the shared UIEventDispatcher. Each event is stamped with
 * MediaClock::now() and followed by one eventInterval of run loop on the headless screen. Taps,
 * drags, pinches and two-finger pans are sequences of those single or paired sends. View lookup
 * walks the tree depth first from the key window, or else the screen's window, visiting later
 * subviews before earlier ones.
 */
#include "backends/headless/HeadlessInput.h"

#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UILabel.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITextField.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {
// Fingers of the two-finger gestures, apart from the caller's single finger numbers.
constexpr uint64_t kFingerA = 1000;
constexpr uint64_t kFingerB = 1001;
} // namespace

HeadlessInput::HeadlessInput(HeadlessScreen& screen) : m_screen(screen) {}

void HeadlessInput::send(uint64_t finger, long phase, CGPoint point)
{
    UIEventDispatcher::shared().sendTouches({{finger, UITouchPhase(phase), point}}, MediaClock::now());
    // Running the screen after each event lets recognisers, timers and animations see the time
    // between events before the next one arrives.
    m_screen.runForSeconds(eventInterval);
}

void HeadlessInput::sendPair(CGPoint a, CGPoint b, long phase)
{
    // Both fingers go in one call with the same phase, so they arrive together as one event.
    UIEventDispatcher::shared().sendTouches({{kFingerA, UITouchPhase(phase), a}, {kFingerB, UITouchPhase(phase), b}},
                                            MediaClock::now());
    m_screen.runForSeconds(eventInterval);
}

void HeadlessInput::touchDown(uint64_t finger, CGPoint point) { send(finger, UITouchPhaseBegan, point); }
void HeadlessInput::touchMove(uint64_t finger, CGPoint point) { send(finger, UITouchPhaseMoved, point); }
void HeadlessInput::touchUp(uint64_t finger, CGPoint point) { send(finger, UITouchPhaseEnded, point); }

void HeadlessInput::tap(CGPoint point)
{
    touchDown(0, point);
    touchUp(0, point);
    // Past the wait for a further tap, so a single tap counts before the next input.
    m_screen.runForSeconds(UITapGestureRecognizer::maximumIntervalBetweenTaps);
}

void HeadlessInput::drag(const std::vector<CGPoint>& path, CGFloat step)
{
    if (path.empty())
        return;
    // A step that is zero, negative, NaN or infinite falls back to 8 points.
    if (!(step > 0) || !std::isfinite(step))
        step = 8;
    touchDown(0, path.front());
    CGPoint at = path.front();
    for (size_t i = 1; i < path.size(); ++i) {
        const CGPoint to = path[i];
        const CGFloat length = std::hypot(to.x - at.x, to.y - at.y);
        // For example, a segment from (100,400) to (300,400) at step 8 gives 200/8 = 25 moves of 8
        // points. A zero-length segment still gets one move, and no segment gets more than 10000.
        const int n = std::clamp(int(std::ceil(length / step)), 1, 10000);
        for (int k = 1; k <= n; ++k) {
            // The last move of a segment has f = 1, so it lands exactly on the segment's end
            // point.
            const CGFloat f = CGFloat(k) / n;
            touchMove(0, {at.x + (to.x - at.x) * f, at.y + (to.y - at.y) * f});
        }
        at = to;
    }
    touchUp(0, at);
}

void HeadlessInput::pinch(CGPoint center, CGFloat startDistance, CGFloat endDistance, int steps)
{
    steps = std::clamp(steps, 1, 10000);
    auto at = [&](CGFloat d) {
        return std::pair<CGPoint, CGPoint>{{center.x - d / 2, center.y}, {center.x + d / 2, center.y}};
    };
    auto [a0, b0] = at(startDistance);
    sendPair(a0, b0, UITouchPhaseBegan);
    CGPoint a = a0, b = b0;
    for (int k = 1; k <= steps; ++k) {
        // Going from 100 to 200 apart in 10 steps, step 1 puts the fingers 110 apart, at center.x
        // - 55 and center.x + 55.
        std::tie(a, b) = at(startDistance + (endDistance - startDistance) * CGFloat(k) / steps);
        sendPair(a, b, UITouchPhaseMoved);
    }
    // The fingers lift where the last move left them, so the end event carries no travel.
    sendPair(a, b, UITouchPhaseEnded);
}

void HeadlessInput::twoFingerPan(CGPoint from, CGPoint to, CGFloat separation, int steps)
{
    steps = std::clamp(steps, 1, 10000);
    auto at = [&](CGPoint c) {
        return std::pair<CGPoint, CGPoint>{{c.x - separation / 2, c.y}, {c.x + separation / 2, c.y}};
    };
    auto [a0, b0] = at(from);
    sendPair(a0, b0, UITouchPhaseBegan);
    CGPoint a = a0, b = b0;
    for (int k = 1; k <= steps; ++k) {
        const CGFloat f = CGFloat(k) / steps;
        std::tie(a, b) = at({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        sendPair(a, b, UITouchPhaseMoved);
    }
    sendPair(a, b, UITouchPhaseEnded);
}

void HeadlessInput::typeText(const std::string& utf8)
{
    UIEventDispatcher::shared().sendText(utf8);
    m_screen.runForSeconds(eventInterval);
}

void HeadlessInput::pressKey(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers)
{
    UIEventDispatcher::shared().sendKey(keyCode, modifiers);
    m_screen.runForSeconds(eventInterval);
}

void HeadlessInput::scroll(CGPoint point, CGPoint delta)
{
    UIEventDispatcher::shared().sendScroll(point, delta);
    m_screen.runForSeconds(eventInterval);
}

UIViewPtr HeadlessInput::root() const
{
    if (auto key = UIWindow::keyWindow())
        return key;
    return m_screen.window();
}

UIViewPtr HeadlessInput::findView(const std::function<bool(const UIViewPtr&)>& match) const
{
    if (!match)
        return nullptr;
    // Wrapping the lambda in a std::function lets it call itself.
    std::function<UIViewPtr(const UIViewPtr&)> search = [&](const UIViewPtr& view) -> UIViewPtr {
        if (view->isHidden())
            return nullptr;
        // The match is tested before the children, so a matching container wins over a matching
        // subview inside it.
        if (match(view))
            return view;
        const auto subviews = view->subviews();
        // Later subviews are visited first, so among siblings the one added last wins.
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            if (auto found = search(*it))
                return found;
        return nullptr;
    };
    auto r = root();
    return r ? search(r) : nullptr;
}

UIViewPtr HeadlessInput::findViewWithTag(NSInteger tag) const
{
    return findView([tag](const UIViewPtr& v) { return v->tag() == tag; });
}

UIViewPtr HeadlessInput::findViewWithText(const std::string& text) const
{
    return findView([&text](const UIViewPtr& v) {
        // A label with no text never matches, not even an empty string.
        if (auto label = dynamic_cast<UILabel*>(v.get()))
            return label->text() && *label->text() == text;
        if (auto button = dynamic_cast<UIButton*>(v.get())) {
            auto title = button->currentTitle();
            return title && *title == text;
        }
        if (auto field = dynamic_cast<UITextField*>(v.get()))
            return field->text() == text || (field->text().empty() && field->placeholder() == text);
        return false;
    });
}

CGPoint HeadlessInput::screenCenterOfView(const UIViewPtr& view)
{
    if (!view)
        return CGPointZero;
    const CGRect b = view->bounds();
    const CGPoint mid{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    const CGPoint inRoot = view->convertPointToView(mid, nullptr);
    // The root (a window) is placed on the screen by its frame.
    UIViewPtr root = view;
    while (auto parent = root->superview())
        root = parent;
    // A view with no superview is placed by its own frame; for example, frame origin (50,60) with
    // bounds (0,0,100,40) gives (100,80).
    if (root == view)
        return {view->frame().origin.x + mid.x - b.origin.x, view->frame().origin.y + mid.y - b.origin.y};
    const CGRect f = root->frame();
    const CGRect rb = root->bounds();
    // The converted point is treated as relative to the top ancestor's bounds, then moved onto the
    // screen by that ancestor's frame origin.
    return {inRoot.x - rb.origin.x + f.origin.x, inRoot.y - rb.origin.y + f.origin.y};
}

bool HeadlessInput::tapView(const UIViewPtr& view)
{
    if (!view) {
        NSLog("HeadlessInput: no view to tap");
        return false;
    }
    // A view not in a window has no screen position, so it is not tapped.
    if (!view->window()) {
        NSLog("HeadlessInput: the view to tap is not on screen");
        return false;
    }
    tap(screenCenterOfView(view));
    return true;
}
