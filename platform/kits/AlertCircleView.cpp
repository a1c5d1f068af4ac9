/*
 * Draws the disc at the top of an alert and, on it, a white cross or "i" of a set height. Each
 * setter stores its value and asks for a redraw, and drawRect reads all three fields afresh, so
 * the setters may be called in any order. A null colour leaves the disc undrawn, but the icon is
 * still drawn.
 */
#include "kits/AlertCircleView.h"

#include "uikit/UIGraphics.h"

#include <algorithm>
#include <cmath>

void AlertCircleView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setUserInteractionEnabled(false);
}

void AlertCircleView::setCircleColor(const UIColorPtr& color)
{
    m_circleColor = color;
    setNeedsDisplay();
}

void AlertCircleView::setIcon(AlertCircleIcon icon)
{
    m_icon = icon;
    setNeedsDisplay();
}

void AlertCircleView::setIconHeight(CGFloat height)
{
    // NaN, infinities and negatives all become 0, which drawRect treats as no icon.
    m_iconHeight = std::isfinite(height) ? std::max<CGFloat>(0, height) : 0;
    setNeedsDisplay();
}

void AlertCircleView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    const CGRect b = bounds();
    const CGFloat side = std::min(b.size.width, b.size.height);
    if (!context || side <= 0)
        return;
    const CGFloat cx = CGRectGetMidX(b);
    const CGFloat cy = CGRectGetMidY(b);
    if (m_circleColor) {
        CGContextSetFillColorWithColor(context, m_circleColor->CGColor());
        CGContextFillEllipseInRect(context, CGRectMake(cx - side / 2, cy - side / 2, side, side));
    }
    // The icon never spills out of the disc.
    const CGFloat h = std::min(m_iconHeight, side * 0.8);
    if (m_icon == AlertCircleIcon::None || h <= 0)
        return;
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextSetLineCap(context, kCGLineCapRound);
    // Never thinner than one point: h 20 gives a 3.2-point stroke, while h 5 would give 0.8 and is
    // raised to 1.
    const CGFloat stroke = std::max<CGFloat>(1, h * 0.16);
    CGContextSetLineWidth(context, stroke);
    CGContextBeginPath(context);
    if (m_icon == AlertCircleIcon::Cross) {
        // The strokes' round caps reach half a stroke beyond their ends.
        const CGFloat r = (h - stroke) / 2;
        CGContextMoveToPoint(context, cx - r, cy - r);
        CGContextAddLineToPoint(context, cx + r, cy + r);
        CGContextMoveToPoint(context, cx + r, cy - r);
        CGContextAddLineToPoint(context, cx - r, cy + r);
        CGContextStrokePath(context);
    } else {
        // The dot's top sits at the icon's top and the stem's cap ends at its bottom. The stem
        // starts 1.3 strokes below the dot, so its round cap leaves a visible gap of 0.8 stroke.
        const CGFloat top = cy - h / 2;
        const CGFloat dot = stroke * 1.25;
        CGContextFillEllipseInRect(context, CGRectMake(cx - dot / 2, top, dot, dot));
        CGContextMoveToPoint(context, cx, top + dot + stroke * 1.3);
        CGContextAddLineToPoint(context, cx, cy + h / 2 - stroke / 2);
        CGContextStrokePath(context);
    }
}
