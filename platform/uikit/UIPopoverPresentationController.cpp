/*
 * Lays out and draws a popover panel. placePopover is a pure function: it clips the anchor to the
 * available area and picks a side. That side is the first permitted direction (up, down, left,
 * right) whose room holds the content, or else the one showing most of it. It then centres the
 * content on the anchor within the area and puts the arrow tip on the anchor's edge.
 * currentPlacement supplies the source rectangle in window coordinates, the safe area less a
 * margin, and the preferred content size. presentationTransitionWillBegin builds the panel and
 * content views, containerViewWillLayoutSubviews pushes each new placement into them, and
 * dismissalTransitionDidEnd drops them.
 */
#include "uikit/UIPopoverPresentationController.h"

#include "foundation/NSLog.h"
#include "uikit/CALayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr NSTimeInterval kFadeDuration = 0.2;
// Room kept between the panel and the window's safe area.
constexpr CGFloat kScreenMargin = 10;
// Room around the panel for its shadow.
constexpr CGFloat kShadowMargin = 24;
// Used when the presented controller gives no positive preferred size, and when there is no window
// or live source.
constexpr CGSize kDefaultContentSize{320, 480};

using Placement = UIPopoverPresentationController::Placement;
// Short local names for the controller's arrow and corner constants, shared by the layout and the
// drawing.
constexpr CGFloat kArrow = UIPopoverPresentationController::arrowHeight;
constexpr CGFloat kArrowBase = UIPopoverPresentationController::arrowBaseWidth;
constexpr CGFloat kRadius = UIPopoverPresentationController::cornerRadius;

// Keeps `v` in lo...hi; when the range is empty, its middle.
CGFloat clampTo(CGFloat v, CGFloat lo, CGFloat hi)
{
    // std::clamp needs lo <= hi. Example: content wider than the area gives lo 20, hi -80, and the
    // result -30 centres the content on the area.
    if (lo > hi)
        return (lo + hi) / 2;
    return std::clamp(v, lo, hi);
}

// The panel: a rounded rectangle with the arrow, filled, over a soft shadow.
class PopoverPanelView : public UIView {
public:
    // Where the content sits inside this view, which is larger than the content by arrow height
    // plus shadow margin on every side.
    CGRect panelRect;        // own coordinates
    UIPopoverArrowDirection direction = UIPopoverArrowDirectionUp;
    // The arrow's point; it is used only on the side named by direction.
    CGPoint tip;             // own coordinates
    UIColorPtr fill;

