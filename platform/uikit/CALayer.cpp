/*
 * Keeps a view's corner radius, border and clipping flag, and reports each real change to the
 * view. renderInContext draws the view's subtree through the cairo context behind a drawing
 * context, shifted so the bounds' origin lands at the context's present origin.
 */
#include "uikit/CALayer.h"

#include "uikit/UIView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {
// Maps NaN and infinities to 0 as well as negatives: -3 and INFINITY give 0, while 2.5 stays 2.5.
CGFloat nonNegative(CGFloat v)
{
    return std::isfinite(v) ? std::max<CGFloat>(0, v) : 0;
}
} // namespace

void CALayer::changed() const
{
    if (m_view)
        m_view->lookChanged();
}

void CALayer::setCornerRadius(CGFloat radius)
{
    radius = nonNegative(radius);
    // Compared after clamping, so setting -1 on a zero radius sends no change.
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    changed();
}

void CALayer::setBorderWidth(CGFloat width)
{
    width = nonNegative(width);
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    changed();
}

void CALayer::setBorderColor(const CGColorRef& color)
{
    m_borderColor = color;
    changed();
}

void CALayer::setBorderColor(const UIColorPtr& color)
{
    setBorderColor(color ? CGColorCreateSRGB(color->red(), color->green(), color->blue(), color->alpha()) : nullptr);
}

void CALayer::setMasksToBounds(bool masks)
{
    if (masks == m_masksToBounds)
        return;
    m_masksToBounds = masks;
    changed();
}

void CALayer::renderInContext(const CGContextRef& context) const
{
    if (!m_view || !context)
        return;
    cairo_t* cr = CGContextGetCairo(context);
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const CGAffineTransform base = CGAffineTransformMake(m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    const CGRect bounds = m_view->bounds();
    // Translating by minus the bounds' origin before the context's own matrix means bounds at (0,
    // 100) draw their point (0, 100) at the context's origin.
    const CGAffineTransform ctm =
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(-bounds.origin.x, -bounds.origin.y), base);
    UIView::DrawPass pass;
    pass.context = context;
    // Saved and restored so clips and matrix changes made by the tree stay out of the caller's
    // context.
    cairo_save(cr);
    m_view->drawTree(cr, ctm, pass);
    cairo_restore(cr);
}
