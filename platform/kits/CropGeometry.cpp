/*
 * Keeps the state of an interactive crop: an image of m_imageSize drawn at scale m_zoom with its
 * top-left at m_origin inside the view area m_area, and a crop box m_box in view coordinates.
 * cropRect turns the box into image coordinates, and placeCrop goes the other way, centring a crop
 * in the area at the largest zoom that fits. Edits change one side and then restore the other:
 * dragging moves the box within the area and picture, while panning and zooming move the picture
 * and keepPictureUnderBox then keeps it covering the box. A zeroed image size makes most edits do
 * nothing.
 */
#include "kits/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

CGFloat clampTo(CGFloat value, CGFloat low, CGFloat high) { return std::min(std::max(value, low), high); }

// Rejects zero, negatives, NaN and infinities in one test.
bool positive(CGFloat v) { return std::isfinite(v) && v > 0; }

CGFloat lerp(CGFloat a, CGFloat b, CGFloat t) { return a + (b - a) * t; }

CGRect lerp(const CGRect& a, const CGRect& b, CGFloat t)
{
    return CGRectMake(lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t), lerp(a.size.width, b.size.width, t),
                      lerp(a.size.height, b.size.height, t));
}

} // namespace

CropGeometry::CropGeometry(CGSize imageSize, CGRect area) : m_imageSize(imageSize), m_area(area)
{
    // An unusable size is zeroed and placement skipped, so the later edits that test the size
    // return early.
    if (!positive(imageSize.width) || !positive(imageSize.height)) {
        m_imageSize = CGSizeZero;
        return;
    }
    // Starts with the whole image as the crop.
    placeCrop(CGRectMake(0, 0, imageSize.width, imageSize.height));
}

CGRect CropGeometry::imageFrame() const
{
    return CGRectMake(m_origin.x, m_origin.y, m_imageSize.width * m_zoom, m_imageSize.height * m_zoom);
}

CGRect CropGeometry::cropRect() const
{
    // A zero zoom gives an empty rect rather than a division by zero.
    if (!positive(m_zoom))
        return CGRectZero;
    return CGRectMake((m_box.origin.x - m_origin.x) / m_zoom, (m_box.origin.y - m_origin.y) / m_zoom,
                      m_box.size.width / m_zoom, m_box.size.height / m_zoom);
}

CGRect CropGeometry::pixelCropRect(bool square) const
{
    // Only whole pixels count: an image 100.7 wide has 100 columns.
    const CGFloat W = std::floor(m_imageSize.width), H = std::floor(m_imageSize.height);
    if (W < 1 || H < 1)
        return CGRectZero;
    const CGRect c = cropRect();
    if (square) {
        // The side is the rounded mean of width and height, at most the smaller image side: a
        // 300×200 crop gives 250, then x and y centre it and clamp it inside.
        const CGFloat side = clampTo(std::round((c.size.width + c.size.height) / 2), 1, std::min(W, H));
        const CGFloat x = clampTo(std::round(CGRectGetMidX(c) - side / 2), 0, W - side);
        const CGFloat y = clampTo(std::round(CGRectGetMidY(c) - side / 2), 0, H - side);
        return CGRectMake(x, y, side, side);
    }
    // Each edge to the nearest pixel boundary, keeping at least one pixel.
    auto span = [](CGFloat from, CGFloat to, CGFloat limit, CGFloat& start, CGFloat& length) {
        CGFloat a = clampTo(std::round(from), 0, limit), b = clampTo(std::round(to), 0, limit);
        // When both edges round together, e.g. 10.2 and 10.4 to 10, the span becomes 10 to 11; at
        // the far edge it becomes limit-1 to limit.
        if (b - a < 1) {
            b = std::min(limit, a + 1);
            a = b - 1;
        }
        start = a;
        length = b - a;
    };
    CGRect r;
    span(CGRectGetMinX(c), CGRectGetMaxX(c), W, r.origin.x, r.size.width);
    span(CGRectGetMinY(c), CGRectGetMaxY(c), H, r.origin.y, r.size.height);
    return r;
}