    void initWithFrame(CGRect frame) override
    {
        UIView::initWithFrame(frame);
        // Not opaque, so the shadow blends over what lies behind. No interaction, so touches pass
        // by the panel to the content and the container.
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    void update(CGRect panel, UIPopoverArrowDirection dir, CGPoint arrowTip, UIColorPtr color)
    {
        panelRect = panel;
        direction = dir;
        tip = arrowTip;
        fill = std::move(color);
        setNeedsDisplay();
    }

protected:
    void drawRect(CGRect) override
    {
        CGContextRef ctx = UIGraphicsGetCurrentContext();
        // A soft shadow: the outline stroked wider and wider, each pass faint.
        for (int i = 8; i >= 1; --i) {
            addPath(ctx);
            CGContextSetLineWidth(ctx, 3.0 * i);
            CGContextSetRGBStrokeColor(ctx, 0, 0, 0, 0.014);
            CGContextStrokePath(ctx);
        }
        // A 1-point edge line; the fill that follows covers its inner half and the inner halves of
        // the shadow strokes.
        addPath(ctx);
        CGContextSetLineWidth(ctx, 1);
        CGContextSetRGBStrokeColor(ctx, 0, 0, 0, 0.06);
        CGContextStrokePath(ctx);
        addPath(ctx);
        // A null fill draws white, the same default the content view uses.
        const UIColorPtr color = fill ? fill : UIColor::whiteColor();
        CGContextSetRGBFillColor(ctx, color->red(), color->green(), color->blue(), color->alpha());
        CGContextFillPath(ctx);
    }

private:
    // Traces the outline clockwise from the end of the top-left corner, with a quarter arc for
    // each corner. The arrow goes between the arcs on the side named by direction, as two
    // quadratic curves from half the base width either side of the tip.
    void addPath(const CGContextRef& ctx) const
    {
        const CGFloat x = panelRect.origin.x, y = panelRect.origin.y;
        const CGFloat w = panelRect.size.width, h = panelRect.size.height;
        // On a tiny panel the radius shrinks to half the smaller side, so opposite arcs never
        // overlap.
        const CGFloat r = std::min({kRadius, w / 2, h / 2});
        const CGFloat half = kArrowBase / 2;
        CGContextBeginPath(ctx);
        CGContextMoveToPoint(ctx, x + r, y);
        if (direction == UIPopoverArrowDirectionUp) {
            CGContextAddLineToPoint(ctx, tip.x - half, y);
            CGContextAddQuadCurveToPoint(ctx, tip.x - 3, tip.y + 1, tip.x, tip.y);
            CGContextAddQuadCurveToPoint(ctx, tip.x + 3, tip.y + 1, tip.x + half, y);
        }
        CGContextAddArc(ctx, x + w - r, y + r, r, -M_PI / 2, 0, 0);
        if (direction == UIPopoverArrowDirectionRight) {
            CGContextAddLineToPoint(ctx, x + w, tip.y - half);
            CGContextAddQuadCurveToPoint(ctx, tip.x - 1, tip.y - 3, tip.x, tip.y);
            CGContextAddQuadCurveToPoint(ctx, tip.x - 1, tip.y + 3, x + w, tip.y + half);
        }
        CGContextAddArc(ctx, x + w - r, y + h - r, r, 0, M_PI / 2, 0);
        if (direction == UIPopoverArrowDirectionDown) {
            CGContextAddLineToPoint(ctx, tip.x + half, y + h);
            CGContextAddQuadCurveToPoint(ctx, tip.x + 3, tip.y - 1, tip.x, tip.y);
            CGContextAddQuadCurveToPoint(ctx, tip.x - 3, tip.y - 1, tip.x - half, y + h);
        }
        CGContextAddArc(ctx, x + r, y + h - r, r, M_PI / 2, M_PI, 0);
        if (direction == UIPopoverArrowDirectionLeft) {
            CGContextAddLineToPoint(ctx, x, tip.y + half);
            CGContextAddQuadCurveToPoint(ctx, tip.x + 1, tip.y + 3, tip.x, tip.y);
            CGContextAddQuadCurveToPoint(ctx, tip.x + 1, tip.y - 3, x, tip.y - half);
        }
        CGContextAddArc(ctx, x + r, y + r, r, M_PI, 3 * M_PI / 2, 0);
        CGContextClosePath(ctx);
    }
};

// A rectangle of `view` in its window's coordinates (the box of its four corners).
CGRect rectInWindow(const UIView& view, CGRect rect)
{
    // Converting all four corners and taking their bounds covers transforms such as rotation,
    // where two opposite corners alone would not bound the result.
    const std::array<CGPoint, 4> corners{
        CGPointMake(CGRectGetMinX(rect), CGRectGetMinY(rect)), CGPointMake(CGRectGetMaxX(rect), CGRectGetMinY(rect)),
        CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect)), CGPointMake(CGRectGetMaxX(rect), CGRectGetMaxY(rect))};
    CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& corner : corners) {
        const CGPoint p = view.convertPointToView(corner, nullptr);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

void UIPopoverPresentationController::setSourceRect(CGRect rect)
{
    // A non-finite rectangle is dropped and the previous one stays, so placement arithmetic only
    // ever sees finite numbers.
    if (!std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y) || !std::isfinite(rect.size.width) ||
        !std::isfinite(rect.size.height)) {
        NSLog("UIPopoverPresentationController: ignoring a source rectangle that is not finite");
        return;
    }
    // Standardized so a negative width or height turns positive with the origin moved, as the
    // min/max edge arithmetic in placePopover expects.
    m_sourceRect = CGRectStandardize(rect);
}

