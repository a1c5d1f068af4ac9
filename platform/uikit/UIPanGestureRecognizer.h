#pragma once
// A drag: between the minimum and the maximum number of fingers move together. It begins once
// their centroid has travelled more than a few points with at least the minimum number down, then
// reports changed on every move and ends when fewer than the minimum remain (cancelled when a
// finger is cancelled). More fingers than the maximum before it begins make it fail; after it has
// begun, further fingers are ignored. A tap without travel never begins it.

#include "uikit/UIGestureRecognizer.h"

class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    NSUInteger minimumNumberOfTouches() const { return m_minimumNumberOfTouches; } // 1 by default
    // At least 1; a minimum above the maximum raises the maximum to it.
    void setMinimumNumberOfTouches(NSUInteger count);
    NSUInteger maximumNumberOfTouches() const { return m_maximumNumberOfTouches; } // no limit by default
    // At least 1; a maximum below the minimum lowers the minimum to it.
    void setMaximumNumberOfTouches(NSUInteger count);

    // How far the gesture has moved since it began (or since setTranslation), as a distance in
    // `view`'s coordinates (a null view: the window's). Zero while it has not begun.
    CGPoint translationInView(const std::shared_ptr<UIView>& view) const;
    // Makes the translation read `translation` in `view`'s coordinates from here on.
    void setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view);

    // Travel of the centroid, in window points, before the gesture begins.
    static constexpr CGFloat hysteresis = 10;

protected:
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;
    void reset() override;

private:
    CGPoint centroid() const; // window points, of the fingers still down
    size_t fingersDown() const;
    void rebase(CGPoint before);

    NSUInteger m_minimumNumberOfTouches = 1;
    NSUInteger m_maximumNumberOfTouches = static_cast<NSUInteger>(-1);
    // The translation is base + (centroid - origin), in window points; when fingers come or go the
    // origin moves to the new centroid and the base keeps what was travelled, so it does not jump.
    CGPoint m_origin;
    CGPoint m_base;
    CGPoint m_lastCentroid;
    bool m_tracking = false;
};
