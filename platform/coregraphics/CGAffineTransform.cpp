/*
 * Builds, combines, inverts and applies affine transforms in the platform's row-vector convention,
 * where a point maps as x' = a*x + c*y + tx and y' = b*x + d*y + ty. The Make functions each build
 * a single step. Translate, Scale and Rotate put their new step in front of an existing transform
 * through Concat, so the new step acts on points first. A rectangle maps through its four corners
 * and comes back as their axis-aligned bounding box.
 */
#include "coregraphics/CGAffineTransform.h"

#include <algorithm>
#include <cmath>

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty)
{
    return {a, b, c, d, tx, ty};
}

CGAffineTransform CGAffineTransformMakeTranslation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
CGAffineTransform CGAffineTransformMakeScale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    CGFloat s = std::sin(angle), c = std::cos(angle);
    // Example: for angle pi/2, s = 1 and c ≈ 0, so (1,0) maps to (c, s) ≈ (0,1) and the x axis
    // turns onto the y axis.
    return {c, s, -s, c, 0, 0};
}

CGAffineTransform CGAffineTransformConcat(const CGAffineTransform& t1, const CGAffineTransform& t2)
{
    // This is the row-vector product t1 × t2, so a point goes through t1 and then through t2.
    // Example: t1 = translate(5,0) and t2 = scale(2,2) give tx = 5*2 + 0 + 0 = 10, so (0,0) lands
    // at (10,0).
    return {t1.a * t2.a + t1.b * t2.c,
            t1.a * t2.b + t1.b * t2.d,
            t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d,
            t1.tx * t2.a + t1.ty * t2.c + t2.tx,
            t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

CGAffineTransform CGAffineTransformTranslate(const CGAffineTransform& t, CGFloat tx, CGFloat ty)
{
    // The new translation is passed as t1, so it acts before any step already in t.
    return CGAffineTransformConcat(CGAffineTransformMakeTranslation(tx, ty), t);
}

CGAffineTransform CGAffineTransformScale(const CGAffineTransform& t, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), t);
}

CGAffineTransform CGAffineTransformRotate(const CGAffineTransform& t, CGFloat angle)
{
    return CGAffineTransformConcat(CGAffineTransformMakeRotation(angle), t);
}

CGAffineTransform CGAffineTransformInvert(const CGAffineTransform& t)
{
    CGFloat det = t.a * t.d - t.b * t.c;
    // A zero or non-finite determinant means there is no usable inverse, and t comes back
    // unchanged.
    if (det == 0 || !std::isfinite(det))
        return t;
    CGFloat ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
    // The new offset is the old one sent through the inverse linear part and negated. Example: for
    // translate(3,4), ia = id = 1 and ib = ic = 0, which gives (-3,-4).
    return {ia, ib, ic, id, -(t.tx * ia + t.ty * ic), -(t.tx * ib + t.ty * id)};
}

bool CGAffineTransformIsIdentity(const CGAffineTransform& t) { return t == CGAffineTransformIdentity; }
bool CGAffineTransformEqualToTransform(const CGAffineTransform& a, const CGAffineTransform& b) { return a == b; }

CGPoint CGPointApplyAffineTransform(const CGPoint& p, const CGAffineTransform& t)
{
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGSize CGSizeApplyAffineTransform(const CGSize& s, const CGAffineTransform& t)
{
    // A size is treated as a vector, so tx and ty are not added.
    return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

CGRect CGRectApplyAffineTransform(const CGRect& r, const CGAffineTransform& t)
{
    // A null rectangle passes through unchanged. Standardizing first turns negative widths and
    // heights positive, so the four corners below are the real ones.
    if (CGRectIsNull(r))
        return r;
    CGRect s = CGRectStandardize(r);
    CGPoint p[4] = {
        CGPointApplyAffineTransform({s.origin.x, s.origin.y}, t),
        CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y}, t),
        CGPointApplyAffineTransform({s.origin.x, s.origin.y + s.size.height}, t),
        CGPointApplyAffineTransform({s.origin.x + s.size.width, s.origin.y + s.size.height}, t),
    };
    // The minimum and maximum over all four corners give the box. Example: rotating (0,0,2,1) by
    // pi/2 sends the corners to x in [-1,0] and y in [0,2], so the result is (-1,0,1,2).
    CGFloat x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
