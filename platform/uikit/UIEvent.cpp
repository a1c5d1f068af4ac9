/*
 * Filters the event's snapshot of touches, either by the view each touch landed on or by whether a
 * recogniser is in a touch's recogniser list; a null view or null recogniser gives an empty set.
 */
#include "uikit/UIEvent.h"

#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIView.h"

#include <algorithm>

UITouchSet UIEvent::touchesForView(const std::shared_ptr<UIView>& view) const
{
    UITouchSet result;
    for (const auto& touch : m_allTouches)
        if (view && touch->view() == view)
            result.addObject(touch);
    return result;
}

UITouchSet UIEvent::touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) const
{
    UITouchSet result;
    if (!recognizer)
        return result;
    for (const auto& touch : m_allTouches) {
        const auto list = touch->gestureRecognizers();
        if (std::find(list.begin(), list.end(), recognizer) != list.end())
            result.addObject(touch);
    }
    return result;
}
