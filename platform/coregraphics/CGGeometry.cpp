/*
 * Rectangle and point geometry, in which a null rectangle is marked by an origin x of positive
 * infinity, and each rectangle function here except CGRectGetWidth and CGRectGetHeight checks for
 * null first, directly or through CGRectStandardize. Edge readings go through CGRectStandardize,
 * so a rectangle with negative width or height acts as the same area with positive size, and
 * results are built from those standardized edges.
 */
#include "coregraphics/CGGeometry.h"

#include <algorithm>
#include <limits>

// Only origin.x is tested by CGRectIsNull, so the rest of this value is never read as a null test.
const CGRect CGRectNull{{std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};
// The origin is half of max below zero, so origin plus size comes to max/2, and the maximum edges
// stay finite instead of overflowing.
const CGRect CGRectInfinite{{-std::numeric_limits<CGFloat>::max() / 2, -std::numeric_limits<CGFloat>::max() / 2},
                            {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()}};

// Negative infinity in origin.x does not count as null; only the positive infinity of CGRectNull
// does.
bool CGRectIsNull(const CGRect& r) { return std::isinf(r.origin.x) && r.origin.x > 0; }
// A negative width or height is not empty here; only zero or null is.
bool CGRectIsEmpty(const CGRect& r) { return CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
// Exact field comparison, not standardized, so only CGRectInfinite itself matches.
bool CGRectIsInfinite(const CGRect& r) { return r == CGRectInfinite; }

CGRect CGRectStandardize(const CGRect& r)
{
    if (CGRectIsNull(r))
        return r;
    CGRect s = r;
    // Example: origin x 10 with width -4 becomes x 6 with width 4, the same span from 6 to 10.
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
    }
    return s;
}

CGFloat CGRectGetMinX(const CGRect& r) { return CGRectStandardize(r).origin.x; }
CGFloat CGRectGetMinY(const CGRect& r) { return CGRectStandardize(r).origin.y; }
CGFloat CGRectGetMaxX(const CGRect& r) { auto s = CGRectStandardize(r); return s.origin.x + s.size.width; }
CGFloat CGRectGetMaxY(const CGRect& r) { auto s = CGRectStandardize(r); return s.origin.y + s.size.height; }
CGFloat CGRectGetMidX(const CGRect& r) { auto s = CGRectStandardize(r); return s.origin.x + s.size.width * 0.5; }
CGFloat CGRectGetMidY(const CGRect& r) { auto s = CGRectStandardize(r); return s.origin.y + s.size.height * 0.5; }
CGFloat CGRectGetWidth(const CGRect& r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(const CGRect& r) { return std::fabs(r.size.height); }

bool CGRectEqualToRect(const CGRect& a, const CGRect& b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectIsNull(a) && CGRectIsNull(b);
    return CGRectStandardize(a) == CGRectStandardize(b);
}
bool CGPointEqualToPoint(const CGPoint& a, const CGPoint& b) { return a == b; }
bool CGSizeEqualToSize(const CGSize& a, const CGSize& b) { return a == b; }

// Containment is half-open: for the rectangle 0,0,10,10 the point (0,0) is inside but (10,5) is
// not.
bool CGRectContainsPoint(const CGRect& r, const CGPoint& p)
{
    if (CGRectIsNull(r))
        return false;
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) && p.y < CGRectGetMaxY(r);
}

bool CGRectContainsRect(const CGRect& outer, const CGRect& inner)
{
    if (CGRectIsNull(outer) || CGRectIsNull(inner))
        return false;
    return CGRectGetMinX(inner) >= CGRectGetMinX(outer) && CGRectGetMaxX(inner) <= CGRectGetMaxX(outer)
        && CGRectGetMinY(inner) >= CGRectGetMinY(outer) && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer);
}

CGRect CGRectIntersection(const CGRect& a, const CGRect& b)
{
    if (CGRectIsNull(a) || CGRectIsNull(b))
        return CGRectNull;
    CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    // Rectangles that only touch give x1 equal to x0, a zero-size result rather than null, and
    // CGRectIntersectsRect still reports false because that result is empty.
    if (x1 < x0 || y1 < y0)
        return CGRectNull;
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) { return !CGRectIsEmpty(CGRectIntersection(a, b)); }

CGRect CGRectUnion(const CGRect& a, const CGRect& b)
{
    // With both arguments null, this returns a null, since standardizing a null returns it
    // unchanged.
    if (CGRectIsNull(a))
        return CGRectStandardize(b);
    if (CGRectIsNull(b))
        return CGRectStandardize(a);
    CGFloat x0 = std::min(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::min(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::max(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::max(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(r))
        return r;
    CGRect s = CGRectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    return s;
}

CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy)
{
    if (CGRectIsNull(r))
        return r;
    CGRect s = CGRectStandardize(r);
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // Example: a width of 4 inset by dx 3 leaves -2, so the result is null rather than a flipped
    // rectangle.
    if (s.size.width < 0 || s.size.height < 0)
        return CGRectNull;
    return s;
}

CGRect CGRectIntegral(const CGRect& r)
{
    if (CGRectIsNull(r))
        return r;
    CGRect s = CGRectStandardize(r);
    // Minimum edges round down and maximum edges round up: x 0.5 with width 1.2 spans 0.5 to 1.7
    // and becomes x 0, width 2.
    CGFloat x0 = std::floor(s.origin.x), y0 = std::floor(s.origin.y);
    CGFloat x1 = std::ceil(s.origin.x + s.size.width), y1 = std::ceil(s.origin.y + s.size.height);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
