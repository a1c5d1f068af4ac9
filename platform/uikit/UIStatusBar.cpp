/*
 * Computes safe-area insets for a screen size and draws a status bar's fixed content: a time
 * string, signal bars, a Wi-Fi mark and a full battery, white when drawsLightContent() holds and
 * black otherwise. A bar at least 30 high leaves a central gap kNotchWidth wide, with the time
 * centred in the left part and the icons centred in the right. A lower bar puts the time in the
 * middle, signal and Wi-Fi at the left and the battery at the right. The view is not opaque and
 * has user interaction turned off.
 */
#include "uikit/UIStatusBar.h"

#include "uikit/TextLayout.h"
#include "uikit/UIGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

// The notch of a tall phone, and the status items beside it.
constexpr CGFloat kNotchWidth = 160;
constexpr CGFloat kSignalWidth = 17;
constexpr CGFloat kWifiWidth = 15;
constexpr CGFloat kBatteryWidth = 27;
constexpr CGFloat kItemGap = 5;
constexpr CGFloat kItemHeight = 11.5;

bool hasNotch(CGFloat height) { return height >= 30; }

void fillRoundedRect(const CGContextRef& ctx, CGRect r, CGFloat radius)
{
    // The radius is capped at half of each side, so the four clockwise quarter arcs never overlap.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    const CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    CGContextBeginPath(ctx);
    CGContextAddArc(ctx, x + w - radius, y + radius, radius, -M_PI / 2, 0, 0);
    CGContextAddArc(ctx, x + w - radius, y + h - radius, radius, 0, M_PI / 2, 0);
    CGContextAddArc(ctx, x + radius, y + h - radius, radius, M_PI / 2, M_PI, 0);
    CGContextAddArc(ctx, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2, 0);
    CGContextClosePath(ctx);
    CGContextFillPath(ctx);
}

} // namespace

UIEdgeInsets UIStatusBar::safeAreaInsetsForScreenSize(CGSize size)
{
    const CGFloat w = size.width, h = size.height;
    // A size that is zero, negative, NaN or infinite gives no insets; the negated comparisons also
    // catch NaN.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return UIEdgeInsetsZero;
    const CGFloat shorter = std::min(w, h), longer = std::max(w, h);
    // A shorter side of 600 or more gives the same insets in either orientation.
    if (shorter >= 600)
        return UIEdgeInsetsMake(24, 0, 20, 0);
    // For example, 390×844 has a ratio of about 2.16, so portrait gives top 47 and bottom 34,
    // while 375×667 has a ratio of about 1.78 and gives only a top of 20.
    const bool tall = longer / shorter >= 2;
    if (h >= w)
        return tall ? UIEdgeInsetsMake(47, 0, 34, 0) : UIEdgeInsetsMake(20, 0, 0, 0);
    // Landscape: a tall screen gets 47 on each side and 21 at the bottom, any other gets none.
    return tall ? UIEdgeInsetsMake(0, 47, 21, 47) : UIEdgeInsetsZero;
}

void UIStatusBar::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void UIStatusBar::setStyle(UIStatusBarStyle style)
{
    // Unknown style values become the default, so m_style only ever holds one of the three known
    // styles.
    if (style != UIStatusBarStyleLightContent && style != UIStatusBarStyleDarkContent)
        style = UIStatusBarStyleDefault;
    if (style == m_style)
        return;
    m_style = style;
    setNeedsDisplay();
}

void UIStatusBar::drawRect(CGRect)
{
    const CGSize size = bounds().size;
    // Below 12 high or 120 wide, nothing is drawn.
    if (size.height < 12 || size.width < 120)
        return;
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    const CGFloat c = drawsLightContent() ? 1 : 0;
    const bool notch = hasNotch(size.height);
    const CGFloat midY = notch ? size.height / 2 + 1 : size.height / 2;
    // Ear is the middle of each side part. For example, a width of 390 gives (390 - 160) / 4 =
    // 57.5.
    const CGFloat ear = (size.width - kNotchWidth) / 4;

    // The time, in the left ear (or in the middle of a bar without a notch).
    {
        const std::string time = "9:41";
        const UIFontPtr font = UIFont::boldSystemFontOfSize(notch ? 16 : 12);
        const CGSize textSize = sizeWithAttributes(time, {font});
        const CGFloat cx = notch ? ear : size.width / 2;
        TextStyle style;
        style.font = font;
        style.alignment = NSTextAlignmentCenter;
        TextLayout::draw(ctx, time, style,
                         CGRectMake(cx - textSize.width / 2 - 2, midY - textSize.height / 2, textSize.width + 4,
                                    textSize.height),
                         UIColor::colorWithWhite(c, 1));
    }

    // Signal, Wi-Fi and battery: in the right ear, or signal and Wi-Fi on the left and the
    // battery on the right of a bar without a notch.
    const CGFloat groupWidth = kSignalWidth + kItemGap + kWifiWidth + kItemGap + kBatteryWidth;
    // The icon group is 69 wide, so at a width of 390 it starts at 390 - 57.5 - 34.5 = 298;
    // without the gap it starts 8 from the left.
    CGFloat x = notch ? size.width - ear - groupWidth / 2 : 8;
    const CGFloat top = midY - kItemHeight / 2;
    const CGFloat bottom = top + kItemHeight;
    CGContextSetRGBFillColor(ctx, c, c, c, 1);

    const CGFloat barHeights[] = {4, 6.5, 9, 11.5};
    for (int i = 0; i < 4; ++i)
        fillRoundedRect(ctx, CGRectMake(x + i * 4.6, bottom - barHeights[i], 3.2, barHeights[i]), 1);
    x += kSignalWidth + kItemGap;

    // Wi-Fi: a dot and two arcs opening upwards from a point below the icon.
    const CGFloat wx = x + kWifiWidth / 2, wy = bottom + 0.5;
    CGContextSetRGBStrokeColor(ctx, c, c, c, 1);
    CGContextSetLineWidth(ctx, 2.1);
    CGContextSetLineCap(ctx, kCGLineCapRound);
    for (CGFloat radius : {7.0, 11.0}) {
        CGContextBeginPath(ctx);
        // The stroked arcs have radii of 6 and 10, centred half a point below the icons' bottom.
        CGContextAddArc(ctx, wx, wy, radius - 1, -M_PI * 0.75, -M_PI * 0.25, 0);
        CGContextStrokePath(ctx);
    }
    CGContextBeginPath(ctx);
    CGContextMoveToPoint(ctx, wx, wy);
    // The dot is a filled wedge from the centre over the same angles as the arcs.
    CGContextAddArc(ctx, wx, wy, 3.6, -M_PI * 0.75, -M_PI * 0.25, 0);
    CGContextClosePath(ctx);
    CGContextFillPath(ctx);

    // Battery: a faint outline and nub around a full charge.
    const CGFloat bx = notch ? x + kWifiWidth + kItemGap : size.width - 8 - kBatteryWidth;
    // The body at 24.5, a gap of 1 and the 1.5-wide nub add up to kBatteryWidth.
    const CGRect body = CGRectMake(bx, top, kBatteryWidth - 2.5, kItemHeight);
    CGContextSetRGBFillColor(ctx, c, c, c, 0.4);
    fillRoundedRect(ctx, body, 3.5);
    fillRoundedRect(ctx, CGRectMake(CGRectGetMaxX(body) + 1, midY - 2, 1.5, 4), 0.75);
    CGContextSetRGBFillColor(ctx, c, c, c, 1);
    // The charge is inset 2 on each side at full alpha over the faint body.
    fillRoundedRect(ctx, CGRectInset(body, 2, 2), 1.8);
}
