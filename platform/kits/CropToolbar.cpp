/*
 * Builds the crop screen's black bottom bar. initWithFrame makes two text buttons and two icon
 * buttons, whose icons are drawn once in code. layoutSubviews places them: texts pinned to the
 * sides, icons centred. The title setters and the aspect button's visibility only mark the layout
 * dirty, so every frame is worked out in one place from the current titles and visibility.
 */
#include "kits/CropToolbar.h"

#include "uikit/UIFont.h"
#include "uikit/UIGraphics.h"

#include <algorithm>
#include <functional>

namespace {

constexpr CGFloat kIconSide = 24;
constexpr CGFloat kSideMargin = 16;
constexpr CGFloat kIconSpacing = 56;

// A white line icon drawn on a 24-point grid at the screen's scale.
UIImagePtr drawIcon(const std::function<void(const CGContextRef&)>& draw)
{
    // A scale of 0 renders at the main screen's scale, so the icon stays sharp. The context is not
    // opaque, so whatever is not drawn stays transparent.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kIconSide, kIconSide), false, 0);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    UIImagePtr icon;
    if (ctx) {
        CGContextSetRGBStrokeColor(ctx, 1, 1, 1, 1);
        CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
        CGContextSetLineWidth(ctx, 1.75);
        CGContextSetLineCap(ctx, kCGLineCapRound);
        CGContextSetLineJoin(ctx, kCGLineJoinRound);
        draw(ctx);
        icon = UIGraphicsGetImageFromCurrentImageContext();
    }
    // Runs even when no context was had, to balance the begin call; the icon is then null.
    UIGraphicsEndImageContext();
    return icon;
}

// A picture with an arrow turning over it to the left.
UIImagePtr rotateIcon()
{
    return drawIcon([](const CGContextRef& ctx) {
        CGContextStrokeRect(ctx, CGRectMake(3.5, 11.5, 10, 9.5));
        CGContextBeginPath(ctx);
        CGContextMoveToPoint(ctx, 19.5, 13.5);
        CGContextAddQuadCurveToPoint(ctx, 19.5, 5.5, 11.5, 5.5);
        CGContextStrokePath(ctx);
        CGContextBeginPath(ctx);
        CGContextMoveToPoint(ctx, 8, 5.5);
        CGContextAddLineToPoint(ctx, 12.5, 2.5);
        CGContextAddLineToPoint(ctx, 12.5, 8.5);
        CGContextClosePath(ctx);
        CGContextFillPath(ctx);
    });
}

// A frame with a smaller frame of another shape inside it.
UIImagePtr aspectRatioIcon()
{
    return drawIcon([](const CGContextRef& ctx) {
        CGContextStrokeRect(ctx, CGRectMake(2.5, 5.5, 19, 13));
        CGContextFillRect(ctx, CGRectMake(7, 9, 6, 6));
        CGContextStrokeRect(ctx, CGRectMake(7, 9, 10, 6));
    });
}

std::shared_ptr<UIButton> textButton(const UIFontPtr& font, const UIColorPtr& colour)
{
    auto button = UIView::make<UIButton>(CGRectZero);
    button->titleLabel()->setFont(font);
    button->setTitleColor(colour, UIControlStateNormal);
    return button;
}

std::shared_ptr<UIButton> iconButton(const UIImagePtr& icon)
{
    // 44 by 44 points gives a tap target larger than the 24-point drawing.
    auto button = UIView::make<UIButton>(CGRectMake(0, 0, 44, 44));
    button->setImage(icon, UIControlStateNormal);
    return button;
}

} // namespace

void CropToolbar::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::blackColor());
    m_cancel = textButton(UIFont::systemFontOfSize(17), UIColor::whiteColor());
    m_done = textButton(UIFont::boldSystemFontOfSize(17), UIColor::colorWithRed(1, 0.8, 0, 1));
    m_rotate = iconButton(rotateIcon());
    m_aspectRatio = iconButton(aspectRatioIcon());
    for (const auto& button : {m_cancel, m_done, m_rotate, m_aspectRatio})
        addSubview(button);
}

void CropToolbar::setCancelTitle(const std::string& title)
{
    m_cancel->setTitle(title, UIControlStateNormal);
    // The text buttons' widths depend on their titles, so a new title needs a new layout.
    setNeedsLayout();
}

void CropToolbar::setDoneTitle(const std::string& title)
{
    m_done->setTitle(title, UIControlStateNormal);
    setNeedsLayout();
}

void CropToolbar::setAspectRatioButtonHidden(bool hidden)
{
    m_aspectRatio->setHidden(hidden);
    setNeedsLayout();
}

void CropToolbar::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    const CGFloat h = kHeight;
    // The texts keep to their width, with room to be tapped, and leave the middle to the icons.
    const CGFloat most = std::max<CGFloat>(0, size.width / 2 - kIconSpacing - kSideMargin);
    auto textWidth = [&](const std::shared_ptr<UIButton>& b) {
        // Example: on a 390-point bar, `most` is 195 - 56 - 16 = 123. A title measuring 50 gets
        // 66, one measuring 20 is raised to 44, and a long one is cut to 123.
        return std::min(most, std::max<CGFloat>(44, b->sizeThatFits(CGSizeMake(most, h)).width + 16));
    };
    const CGFloat cancelWidth = textWidth(m_cancel), doneWidth = textWidth(m_done);
    // Both frames reach 8 points past kSideMargin toward the bar's edges. With the cap above,
    // cancel's right edge is at most 8 + 123 = 131 on a 390-point bar, left of the rotate button
    // at 145.
    m_cancel->setFrame(CGRectMake(kSideMargin - 8, 0, cancelWidth, h));
    m_done->setFrame(CGRectMake(size.width - kSideMargin + 8 - doneWidth, 0, doneWidth, h));
    const CGFloat mid = size.width / 2;
    // One icon sits in the middle. With two, their centres are kIconSpacing apart about the
    // middle: on 390 points rotate spans 145 to 189 and aspect 201 to 245.
    if (m_aspectRatio->isHidden()) {
        m_rotate->setFrame(CGRectMake(mid - 22, 0, 44, h));
    } else {
        m_rotate->setFrame(CGRectMake(mid - kIconSpacing / 2 - 22, 0, 44, h));
        m_aspectRatio->setFrame(CGRectMake(mid + kIconSpacing / 2 - 22, 0, 44, h));
    }
}
