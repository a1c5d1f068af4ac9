#pragma once
// One finger on the screen, from the moment it lands until it lifts: the view it landed on, where it
// is, and the recognisers that follow it. The dispatcher (UIEventDispatcher) makes and updates
// touches; views and recognisers only read them. Main thread only.

#include "coregraphics/CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class UIGestureRecognizer;
class UITouch;
class UIView;
class UIWindow;
using UITouchPtr = std::shared_ptr<UITouch>;

// The platform's touch phases and values.
enum UITouchPhase : long {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved = 1,
    UITouchPhaseStationary = 2,
    UITouchPhaseEnded = 3,
    UITouchPhaseCancelled = 4,
};

class UITouch {
public:
    UITouchPhase phase() const { return m_phase; }
    // Media seconds of the event that last changed the touch.
    double timestamp() const { return m_timestamp; }
    // The view the finger landed on (kept until it lifts), or null when it landed on nothing.
    std::shared_ptr<UIView> view() const { return m_view; }
    std::shared_ptr<UIWindow> window() const { return m_window.lock(); }
    // Where the finger is, in `view`'s coordinates (a null view: the window's).
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
    // Where it was before the last move.
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const;
    // The recognisers that were offered this touch when it began.
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers() const { return m_recognizers; }

private:
    friend class UIEventDispatcherState;

    CGPoint convert(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const;

    uint64_t m_identifier = 0;
    UITouchPhase m_phase = UITouchPhaseBegan;
    double m_timestamp = 0;
    CGPoint m_location;         // window coordinates
    CGPoint m_previousLocation; // window coordinates
    CGPoint m_screenLocation;
    std::shared_ptr<UIView> m_view;
    std::weak_ptr<UIWindow> m_window;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_recognizers;
    // Delivery to the view: began sent, held back by a recogniser that delays it, or taken over.
    bool m_deliveredBegan = false;
    bool m_taken = false;
};

// The touches of one call to a touch handler (the platform's set of touches).
class UITouchSet {
public:
    UITouchSet() = default;
    explicit UITouchSet(std::vector<UITouchPtr> touches) : m_touches(std::move(touches)) {}

    // One of the touches, or null when there are none.
    UITouchPtr anyObject() const { return m_touches.empty() ? nullptr : m_touches.front(); }
    size_t count() const { return m_touches.size(); }
    bool empty() const { return m_touches.empty(); }
    bool containsObject(const UITouchPtr& touch) const;
    const UITouchPtr& operator[](size_t index) const { return m_touches[index]; }
    std::vector<UITouchPtr>::const_iterator begin() const { return m_touches.begin(); }
    std::vector<UITouchPtr>::const_iterator end() const { return m_touches.end(); }
    void addObject(const UITouchPtr& touch);

private:
    std::vector<UITouchPtr> m_touches;
};