void CropGeometry::setAspectRatio(CGFloat ratio)
{
    if (!positive(ratio)) {
        m_aspectRatio = 0;
        return;
    }
    m_aspectRatio = ratio;
    const CGFloat W = m_imageSize.width, H = m_imageSize.height;
    if (!positive(W) || !positive(H))
        return;
    const CGRect crop = cropRect();
    // The largest rectangle of this ratio inside the image: a 4000×3000 image with ratio 1 gives h
    // = 4000 > 3000, so 3000×3000, centred on the old crop and clamped inside.
    CGFloat w = W, h = W / ratio;
    if (h > H) {
        h = H;
        w = H * ratio;
    }
    const CGFloat x = clampTo(CGRectGetMidX(crop) - w / 2, 0, W - w);
    const CGFloat y = clampTo(CGRectGetMidY(crop) - h / 2, 0, H - h);
    placeCrop(CGRectMake(x, y, w, h));
}

void CropGeometry::setArea(CGRect area)
{
    // Taken before the area changes, so the same image region is refitted into the new area.
    const CGRect crop = cropRect();
    m_area = area;
    if (positive(m_imageSize.width) && positive(m_imageSize.height))
        placeCrop(crop);
}

unsigned CropGeometry::edgesAtPoint(CGPoint p) const
{
    const CGFloat g = kEdgeGrabDistance;
    // Points beyond the box grown by the grab distance hit nothing; per axis the nearer of the two
    // opposite edges wins, so at most one edge per axis is returned.
    if (!CGRectContainsPoint(CGRectInset(m_box, -g, -g), p))
        return CropEdgeNone;
    unsigned edges = CropEdgeNone;
    const CGFloat left = std::fabs(p.x - CGRectGetMinX(m_box)), right = std::fabs(p.x - CGRectGetMaxX(m_box));
    if (left <= g || right <= g)
        edges |= left <= right ? CropEdgeLeft : CropEdgeRight;
    const CGFloat top = std::fabs(p.y - CGRectGetMinY(m_box)), bottom = std::fabs(p.y - CGRectGetMaxY(m_box));
    if (top <= g || bottom <= g)
        edges |= top <= bottom ? CropEdgeTop : CropEdgeBottom;
    return edges;
}

