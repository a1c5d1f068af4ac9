#include "coreimage/CIRecipeNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Far beyond any image we could allocate, small enough that sums of two never overflow.
constexpr int64_t kPixelLimit = int64_t(1) << 40;

int64_t clampToLimit(double v)
{
    if (!(v > -double(kPixelLimit)))
        return -kPixelLimit;
    if (!(v < double(kPixelLimit)))
        return kPixelLimit;
    return int64_t(v);
}

const CIPixelRect kEverywhere{-kPixelLimit, -kPixelLimit, 2 * kPixelLimit, 2 * kPixelLimit};
} // namespace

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
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void CITile::clear() const
{
    if (rect.isEmpty())
        return;
    for (int64_t y = rect.y; y < rect.maxY(); ++y)
        std::fill_n(row(y), size_t(rect.width) * 4, 0.0f);
}

CIRecipeNode::CIRecipeNode(CGRect extent)
    : m_extent(extent)
    , m_pixelExtent(CIPixelRect::covering(extent, kEverywhere))
{
}

const CIRecipeNodePtr& CIRecipeNode::input(size_t) const
{
    static const CIRecipeNodePtr none;
    return none;
}
