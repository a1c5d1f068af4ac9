#pragma once
// Where the phone screen sits in the desktop window: scaled to fit with its aspect kept and
// centred, with black bars where the shapes differ. Window coordinates are the ones input events
// use (points on a high-DPI desktop); drawable coordinates are the display's pixels.

#include "coregraphics/CGGeometry.h"

class SDLViewport {
public:
    // An empty viewport maps nothing (isEmpty()).
    SDLViewport() = default;
    SDLViewport(CGSize screenPoints, CGSize windowSize, CGSize drawableSize);

    // The screen's size in points, as given.
    CGSize screenSize() const { return m_screen; }
    // True while any of the three sizes is empty (a minimised window).
    bool isEmpty() const { return m_pixelsPerPoint <= 0; }
    // The screen's rectangle in drawable pixels (whole pixels), and in window coordinates.
    CGRect drawableRect() const { return m_drawableRect; }
    CGRect windowRect() const;
    // Display pixels per screen point.
    CGFloat pixelsPerPoint() const { return m_pixelsPerPoint; }

    // Screen points under a window position; outside the screen's rectangle they lie outside the
    // screen's bounds (a drag may leave it). CGPointZero for an empty viewport.
    CGPoint screenPointForWindowPoint(CGPoint windowPoint) const;
    // The same for a position given as a fraction (0...1) of the window's width and height.
    CGPoint screenPointForNormalizedPoint(CGPoint normalized) const;
    bool containsWindowPoint(CGPoint windowPoint) const;

    // The window size (window coordinates) that first shows a screen of `screenPoints`: its own
    // size where that fits within 90% of the display's usable area, smaller to fit where it does
    // not. An unknown (empty) usable area gives the screen's own size.
    static CGSize initialWindowSize(CGSize screenPoints, CGSize usableArea);

private:
    CGSize m_screen;
    CGSize m_window;
    CGSize m_drawable;
    CGRect m_drawableRect;
    CGFloat m_pixelsPerPoint = 0;
};
