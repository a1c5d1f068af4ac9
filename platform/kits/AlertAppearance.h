#pragma once
// How an alert of the alert-view kit looks and behaves: 32 settings, in this order. A record made
// with no values (or defaultAppearance()) is the kit's default appearance. Lengths are in points.
//
// The card ("content view") is windowWidth wide (narrowed to fit the window) and at least
// windowHeight high; it grows to hold the title, the subtitle and the buttons. The circle with the
// style's icon sits on the card's top edge: a disc of circleHeight in the style's colour inside a
// ring of circleBackgroundColor that is circleBackgroundTopPosition wide, its centre on the
// card's edge moved down by circleTopPosition. The title is titleTop below the card's top edge,
// pushed below the circle when the circle would cover it.
//
// textFieldHeight, textViewHeight, fieldCornerRadius, dynamicAnimatorActive and
// activityIndicatorStyle complete the record that callers pass; this kit has no text inputs, no
// activity indicator and no physics animator, so they change nothing on screen.

#include "uikit/UIActivityIndicatorViewStyle.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"

// How the buttons are placed at the bottom of the card.
enum AlertButtonsLayout : int {
    AlertButtonsLayoutVertical = 0,   // one under the other, each the card's width
    AlertButtonsLayoutHorizontal = 1, // side by side in one row, sharing the width
};

struct AlertAppearance {
    CGFloat shadowOpacity = 0.7;               // 1: opacity of the black over the screen
    CGFloat circleTopPosition = 0;             // 2
    CGFloat circleBackgroundTopPosition = 6;   // 3: the ring's width
    CGFloat circleHeight = 56;                 // 4
    CGFloat circleIconHeight = 20;             // 5
    CGFloat titleTop = 30;                     // 6
    CGFloat titleHeight = 25;                  // 7
    CGFloat windowWidth = 240;                 // 8
    CGFloat windowHeight = 178;                // 9: the card's least height
    CGFloat textHeight = 90;                   // 10: the subtitle's greatest height (cut with "…")
    CGFloat textFieldHeight = 45;              // 11
    CGFloat textViewHeight = 80;               // 12
    CGFloat buttonHeight = 45;                 // 13
    UIFontPtr titleFont = UIFont::systemFontOfSize(20);       // 14
    CGFloat titleMinimumScaleFactor = 1;       // 15: how far a long title may shrink (1: not at all)
    UIFontPtr textFont = UIFont::systemFontOfSize(14);        // 16
    UIFontPtr buttonFont = UIFont::systemFontOfSize(14);      // 17
    bool showCloseButton = true;               // 18: the kit's own "Close" button after the others
    bool showCircularIcon = true;              // 19
    bool closesOnButtonTap = true;             // 20: a button runs its action, then the alert closes
    CGFloat contentViewCornerRadius = 5;       // 21
    CGFloat fieldCornerRadius = 3;             // 22
    CGFloat buttonCornerRadius = 3;            // 23
    bool closesOnBackgroundTap = true;         // 24: a tap on the dimmed screen closes the alert
    UIColorPtr circleBackgroundColor = UIColor::whiteColor();  // 25
    UIColorPtr contentViewColor = UIColor::whiteColor();       // 26
    UIColorPtr contentViewBorderColor = UIColor::colorWithRed(0xCC / 255.0, 0xCC / 255.0, 0xCC / 255.0, 1); // 27
    UIColorPtr titleColor = UIColor::colorWithRed(0x4D / 255.0, 0x4D / 255.0, 0x4D / 255.0, 1);             // 28
    bool dynamicAnimatorActive = false;        // 29
    bool tapGestureDisabled = false;           // 30: no tap on the dimmed screen is seen at all
    AlertButtonsLayout buttonsLayout = AlertButtonsLayoutVertical;                            // 31
    UIActivityIndicatorViewStyle activityIndicatorStyle = UIActivityIndicatorViewStyleWhite;  // 32

    static AlertAppearance defaultAppearance() { return {}; }
};
