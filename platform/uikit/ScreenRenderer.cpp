/*
 * Keeps a Cairo ARGB32 surface for the screen and, in Impl, two regions: dirty holds the pixels to
 * repaint at the next frame, and damage holds pixels repainted but not yet collected. renderFrame
 * first walks the tree with collectChanges, comparing each view's device box, transform and alpha
 * with its RenderState from the last frame. Both the old and new boxes of any view that changed
 * join dirty. When anything is dirty, the frame clips to that region, paints it black, draws the
 * tree through drawTree, and then moves dirty into damage. The invalidate methods add device-pixel
 * rectangles to dirty directly.
 */
#include "uikit/ScreenRenderer.h"

#include "foundation/NSLog.h"
#include "uikit/UIView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kMaxSide = 16384;
// Past this many separate rectangles the dirty area is painted as one box: clipping to many
// small rectangles costs more than the few extra pixels.
constexpr int kMaxDirtyRects = 24;

size_t pixelSide(CGFloat points, CGFloat scale)
{
    // A size that is not finite counts as 1 pixel; otherwise it is rounded and clamped to
    // 1..16384. 390 points at scale 3 become 1170 pixels.
    const double px = std::isfinite(points * scale) ? std::round(points * scale) : 1;
    return size_t(std::clamp(px, 1.0, kMaxSide));
}

bool isInvertible(const CGAffineTransform& t)
{
    // A determinant near zero means the transform flattens the view to a line or a point, so it
    // draws nothing.
    const double det = t.a * t.d - t.b * t.c;
    return std::isfinite(det) && std::fabs(det) > 1e-12;
}

bool isFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// The whole pixels a rectangle of view coordinates touches on screen.
CGRect deviceBox(CGRect bounds, const CGAffineTransform& ctm)
{
    // CGRectIntegral rounds outward, so any pixel the rectangle partly covers is included.
    return CGRectIntegral(CGRectApplyAffineTransform(bounds, ctm));
}

} // namespace

// Both regions are owned here and destroyed in the destructor; they are replaced, never shared.
struct ScreenRenderer::Impl {
    cairo_region_t* dirty = nullptr;
    cairo_region_t* damage = nullptr; // painted and not yet taken
};

// The pixel sizes read m_scale, which works because m_scale is declared before m_width and
// m_height.
ScreenRenderer::ScreenRenderer(CGSize points, CGFloat scale)
    : m_scale(std::isfinite(scale) && scale > 0 ? scale : 1), m_width(pixelSide(points.width, m_scale)),
      m_height(pixelSide(points.height, m_scale)), m_impl(std::make_unique<Impl>())
{
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(m_width), int(m_height));
    // Without a surface, m_surface stays null, and renderFrame and snapshot then paint or copy
    // nothing.
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
        NSLog("ScreenRenderer: cannot make a %zu x %zu screen surface", m_width, m_height);
        cairo_surface_destroy(m_surface);
        m_surface = nullptr;
    }
    m_impl->dirty = cairo_region_create();
    m_impl->damage = cairo_region_create();
    // Starting with the whole screen dirty makes the first frame paint every pixel.
    invalidateAll();
}

ScreenRenderer::~ScreenRenderer()
{
    cairo_region_destroy(m_impl->dirty);
    cairo_region_destroy(m_impl->damage);
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void ScreenRenderer::invalidateAll()
{
    invalidateDeviceRect(CGRectMake(0, 0, double(m_width), double(m_height)));
}

void ScreenRenderer::invalidateRect(CGRect points)
{
    // The rect (10.2, 0, 5, 5) at scale 2 becomes (20.4, 0, 10, 10), which rounds outward to (20,
    // 0, 11, 10).
    const CGRect px = CGRectApplyAffineTransform(points, CGAffineTransformMakeScale(m_scale, m_scale));
    invalidateDeviceRect(CGRectIntegral(px));
}

void ScreenRenderer::invalidateDeviceRect(CGRect pixels)
{
    const CGRect screen = CGRectMake(0, 0, double(m_width), double(m_height));
    if (!isFinite(pixels))
        pixels = screen; // cannot say where: everything
    // Only the part on the screen is kept, and a rectangle wholly off the screen adds nothing.
    const CGRect r = CGRectIntersection(CGRectIntegral(pixels), screen);
    if (CGRectIsNull(r) || CGRectIsEmpty(r))
        return;
    const cairo_rectangle_int_t rect{int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)};
    cairo_region_union_rectangle(m_impl->dirty, &rect);
}

bool ScreenRenderer::hasDirtyArea() const
{
    return !cairo_region_is_empty(m_impl->dirty);
}

