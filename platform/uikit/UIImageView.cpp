/*
 * Places and draws a single image inside a view. imageRectForBounds works out the target rectangle
 * for the content mode, and drawRect and contentPixelsPerPoint both build on it, so placement is
 * decided in one place. The setters ask for a redraw only on a real change. setImage also tells an
 * enclosing stack view when the intrinsic size moves.
 */
#include "uikit/UIImageView.h"

#include "uikit/UIGraphics.h"
#include "uikit/UIStackView.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<UIImageView> UIImageView::initWithImage(const UIImagePtr& image)
{
    CGRect frame = CGRectZero;
    // A null image gives a zero-sized frame.
    if (image)
        frame.size = image->size();
    auto view = UIView::make<UIImageView>(frame);
    view->setImage(image);
    return view;
}

void UIImageView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    // Not opaque, so the parts of the bounds that fit or placement modes leave uncovered show what
    // lies behind.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void UIImageView::setImage(const UIImagePtr& image)
{
    if (image == m_image)
        return;
    // The size is compared before and after, so a stack view lays out again only when the
    // intrinsic size moves; swapping two 40×40 images costs no layout.
    const CGSize before = intrinsicContentSize();
    m_image = image;
    setNeedsDisplay();
    if (intrinsicContentSize() != before)
        UIStackView::arrangedContentDidChange(*this);
}

void UIImageView::setContentMode(UIViewContentMode mode)
{
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

CGRect UIImageView::imageRectForBounds(CGRect b) const
{
    if (!m_image)
        return CGRectNull;
    const CGSize s = m_image->size();
    // A zero, negative or NaN size fails these tests (NaN compares false), so such an image is
    // never placed or drawn.
    if (!(s.width > 0) || !(s.height > 0))
        return CGRectNull;
    CGSize size = s;
    switch (m_contentMode) {
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
        return b;
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        const CGFloat sx = b.size.width / s.width;
        const CGFloat sy = b.size.height / s.height;
        // Worked example: a 200×100 image in 100×100 bounds gives sx 0.5 and sy 1. Fit takes 0.5,
        // giving 100×50; fill takes 1, giving 200×100, which the clip in drawRect cuts at the
        // bounds.
        const CGFloat k = m_contentMode == UIViewContentModeScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        size = {s.width * k, s.height * k};
        break;
    }
    // Center and the edge and corner modes keep the image's own size and only position it.
    default:
        break;
    }
    // Horizontal and vertical placement: -1 start, 0 centre, 1 end.
    int h = 0, v = 0;
    switch (m_contentMode) {
    case UIViewContentModeTop: v = -1; break;
    case UIViewContentModeBottom: v = 1; break;
    case UIViewContentModeLeft: h = -1; break;
    case UIViewContentModeRight: h = 1; break;
    case UIViewContentModeTopLeft: h = -1; v = -1; break;
    case UIViewContentModeTopRight: h = 1; v = -1; break;
    case UIViewContentModeBottomLeft: h = -1; v = 1; break;
    case UIViewContentModeBottomRight: h = 1; v = 1; break;
    default: break;
    }
    // (h + 1) * 0.5 maps -1, 0 and 1 to 0, 0.5 and 1 of the spare space. The 100×50 fit above gets
    // y = 25, centred; for fill the spare space is negative, so the image overhangs both sides
    // evenly.
    const CGFloat x = b.origin.x + (b.size.width - size.width) * (h + 1) * 0.5;
    const CGFloat y = b.origin.y + (b.size.height - size.height) * (v + 1) * 0.5;
    return {{x, y}, size};
}

CGSize UIImageView::intrinsicContentSize() const
{
    if (!m_image)
        return {UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric};
    return m_image->size();
}

CGSize UIImageView::sizeThatFits(CGSize) const
{
    return m_image ? m_image->size() : bounds().size;
}

CGFloat UIImageView::contentPixelsPerPoint() const
{
    const CGRect target = imageRectForBounds(bounds());
    if (!m_image || !(target.size.width > 0 && target.size.height > 0))
        return std::numeric_limits<CGFloat>::infinity();
    // The picture's pixels as it stands upright.
    const CGSize pixels = CGSizeMake(m_image->size().width * m_image->scale(), m_image->size().height * m_image->scale());
    // Takes the larger ratio of image pixels to target points: a 400×200-pixel image fit into
    // 100×50 points gives 4. Infinity is returned when there is no image or the target is empty.
    return std::max(pixels.width / target.size.width, pixels.height / target.size.height);
}

void UIImageView::drawRect(CGRect)
{
    const CGRect target = imageRectForBounds(bounds());
    if (CGRectIsNull(target) || CGRectIsEmpty(target))
        return;
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGContextSaveGState(context);
    // The clip cuts aspect-fill and oversized placed images at the bounds; the save and restore
    // keep the clip and interpolation setting from leaking into the caller's context.
    CGContextClipToRect(context, bounds());
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    m_image->drawInRect(target);
    CGContextRestoreGState(context);
}
