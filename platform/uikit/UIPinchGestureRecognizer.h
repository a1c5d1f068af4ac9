#pragma once
// Two fingers moving apart or together. It begins once their distance has changed by more than a
// few points; scale is the distance now over the distance when the second finger landed. It ends
// when a finger lifts (cancelled when one is cancelled); a third finger is ignored. The scale may
// be set between events (to 1, so the next event reports only the change since this one).

#include "uikit/UIGestureRecognizer.h"

class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    CGFloat scale() const { return m_scale; }
    // From here on the scale is `scale` times the change of distance since now. Not finite or not
    // positive values are refused with a log line.
    void setScale(CGFloat scale);

    // Change of the fingers' distance, in window points, before the gesture begins.
    static constexpr CGFloat hysteresis = 8;

protected:
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;
    void reset() override;

private:
    CGFloat distance() const; // window points, between the two followed fingers

    CGFloat m_scale = 1;
    CGFloat m_startDistance = 0;
    CGFloat m_baseScale = 1;
    CGFloat m_referenceDistance = 0;
};
