#pragma once
// Turns a desktop's input into a phone's: the left mouse button is one finger, a touch screen's
// fingers are fingers, the wheel scrolls the scroll view under the pointer, Ctrl + wheel pinches
// around the pointer, Shift + drag moves two fingers side by side, and keys and typed text go to
// the first responder. Positions go through the viewport from window coordinates to screen points.
// Everything is handed to UIEventDispatcher. Main thread only.

#include "backends/sdl/SDLViewport.h"
#include "coregraphics/CGGeometry.h"
#include "foundation/NSTimer.h"

#include <cstdint>
#include <map>
#include <utility>

union SDL_Event;

class SDLInputMapper {
public:
    SDLInputMapper();
    ~SDLInputMapper();
    SDLInputMapper(const SDLInputMapper&) = delete;
    SDLInputMapper& operator=(const SDLInputMapper&) = delete;

    void setViewport(const SDLViewport& viewport) { m_viewport = viewport; }
    const SDLViewport& viewport() const { return m_viewport; }

    // Handles one SDL event that happened at media time `timestamp`; events that are not input
    // are ignored.
    void handleEvent(const SDL_Event& event, double timestamp);
    // Lifts every finger as cancelled (the window lost the focus).
    void cancelAll(double timestamp);

    // Finger identifiers: the mouse, the two fingers of a modifier gesture, and the first one
    // given to a touch screen's fingers.
    static constexpr uint64_t kMouseFinger = 0;
    static constexpr uint64_t kGestureFingers[2] = {1, 2};
    static constexpr uint64_t kFirstTouchFinger = 16;

    // How the modifier gestures move: points scrolled per wheel step; the pinch's scale per wheel
    // step, its fingers' first half distance (wide enough that one step is past a pinch
    // recogniser's threshold, unless the view that pinches under the pointer is narrower) and the
    // pause that lifts them; the half distance of a two-finger
    // drag's fingers (close, so both land on the view under the pointer).
    static constexpr double kScrollStep = 40;
    static constexpr double kPinchStep = 1.1;
    static constexpr double kPinchHalfSpread = 50;
    // Over a small view that pinches, the fingers start closer, down to this.
    static constexpr double kPinchMinimumHalfSpread = 6;
    static constexpr double kPinchPause = 0.25;
    static constexpr double kPanHalfSpread = 15;

private:
    void mouseButton(const SDL_Event& event, double timestamp);
    void mouseMotion(const SDL_Event& event, double timestamp);
    void wheel(const SDL_Event& event, double timestamp);
    void finger(const SDL_Event& event, double timestamp);
    void key(const SDL_Event& event, double timestamp);
    void endPinch(double timestamp);
    // The fingers' first half distance for a pinch around `centre` (screen points).
    double pinchHalfSpreadAt(CGPoint centre, bool vertical) const;
    void sendPair(long phase, CGPoint centre, double halfSpread, bool vertical, double timestamp);

    SDLViewport m_viewport;
    // The left button is down, as one finger or as the two fingers of a Shift + drag.
    bool m_mouseFinger = false;
    bool m_twoFingerPan = false;
    // A Ctrl + wheel pinch: its centre and the fingers' present half distance.
    bool m_pinching = false;
    CGPoint m_pinchCentre;
    bool m_pinchVertical = false; // fingers one above the other: there was no room side by side
    double m_pinchSpread = 0;
    NSTimerPtr m_pinchTimer;
    // A touch screen's fingers by device and finger id.
    std::map<std::pair<int64_t, int64_t>, uint64_t> m_touches;
    uint64_t m_nextTouchFinger = kFirstTouchFinger;
};
