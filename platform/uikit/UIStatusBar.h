#pragma once
// The phone's status bar, drawn over the top safe-area inset of a window: the time on the left,
// signal, Wi-Fi and battery on the right, in dark or light content as the controller on top asks.
// It takes no touches. The window places it, with the home indicator over the bottom inset.
//
// The time shown is fixed ("9:41"), so that screenshots of the same screen are the same.

#include "uikit/UIGeometry.h"
#include "uikit/UIView.h"

// The platform's values.
enum UIStatusBarStyle : NSInteger {
    UIStatusBarStyleDefault = 0,      // dark content on this platform's light screens
    UIStatusBarStyleLightContent = 1, // for dark backgrounds
    UIStatusBarStyleDarkContent = 3,  // for light backgrounds
};

class UIStatusBar : public UIView {
public:
    // The safe-area insets of a phone screen of `size` points: a tall portrait screen (with a
    // notch and a home indicator) 47 top and 34 bottom; a shorter portrait one 20 top; a tall
    // landscape one 47 on each side and 21 bottom; a tablet-sized one (shorter side 600 or more)
    // 24 top and 20 bottom; none otherwise.
    static UIEdgeInsets safeAreaInsetsForScreenSize(CGSize size);

    void initWithFrame(CGRect frame) override;

    UIStatusBarStyle style() const { return m_style; }
    void setStyle(UIStatusBarStyle style);
    // Light content draws white, the other styles black.
    bool drawsLightContent() const { return m_style == UIStatusBarStyleLightContent; }

protected:
    void drawRect(CGRect rect) override;

private:
    UIStatusBarStyle m_style = UIStatusBarStyleDefault;
};
