/*
 * The constructor does all the fitting once: it picks the scale that fits the screen's points into
 * the drawable, rounds the picture to whole pixels and centres it. The mapping methods then undo
 * that by way of the stored sizes.
 */
#include "backends/sdl/SDLViewport.h"

#include <algorithm>
#include <cmath>

namespace {

bool isUsable(CGSize s)
{
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
}

} // namespace

SDLViewport::SDLViewport(CGSize screenPoints, CGSize windowSize, CGSize drawableSize)
    : m_screen(screenPoints), m_window(windowSize), m_drawable(drawableSize)
{
    // An unusable size leaves the scale at 0, which is what isEmpty() tests.
    if (!isUsable(screenPoints) || !isUsable(windowSize) || !isUsable(drawableSize))
        return;
    const CGFloat fit = std::min(drawableSize.width / screenPoints.width, drawableSize.height / screenPoints.height);
    // Whole pixels, so that the bars are the same on both sides give or take one pixel.
    const CGFloat w = std::clamp(std::round(screenPoints.width * fit), 1.0, drawableSize.width);
    const CGFloat h = std::clamp(std::round(screenPoints.height * fit), 1.0, drawableSize.height);
    // A 400 x 800 screen in a 1000 x 1000 drawable: fit is 1.25, and the picture is 500 x 1000 at
    // (250, 0).
    m_drawableRect = CGRectMake(std::floor((drawableSize.width - w) / 2), std::floor((drawableSize.height - h) / 2), w, h);
    m_pixelsPerPoint = fit;
}

CGRect SDLViewport::windowRect() const
{
    if (isEmpty())
        return CGRectZero;
    // On a desktop with twice as many pixels as window units, sx and sy are 0.5.
    const CGFloat sx = m_window.width / m_drawable.width;
    const CGFloat sy = m_window.height / m_drawable.height;
    return CGRectMake(m_drawableRect.origin.x * sx, m_drawableRect.origin.y * sy, m_drawableRect.size.width * sx,
                      m_drawableRect.size.height * sy);
}

CGPoint SDLViewport::screenPointForWindowPoint(CGPoint p) const
{
    if (isEmpty())
        return CGPointZero;
    // Window -> drawable pixels -> screen points, the inverse of how the picture is drawn.
    const CGFloat px = p.x * m_drawable.width / m_window.width;
    const CGFloat py = p.y * m_drawable.height / m_window.height;
    // In that example with a 1000 x 1000 window, window x 500 gives (500 - 250) x 400 / 500 = 200,
    // the screen's middle.
    return CGPointMake((px - m_drawableRect.origin.x) * m_screen.width / m_drawableRect.size.width,
                       (py - m_drawableRect.origin.y) * m_screen.height / m_drawableRect.size.height);
}

CGPoint SDLViewport::screenPointForNormalizedPoint(CGPoint n) const
{
    return screenPointForWindowPoint(CGPointMake(n.x * m_window.width, n.y * m_window.height));
}

bool SDLViewport::containsWindowPoint(CGPoint p) const
{
    return !isEmpty() && CGRectContainsPoint(windowRect(), p);
}

CGSize SDLViewport::initialWindowSize(CGSize screenPoints, CGSize usableArea)
{
    if (!isUsable(screenPoints))
        return CGSizeMake(1, 1);
    CGFloat scale = 1;
    if (isUsable(usableArea))
        scale = std::min({1.0, 0.9 * usableArea.width / screenPoints.width, 0.9 * usableArea.height / screenPoints.height});
    return CGSizeMake(std::max(1.0, std::round(screenPoints.width * scale)),
                      std::max(1.0, std::round(screenPoints.height * scale)));
}