void UIPopoverPresentationController::setPermittedArrowDirections(UIPopoverArrowDirection directions)
{
    // Bits outside the four directions are dropped first, so Unknown (all bits set) becomes Any.
    directions &= UIPopoverArrowDirectionAny;
    if (directions == 0) {
        NSLog("UIPopoverPresentationController: no arrow direction permitted; any direction will do");
        directions = UIPopoverArrowDirectionAny;
    }
    m_permittedArrowDirections = directions;
}

void UIPopoverPresentationController::setBackgroundColor(const UIColorPtr& color)
{
    m_backgroundColor = color;
    if (m_content)
        m_content->setBackgroundColor(color ? color : UIColor::whiteColor());
    // The panel exists only while presented. It is redrawn with its current geometry and the new
    // colour; null draws as white.
    if (auto panel = std::dynamic_pointer_cast<PopoverPanelView>(m_panel))
        panel->update(panel->panelRect, panel->direction, panel->tip, color);
}

bool UIPopoverPresentationController::hasUsableSource(const UIWindow& window) const
{
    auto source = m_sourceView.lock();
    // Usable only while the weakly held source is alive and attached to this very window.
    return source && source->window().get() == &window;
}

UIPopoverPresentationController::Placement
UIPopoverPresentationController::placePopover(CGRect anchor, CGSize contentSize, CGRect area,
                                              UIPopoverArrowDirection permitted)
{
    // The same normalisation as the setter, because callers of this static function may pass any
    // bits.
    permitted &= UIPopoverArrowDirectionAny;
    if (permitted == 0)
        permitted = UIPopoverArrowDirectionAny;
    area = CGRectStandardize(area);
    // Negative content sizes count as zero.
    contentSize.width = std::max<CGFloat>(0, contentSize.width);
    contentSize.height = std::max<CGFloat>(0, contentSize.height);
    // A source partly off the area is pointed at where it meets the area.
    CGRect a = CGRectStandardize(anchor);
    // Each edge is clamped into the area: an anchor wholly left of the area collapses to a
    // zero-width line on the area's left edge.
    const CGFloat ax0 = std::clamp(CGRectGetMinX(a), CGRectGetMinX(area), CGRectGetMaxX(area));
    const CGFloat ax1 = std::clamp(CGRectGetMaxX(a), CGRectGetMinX(area), CGRectGetMaxX(area));
    const CGFloat ay0 = std::clamp(CGRectGetMinY(a), CGRectGetMinY(area), CGRectGetMaxY(area));
    const CGFloat ay1 = std::clamp(CGRectGetMaxY(a), CGRectGetMinY(area), CGRectGetMaxY(area));
    a = CGRectMake(ax0, ay0, ax1 - ax0, ay1 - ay0);

    // Room for the content beyond the arrow on each side. Up puts the panel below the anchor, down
    // above it, left to its right, right to its left. A value is negative when the anchor is too
    // close to that edge.
    auto room = [&](UIPopoverArrowDirection d) -> CGSize {
        switch (d) {
        case UIPopoverArrowDirectionUp:
            return {area.size.width, CGRectGetMaxY(area) - (CGRectGetMaxY(a) + kArrow)};
        case UIPopoverArrowDirectionDown:
            return {area.size.width, (CGRectGetMinY(a) - kArrow) - CGRectGetMinY(area)};
        case UIPopoverArrowDirectionLeft:
            return {CGRectGetMaxX(area) - (CGRectGetMaxX(a) + kArrow), area.size.height};
        default:
            return {(CGRectGetMinX(a) - kArrow) - CGRectGetMinX(area), area.size.height};
        }
    };
    const UIPopoverArrowDirection order[] = {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                             UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight};
    UIPopoverArrowDirection chosen = UIPopoverArrowDirectionUnknown;
    double bestArea = -1;
    // The first permitted direction that fits wins outright. Otherwise the largest shown area
    // wins, and the strict comparison gives ties to the earlier direction. bestArea starts at -1
    // so a permitted side is chosen even when it shows nothing. Example: area 0 to 1000 tall,
    // anchor bottom at 140, content 480 tall: up has 847 points of room and is taken at once.
    for (auto d : order) {
        if (!(permitted & d))
            continue;
        const CGSize r = room(d);
        if (r.width >= contentSize.width && r.height >= contentSize.height) {
            chosen = d;
            break;
        }
        // Nothing fits: the side that shows the most of the content.
        const double shown = std::max<CGFloat>(0, std::min(r.width, contentSize.width)) *
                             std::max<CGFloat>(0, std::min(r.height, contentSize.height));
        if (shown > bestArea) {
            bestArea = shown;
            chosen = d;
        }
    }
    const CGSize r = room(chosen);
    // The content is cut to the chosen side's room, never below zero.
    const CGFloat w = std::max<CGFloat>(0, std::min(contentSize.width, r.width));
    const CGFloat h = std::max<CGFloat>(0, std::min(contentSize.height, r.height));
    // The tip stays this far from the content's ends, 13 + 15 = 28 points, so the arrow's base
    // clears the rounded corners.
    const CGFloat inset = kRadius + kArrowBase / 2;

    Placement p;
    p.direction = chosen;
    if (chosen == UIPopoverArrowDirectionUp || chosen == UIPopoverArrowDirectionDown) {
        // Centred on the anchor, then kept inside the area.
        const CGFloat x = clampTo(CGRectGetMidX(a) - w / 2, CGRectGetMinX(area), CGRectGetMaxX(area) - w);
        const CGFloat y = chosen == UIPopoverArrowDirectionUp ? CGRectGetMaxY(a) + kArrow : CGRectGetMinY(a) - kArrow - h;
        p.contentFrame = CGRectMake(x, y, w, h);
        // The tip sits on the anchor's edge facing the panel, at its middle, pulled within the
        // insets. Example: anchor middle at x 20, content at x 10 and 320 wide: the tip goes to
        // 38.
        p.arrowTip = CGPointMake(clampTo(CGRectGetMidX(a), x + inset, x + w - inset),
                                 chosen == UIPopoverArrowDirectionUp ? CGRectGetMaxY(a) : CGRectGetMinY(a));
    } else {
        const CGFloat y = clampTo(CGRectGetMidY(a) - h / 2, CGRectGetMinY(area), CGRectGetMaxY(area) - h);
        const CGFloat x = chosen == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(a) + kArrow : CGRectGetMinX(a) - kArrow - w;
        p.contentFrame = CGRectMake(x, y, w, h);
        p.arrowTip = CGPointMake(chosen == UIPopoverArrowDirectionLeft ? CGRectGetMaxX(a) : CGRectGetMinX(a),
                                 clampTo(CGRectGetMidY(a), y + inset, y + h - inset));
    }
    return p;
}

