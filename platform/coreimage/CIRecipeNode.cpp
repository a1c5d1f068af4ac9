/*
 * Turns working-space rectangles into whole-pixel rectangles and does their arithmetic with every
 * coordinate held within plus or minus 2^40. It also clears tiles and supplies the clipping layer
 * of evaluators. rowClipped and tileClipped write zeros for the part of a request outside the
 * extent and pass only the inside to the subclass's row or tile. The default tile walks rows
 * through row, and the default row writes zeros and reports failure.
 */
#include "coreimage/CIRecipeNode.h"

#include "coreimage/CIRenderScratch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// At 2^40, the sum or difference of two in-range coordinates stays far inside int64, so maxX() and
// widths cannot overflow.
constexpr int64_t kPixelLimit = int64_t(1) << 40;

int64_t clampToLimit(double v)
{
    // The negated comparisons send infinities and NaN to a limit instead of into the int64
    // conversion, which would be undefined for them.
    if (!(v > -double(kPixelLimit)))
        return -kPixelLimit;
    if (!(v < double(kPixelLimit)))
        return kPixelLimit;
    return int64_t(v);
}
} // namespace

const CIPixelRect& CIPixelRect::everywhere()
{
    // The rectangle spans [-2^40, 2^40) on both axes.
    static const CIPixelRect all{-kPixelLimit, -kPixelLimit, 2 * kPixelLimit, 2 * kPixelLimit};
    return all;
}

CIPixelRect CIPixelRect::covering(const CGRect& r, const CIPixelRect& bounds)
{
    if (CGRectIsNull(r) || CGRectIsEmpty(r))
        return {};
    CGRect s = CGRectStandardize(r);
    double x0 = s.origin.x, y0 = s.origin.y;
    double x1 = x0 + s.size.width, y1 = y0 + s.size.height;
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1))
        return {};
    CIPixelRect p;
    // Example: origin (0.5, 1.2) with size (2, 1) gives x from floor(0.5) = 0 to ceil(2.5) = 3, so
    // width 3, and y from 1 to ceil(2.2) = 3, so height 2.
    p.x = clampToLimit(std::floor(x0));
    p.y = clampToLimit(std::floor(y0));
    p.width = clampToLimit(std::ceil(x1)) - p.x;
    p.height = clampToLimit(std::ceil(y1)) - p.y;
    return p.intersection(bounds);
}

CIPixelRect CIPixelRect::intersection(const CIPixelRect& o) const
{
    int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that only touch or are disjoint give the all-zero empty rectangle.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

CIPixelRect CIPixelRect::unionWith(const CIPixelRect& o) const
{
    // Every empty result is the all-zero rectangle, whatever the empty operands held.
    if (isEmpty())
        return o.isEmpty() ? CIPixelRect{} : o;
    if (o.isEmpty())
        return *this;
    int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    int64_t x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

CIPixelRect CIPixelRect::outset(int64_t by) const
{
    if (isEmpty())
        return {};
    by = std::clamp<int64_t>(by, 0, kPixelLimit);
    int64_t x0 = std::max(x - by, -kPixelLimit), y0 = std::max(y - by, -kPixelLimit);
    int64_t x1 = std::min(maxX() + by, kPixelLimit), y1 = std::min(maxY() + by, kPixelLimit);
    return {x0, y0, x1 - x0, y1 - y0};
}

void CITile::clear() const
{
    if (rect.isEmpty())
        return;
    for (int64_t y = rect.y; y < rect.maxY(); ++y)
        std::memset(row(y), 0, size_t(rect.width) * 4 * sizeof(float));
}

void CITile::clearOutside(const CIPixelRect& inside) const
{
    CIPixelRect in = inside.intersection(rect);
    if (in.isEmpty()) {
        clear();
        return;
    }
    // The four strips are below and above `in` across the full width, then left and right of `in`
    // within its rows; a strip of zero size is skipped by clear()'s empty check.
    subTile({rect.x, rect.y, rect.width, in.y - rect.y}).clear();
    subTile({rect.x, in.maxY(), rect.width, rect.maxY() - in.maxY()}).clear();
    subTile({rect.x, in.y, in.x - rect.x, in.height}).clear();
    subTile({in.maxX(), in.y, rect.maxX() - in.maxX(), in.height}).clear();
}

bool CIEvaluator::rowClipped(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const
{
    // A request entirely outside the extent is all zeros and succeeds without calling row.
    if (y < m_extent.y || y >= m_extent.maxY() || x >= m_extent.maxX() || x + int64_t(count) <= m_extent.x) {
        std::memset(out, 0, count * 4 * sizeof(float));
        return true;
    }
    // Example: extent columns 10 to 20 and a request at x = 5 with count 10 give x0 = 10 and x1 =
    // 15. That zeroes 5 pixels at the front and none at the back, then asks row(10, y, 5) at out +
    // 20 floats.
    int64_t x0 = std::max(x, m_extent.x), x1 = std::min(x + int64_t(count), m_extent.maxX());
    std::memset(out, 0, size_t(x0 - x) * 4 * sizeof(float));
    std::memset(out + (x1 - x) * 4, 0, size_t(x + int64_t(count) - x1) * 4 * sizeof(float));
    return row(x0, y, size_t(x1 - x0), out + (x0 - x) * 4, thread);
}

bool CIEvaluator::tileClipped(const CITile& t, CIRenderThread& thread) const
{
    CIPixelRect inside = t.rect.intersection(m_extent);
    // The area outside the extent is cleared first, so the subclass's tile only ever sees a
    // subTile inside the extent.
    t.clearOutside(inside);
    if (inside.isEmpty())
        return true;
    return tile(t.subTile(inside), thread);
}

bool CIEvaluator::row(int64_t, int64_t, size_t count, float* out, CIRenderThread&) const
{
    // Only evaluators that stream are asked for rows; the others override tile().
    std::memset(out, 0, count * 4 * sizeof(float));
    // Returning false makes a render that asks a non-streaming evaluator for rows fail instead of
    // silently producing transparency.
    return false;
}

bool CIEvaluator::tile(const CITile& t, CIRenderThread& thread) const
{
    for (int64_t y = t.rect.y; y < t.rect.maxY(); ++y)
        if (!row(t.rect.x, y, size_t(t.rect.width), t.row(y), thread))
            return false;
    return true;
}

CIRecipeNode::CIRecipeNode(CGRect extent)
    : m_extent(extent)
    , m_pixelExtent(CIPixelRect::covering(extent, CIPixelRect::everywhere()))
{
}

const CIRecipeNodePtr& CIRecipeNode::input(size_t) const
{
    // The default returns a reference to a static null pointer, which CIRenderPlan::build reports
    // as a missing input.
    static const CIRecipeNodePtr none;
    return none;
}
