#pragma once
// A horizontal slider: a value between a minimum and a maximum, shown as a thumb on a track
// (the part left of the thumb tinted).
//
// The value always lies in the range: setting it outside lands on the nearer end, and moving an
// end past the value moves the value with it. The range never turns over: a minimum set above
// the maximum raises the maximum to it, a maximum set below the minimum lowers the minimum.
// Setting the value from code sends no event; a continuous slider sends value-changed while its
// thumb moves, a non-continuous one when it is let go. Numbers that are not finite are refused
// (with a log line).

#include "uikit/UIControl.h"

class UISlider : public UIControl {
public:
    float value() const { return m_value; }
    void setValue(float value);
    float minimumValue() const { return m_minimumValue; } // 0 by default
    void setMinimumValue(float minimumValue);
    float maximumValue() const { return m_maximumValue; } // 1 by default
    void setMaximumValue(float maximumValue);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    // Where the track and the thumb are drawn within `bounds`; the thumb's centre runs along the
    // track from one end to the other as the value goes from the minimum to the maximum.
    CGRect trackRectForBounds(CGRect bounds) const;
    CGRect thumbRectForBounds(CGRect bounds, CGRect trackRect, float value) const;

    CGSize intrinsicContentSize() const override;

    // Dragging. A finger that lands on the thumb (or within thumbSlop of it) drags it: the value
    // follows the thumb's centre along the track, kept within the range. A thumb being dragged is
    // not taken by a recogniser of an ancestor (a scroll view around the slider does not scroll).
    bool allowsAncestorGestureRecognizer(const UIGestureRecognizer& recognizer) const override;
    static constexpr CGFloat thumbSlop = 10;

protected:
    void drawRect(CGRect rect) override;
    bool beginTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event) override;
    bool continueTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event) override;
    void endTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event) override;

private:
    bool usable(float number, const char* what) const;

    float m_value = 0;
    float m_minimumValue = 0;
    float m_maximumValue = 1;
    bool m_continuous = true;
    CGFloat m_grabOffset = 0;   // finger x minus thumb centre x when the drag began
    float m_valueAtGrab = 0;
};