UIPopoverPresentationController::Placement UIPopoverPresentationController::currentPlacement() const
{
    auto w = window();
    auto source = m_sourceView.lock();
    const CGSize container = containerSize();
    // Without a window or a live source, the popover is placed as if pointing at the container's
    // centre, with the default size, over the whole container.
    if (!w || !source)
        return placePopover(CGRectMake(container.width / 2, container.height / 2, 0, 0), kDefaultContentSize,
                            CGRectMake(0, 0, container.width, container.height), m_permittedArrowDirections);
    // CGRectNull means no rectangle was set, so the source's whole bounds are used.
    const CGRect sourceRect = CGRectIsNull(m_sourceRect) ? source->bounds() : m_sourceRect;
    const CGRect anchor = rectInWindow(*source, sourceRect);
    UIEdgeInsets safe = w->safeAreaInsets();
    // The safe area, shrunk by kScreenMargin on every side.
    const CGRect area = CGRectInset(UIEdgeInsetsInsetRect(CGRectMake(0, 0, container.width, container.height), safe),
                                    kScreenMargin, kScreenMargin);
    CGSize content = kDefaultContentSize;
    if (auto presented = presentedViewController()) {
        const CGSize preferred = presented->preferredContentSize();
        // A preferred size with only one positive side replaces just that side of the default.
        if (preferred.width > 0 && preferred.height > 0)
            content = preferred;
        else if (preferred.width > 0)
            content.width = preferred.width;
        else if (preferred.height > 0)
            content.height = preferred.height;
    }
    return placePopover(anchor, content, area, m_permittedArrowDirections);
}