void CropGeometry::dragEdges(unsigned edges, CGRect start, CGPoint t)
{
    // The new box is built from start and t alone; the current box is not read.
    if (edges == CropEdgeNone || !std::isfinite(t.x) || !std::isfinite(t.y))
        return;
    const CGRect L = limits();
    if (CGRectIsNull(L))
        return;
    // Shrinks below kMinimumBoxSide when the picture or area is smaller, so the minimum can still
    // fit.
    const CGSize minimum = minimumBoxSize();

    if (m_aspectRatio <= 0) {
        CGFloat x0 = CGRectGetMinX(start), x1 = CGRectGetMaxX(start);
        CGFloat y0 = CGRectGetMinY(start), y1 = CGRectGetMaxY(start);
        // Left wins over right and top over bottom; a moved edge stays inside the limits and at
        // least the minimum from the opposite edge.
        if (edges & CropEdgeLeft)
            x0 = clampTo(x0 + t.x, CGRectGetMinX(L), std::max(CGRectGetMinX(L), x1 - minimum.width));
        else if (edges & CropEdgeRight)
            x1 = clampTo(x1 + t.x, std::min(CGRectGetMaxX(L), x0 + minimum.width), CGRectGetMaxX(L));
        if (edges & CropEdgeTop)
            y0 = clampTo(y0 + t.y, CGRectGetMinY(L), std::max(CGRectGetMinY(L), y1 - minimum.height));
        else if (edges & CropEdgeBottom)
            y1 = clampTo(y1 + t.y, std::min(CGRectGetMaxY(L), y0 + minimum.height), CGRectGetMaxY(L));
        m_box = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        return;
    }

    // A locked ratio: the box grows away from a fixed corner or edge; a side that no dragged edge
    // controls stays centred where it was.
    const CGFloat r = m_aspectRatio;
    const int dirX = (edges & CropEdgeLeft) ? -1 : (edges & CropEdgeRight) ? 1 : 0;
    const int dirY = (edges & CropEdgeTop) ? -1 : (edges & CropEdgeBottom) ? 1 : 0;
    const CGFloat anchorX = dirX > 0 ? CGRectGetMinX(start) : dirX < 0 ? CGRectGetMaxX(start) : CGRectGetMidX(start);
    const CGFloat anchorY = dirY > 0 ? CGRectGetMinY(start) : dirY < 0 ? CGRectGetMaxY(start) : CGRectGetMidY(start);
    const CGFloat widthFromX = start.size.width + dirX * t.x;
    const CGFloat heightFromY = start.size.height + dirY * t.y;
    // A corner averages the widths implied by each axis: ratio 2, start 200×100, bottom-right t =
    // (20, 30) gives 220 and 130×2 = 260, so w = 240 and h = 120.
    CGFloat w = dirX != 0 && dirY != 0 ? (widthFromX + heightFromY * r) / 2 : dirX != 0 ? widthFromX : heightFromY * r;
    auto room = [](int dir, CGFloat anchor, CGFloat low, CGFloat high) {
        // Room on the growing side, or twice the nearer side when the axis stays centred.
        return dir > 0 ? high - anchor : dir < 0 ? anchor - low : 2 * std::min(anchor - low, high - anchor);
    };
    const CGFloat maxW = std::min(room(dirX, anchorX, CGRectGetMinX(L), CGRectGetMaxX(L)),
                                  room(dirY, anchorY, CGRectGetMinY(L), CGRectGetMaxY(L)) * r);
    const CGFloat minW = std::max(minimum.width, minimum.height * r);
    w = std::min(std::max(w, minW), maxW);
    // A width that is not positive or not a number leaves the box unchanged.
    if (!positive(w))
        return;
    const CGFloat h = w / r;
    const CGFloat x = dirX > 0 ? anchorX : dirX < 0 ? anchorX - w : anchorX - w / 2;
    const CGFloat y = dirY > 0 ? anchorY : dirY < 0 ? anchorY - h : anchorY - h / 2;
    m_box = CGRectMake(x, y, w, h);
}

void CropGeometry::pan(CGPoint delta)
{
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
        return;
    m_origin.x += delta.x;
    m_origin.y += delta.y;
    keepPictureUnderBox();
}

void CropGeometry::zoomBy(CGFloat factor, CGPoint anchor)
{
    if (!positive(factor) || !positive(m_zoom) || !std::isfinite(anchor.x) || !std::isfinite(anchor.y)
        || !positive(m_imageSize.width) || !positive(m_imageSize.height))
        return;
    // Zoom never drops below the level at which the picture still covers the box, even if
    // maximumZoom is lower.
    const CGFloat lowest = minimumZoomForBox(m_box);
    const CGFloat zoom = clampTo(m_zoom * factor, lowest, std::max(lowest, maximumZoom()));
    const CGFloat k = zoom / m_zoom;
    // Scales the origin about the anchor so the picture point under it stays put, before the
    // covering clamp.
    m_origin.x = anchor.x + (m_origin.x - anchor.x) * k;
    m_origin.y = anchor.y + (m_origin.y - anchor.y) * k;
    m_zoom = zoom;
    keepPictureUnderBox();
}

CropGeometry CropGeometry::fitted() const
{
    CropGeometry fit = *this;
    if (positive(m_imageSize.width) && positive(m_imageSize.height))
        fit.placeCrop(cropRect());
    return fit;
}

