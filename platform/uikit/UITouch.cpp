/*
 * Maps a touch's stored window-coordinate locations into any view's space, and keeps UITouchSet
 * free of null and duplicate touches.
 */
#include "uikit/UITouch.h"

#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>

CGPoint UITouch::convert(CGPoint windowPoint, const std::shared_ptr<UIView>& view) const
{
    if (!view)
        return windowPoint;
    auto window = m_window.lock();
    // Once the window is gone, the point is converted from the root space of the view's own tree.
    if (!window)
        return view->convertPointFromView(windowPoint, nullptr);
    if (view == window)
        return windowPoint;
    return view->convertPointFromView(windowPoint, window);
}

CGPoint UITouch::locationInView(const std::shared_ptr<UIView>& view) const
{
    return convert(m_location, view);
}

CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView>& view) const
{
    return convert(m_previousLocation, view);
}

bool UITouchSet::containsObject(const UITouchPtr& touch) const
{
    return std::find(m_touches.begin(), m_touches.end(), touch) != m_touches.end();
}

void UITouchSet::addObject(const UITouchPtr& touch)
{
    // Null and duplicate touches are ignored. Insertion order is kept, so anyObject returns the
    // first touch added.
    if (touch && !containsObject(touch))
        m_touches.push_back(touch);
}
