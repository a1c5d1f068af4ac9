#pragma once
// A tap, or several in a row: one finger goes down and up without travelling more than a few points,
// numberOfTapsRequired times, each next tap starting soon after the last one ended and near it. A
// second finger, travel, or a late next tap make it fail. Discrete: it recognises when the last
// required tap lifts.

#include "uikit/UIGestureRecognizer.h"

class NSTimer;

class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    UITapGestureRecognizer();
    ~UITapGestureRecognizer() override;

    NSUInteger numberOfTapsRequired() const { return m_numberOfTapsRequired; }
    // At least 1 (0 counts as 1).
    void setNumberOfTapsRequired(NSUInteger taps);

    // How far a finger may travel and how long a tap and the gap before the next may last.
    static constexpr CGFloat allowableMovement = 10;
    static constexpr double maximumTapDuration = 1.5;
    static constexpr double maximumIntervalBetweenTaps = 0.35;

protected:
    void touchesBegan(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEventPtr& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event) override;
    void reset() override;

private:
    void stopTimer();
    void failAfter(double seconds);

    NSUInteger m_numberOfTapsRequired = 1;
    NSUInteger m_tapsDone = 0;
    bool m_fingerDown = false;
    CGPoint m_firstDown; // window points, where the first tap began
    CGPoint m_tapStart;  // window points, where this tap began
    double m_downTime = 0;
    std::shared_ptr<NSTimer> m_timer;
};