CGRect UIPopoverPresentationController::frameOfPresentedViewInContainerView() const
{
    return currentPlacement().contentFrame;
}

bool UIPopoverPresentationController::containsContentPoint(CGPoint point) const
{
    if (!m_content)
        return false;
    // The arrow counts as part of the panel.
    const CGRect panel = CGRectInset(m_content->frame(), -kArrow, -kArrow);
    return CGRectContainsPoint(panel, point);
}

void UIPopoverPresentationController::presentationTransitionWillBegin()
{
    auto container = containerView();
    // The panel is added first so it sits under the content view, which clips the presented view
    // to the corner radius.
    auto panel = UIView::make<PopoverPanelView>(CGRectZero);
    container->addSubview(panel);
    auto content = UIView::make<UIView>(CGRectZero);
    content->setBackgroundColor(m_backgroundColor ? m_backgroundColor : UIColor::whiteColor());
    content->layer()->setCornerRadius(kRadius);
    content->setClipsToBounds(true);
    container->addSubview(content);
    m_panel = panel;
    m_content = content;
    if (auto view = presentedView()) {
        view->setTransform(CGAffineTransformIdentity);
        // Lets the presented view follow the content view's size.
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        content->addSubview(view);
    }
    // Places both views at once, before the first transition state is applied.
    containerViewWillLayoutSubviews();
}

void UIPopoverPresentationController::containerViewWillLayoutSubviews()
{
    // Nothing to lay out before presentationTransitionWillBegin or after
    // dismissalTransitionDidEnd.
    if (!m_content || !m_panel)
        return;
    const Placement p = currentPlacement();
    m_arrowDirection = p.direction;
    m_content->setFrame(p.contentFrame);
    if (auto view = presentedView())
        view->setFrame(m_content->bounds());
    // The panel view reaches 37 points beyond the content on every side, so the arrow and shadow
    // draw inside its bounds. The content rectangle and tip are passed in its own coordinates.
    const CGRect panelFrame = CGRectInset(p.contentFrame, -(kArrow + kShadowMargin), -(kArrow + kShadowMargin));
    m_panel->setFrame(panelFrame);
    const CGPoint origin = panelFrame.origin;
    // m_panel is only ever assigned a PopoverPanelView, in presentationTransitionWillBegin.
    std::static_pointer_cast<PopoverPanelView>(m_panel)->update(
        CGRectOffset(p.contentFrame, -origin.x, -origin.y), p.direction,
        CGPointMake(p.arrowTip.x - origin.x, p.arrowTip.y - origin.y), m_backgroundColor);
}

void UIPopoverPresentationController::applyTransitionState(bool shown)
{
    // A fade: both views go to alpha 1 or 0 in place of the base class's slide.
    const CGFloat alpha = shown ? 1 : 0;
    if (m_panel)
        m_panel->setAlpha(alpha);
    if (m_content)
        m_content->setAlpha(alpha);
    // During a dismissal the hidden state skips layout, so the fading panel stays where it was.
    if (!shown && isDismissing())
        return;
    containerViewWillLayoutSubviews();
}

void UIPopoverPresentationController::animateTransition(bool, const std::function<void()>& changes,
                                                        std::function<void()> done)
{
    // The same fade duration for presenting and dismissing; the animation's finished flag is
    // dropped.
    UIView::animateWithDuration(kFadeDuration, changes, [done = std::move(done)](bool) { done(); });
}

void UIPopoverPresentationController::containerTappedOutside()
{
    // The content hears nothing: it is simply dismissed.
    if (auto presented = presentedViewController())
        presented->dismissViewControllerAnimated(true);
}

void UIPopoverPresentationController::dismissalTransitionDidEnd()
{
    // With both views gone, layout does nothing and containsContentPoint is false until the next
    // presentation.
    m_panel.reset();
    m_content.reset();
    m_arrowDirection = UIPopoverArrowDirectionUnknown;
}