// Compares what each view would paint now with what it painted in the last frame; what differs
// (where it was, and where it is) joins the dirty area.
void ScreenRenderer::collectChanges(UIView& view, const CGAffineTransform& ctm, CGFloat parentAlpha, CGRect clip,
                                    bool visible)
{
    // RenderState holds what this view painted in the last frame, and is updated below to match
    // this frame.
    UIView::RenderState& rs = view.m_render;
    const CGFloat ownAlpha = view.presentationAlpha();
    // A view is hidden if an ancestor is hidden, or if it is hidden, fully transparent, or
    // flattened by its transform.
    const bool shown = visible && !view.m_hidden && ownAlpha > 0 && isInvertible(ctm);
    const CGFloat alpha = parentAlpha * ownAlpha;
    CGRect box = CGRectNull;
    if (shown) {
        const CGRect whole = deviceBox(view.presentationBounds(), ctm);
        // A box that is not finite is replaced by the whole clip, and the result is always limited
        // to the clip.
        box = CGRectIntersection(isFinite(whole) ? whole : clip, clip);
        if (CGRectIsEmpty(box))
            box = CGRectNull;
    }
    const bool painted = !CGRectIsNull(box);
    // The old box is invalidated along with the new one, so pixels the view has left are painted
    // again, showing what lies underneath.
    if (rs.painted != painted ||
        (painted && (rs.needsRepaint || !(box == rs.box) || !(ctm == rs.ctm) || alpha != rs.alpha))) {
        if (rs.painted)
            invalidateDeviceRect(rs.box);
        if (painted)
            invalidateDeviceRect(box);
    }
    rs.painted = painted;
    rs.box = box;
    rs.ctm = ctm;
    rs.alpha = alpha;
    rs.needsRepaint = false;

    // A clipping view limits its children to its own box, and one that painted nothing hides all
    // of them.
    const bool clips = view.m_layer && view.clipsToBounds();
    const CGRect childClip = clips ? box : clip;
    const bool childrenShown = shown && !(clips && !painted);
    for (const auto& sub : view.m_subviews)
        collectChanges(*sub, CGAffineTransformConcat(sub->toSuperview(true), ctm), alpha, childClip, childrenShown);
}

bool ScreenRenderer::renderFrame(UIView& root)
{
    const CGRect b = root.presentationBounds();
    // The root's bounds origin is shifted to 0 and then scaled to pixels, so the root's
    // coordinates map onto the screen.
    const CGAffineTransform rootCtm = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-b.origin.x, -b.origin.y),
                                                              CGAffineTransformMakeScale(m_scale, m_scale));
    collectChanges(root, rootCtm, 1, CGRectMake(0, 0, double(m_width), double(m_height)), true);
    if (!hasDirtyArea() || !m_surface)
        return false;

    cairo_region_t* region = m_impl->dirty;
    // With 30 separate rectangles, for example, the frame repaints their single bounding box
    // instead.
    if (cairo_region_num_rectangles(region) > kMaxDirtyRects) {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(region, &extents);
        cairo_region_destroy(region);
        region = m_impl->dirty = cairo_region_create_rectangle(&extents);
    }

    cairo_t* cr = cairo_create(m_surface);
    uint64_t pixels = 0;
    const int count = cairo_region_num_rectangles(region);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        // pixels sums the area of the rectangles actually repainted, for lastFramePixels.
        pixels += uint64_t(r.width) * uint64_t(r.height);
    }
    cairo_clip(cr);
    // Behind every window the screen is black.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    UIView::DrawPass pass;
    pass.screen = true;
    pass.region = region;
    root.drawTree(cr, rootCtm, pass);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);

    // Damage builds up over frames until takeDamage collects it.
    cairo_region_union(m_impl->damage, region);
    // Nobody may take it (headless screens): keep it to a box once it fragments.
    if (cairo_region_num_rectangles(m_impl->damage) > kMaxDirtyRects) {
        cairo_rectangle_int_t extents;
        cairo_region_get_extents(m_impl->damage, &extents);
        cairo_region_destroy(m_impl->damage);
        m_impl->damage = cairo_region_create_rectangle(&extents);
    }
    cairo_region_destroy(m_impl->dirty);
    // A fresh empty region starts the next frame's dirty area.
    m_impl->dirty = cairo_region_create();
    ++m_frames;
    m_lastFramePixels = pixels;
    return true;
}

std::vector<CGRect> ScreenRenderer::takeDamage()
{
    std::vector<CGRect> rects;
    cairo_region_t* damage = m_impl->damage;
    const int count = cairo_region_num_rectangles(damage);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(damage, i, &r);
        // The rectangles are in screen pixels, not points.
        rects.push_back(CGRectMake(r.x, r.y, r.width, r.height));
    }
    // Replacing the region empties the record, so each damaged pixel is reported once.
    cairo_region_destroy(damage);
    m_impl->damage = cairo_region_create();
    return rects;
}

CGImageRef ScreenRenderer::snapshot() const
{
    if (!m_surface)
        return nullptr;
    auto pixels = CGPixelBuffer::createUninitialized(m_width, m_height);
    if (!pixels)
        return nullptr;
    // The surface is flushed so that pending Cairo drawing reaches memory before it is read
    // directly.
    cairo_surface_flush(m_surface);
    const unsigned char* src = cairo_image_surface_get_data(m_surface);
    const size_t stride = size_t(cairo_image_surface_get_stride(m_surface));
    // Rows are copied one at a time because Cairo's stride may be wider than m_width*4.
    for (size_t y = 0; y < m_height; ++y)
        std::memcpy(pixels->row(y), src + y * stride, m_width * 4);
    return CGImage::createWithPixels(std::move(pixels));
}