void CropGeometry::rotateCounterclockwise()
{
    if (!positive(m_imageSize.width) || !positive(m_imageSize.height))
        return;
    const CGRect c = cropRect();
    // A point (x, y) of the picture lands at (y, W - x) on the picture turned counter-clockwise.
    const CGRect turned = CGRectMake(c.origin.y, m_imageSize.width - c.origin.x - c.size.width, c.size.height, c.size.width);
    m_imageSize = CGSizeMake(m_imageSize.height, m_imageSize.width);
    if (m_aspectRatio > 0)
        m_aspectRatio = 1 / m_aspectRatio;
    placeCrop(turned);
}

CropGeometry CropGeometry::interpolate(const CropGeometry& from, const CropGeometry& to, CGFloat t)
{
    // A t of 1 or more, a NaN t, or differing image sizes give `to`.
    if (!(t < 1) || from.m_imageSize != to.m_imageSize)
        return to;
    if (!(t > 0))
        return from;
    CropGeometry g = to;
    g.m_box = lerp(from.m_box, to.m_box, t);
    // The crop is interpolated in image coordinates apart from the box, and zoom and origin are
    // derived from both so the two agree at every step.
    const CGRect crop = lerp(from.cropRect(), to.cropRect(), t);
    if (!positive(crop.size.width))
        return to;
    g.m_zoom = g.m_box.size.width / crop.size.width;
    g.m_origin = CGPointMake(g.m_box.origin.x - crop.origin.x * g.m_zoom, g.m_box.origin.y - crop.origin.y * g.m_zoom);
    return g;
}

CGFloat CropGeometry::maximumZoom() const
{
    if (!positive(m_imageSize.width) || !positive(m_imageSize.height))
        return 1;
    const CGFloat fit = std::min(m_area.size.width / m_imageSize.width, m_area.size.height / m_imageSize.height);
    // kMaximumZoomFactor times the zoom that fits the whole image in the area; 1 when the area is
    // empty.
    return positive(fit) ? fit * kMaximumZoomFactor : 1;
}

CGFloat CropGeometry::minimumZoomForBox(CGRect box) const
{
    // A box 400 wide over a 1000-wide image needs a zoom of at least 0.4.
    return std::max(box.size.width / m_imageSize.width, box.size.height / m_imageSize.height);
}

CGSize CropGeometry::minimumBoxSize() const
{
    const CGRect picture = imageFrame();
    return CGSizeMake(std::min({kMinimumBoxSide, picture.size.width, m_area.size.width}),
                      std::min({kMinimumBoxSide, picture.size.height, m_area.size.height}));
}

CGRect CropGeometry::limits() const { return CGRectIntersection(m_area, imageFrame()); }

void CropGeometry::placeCrop(CGRect crop)
{
    if (!positive(crop.size.width) || !positive(crop.size.height) || !positive(m_area.size.width)
        || !positive(m_area.size.height))
        return;
    // The largest zoom fitting the crop in the area, capped by maximumZoom, so a tiny crop may
    // show smaller than the area.
    const CGFloat zoom = std::min({m_area.size.width / crop.size.width, m_area.size.height / crop.size.height, maximumZoom()});
    const CGFloat w = crop.size.width * zoom, h = crop.size.height * zoom;
    m_box = CGRectMake(CGRectGetMidX(m_area) - w / 2, CGRectGetMidY(m_area) - h / 2, w, h);
    m_zoom = zoom;
    m_origin = CGPointMake(m_box.origin.x - crop.origin.x * zoom, m_box.origin.y - crop.origin.y * zoom);
}

void CropGeometry::keepPictureUnderBox()
{
    auto keep = [](CGFloat& origin, CGFloat extent, CGFloat boxMin, CGFloat boxMax) {
        const CGFloat low = boxMax - extent, high = boxMin;
        // When the picture is narrower than the box it cannot cover it, so it is centred on the
        // box instead.
        origin = low <= high ? clampTo(origin, low, high) : (low + high) / 2;
    };
    keep(m_origin.x, m_imageSize.width * m_zoom, CGRectGetMinX(m_box), CGRectGetMaxX(m_box));
    keep(m_origin.y, m_imageSize.height * m_zoom, CGRectGetMinY(m_box), CGRectGetMaxY(m_box));
}
