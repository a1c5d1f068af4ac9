#pragma once
// One input event: the touches that are down (or lifting) at a moment, as the dispatcher delivers
// them. A handler may keep the event; its touch list is a snapshot of that moment.

#include "uikit/UITouch.h"

#include <memory>

class UIEvent;
using UIEventPtr = std::shared_ptr<UIEvent>;

enum UIEventType : long {
    UIEventTypeTouches = 0,
};

class UIEvent {
public:
    UIEvent(double timestamp, UITouchSet allTouches) : m_timestamp(timestamp), m_allTouches(std::move(allTouches)) {}

    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return m_timestamp; }
    // Every finger down at this moment, those that moved, stayed or lifted in it included.
    const UITouchSet& allTouches() const { return m_allTouches; }
    // The touches that landed on `view`.
    UITouchSet touchesForView(const std::shared_ptr<UIView>& view) const;
    // The touches that `recognizer` follows.
    UITouchSet touchesForGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) const;

private:
    double m_timestamp;
    UITouchSet m_allTouches;
};
