/*
 * Checks the geometry helpers against traced numbers. It covers the order in which composed affine
 * steps act on a point, inversion and its singular case, and the bounding box of a rotated
 * rectangle. It also covers rectangle intersection, union, rounding and containment, and cropping
 * a pixel buffer into a sub-image.
 */
#include "coregraphics/CGAffineTransform.h"
#include "coregraphics/CGImage.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Both coordinates must agree within 1e-9, which absorbs the rounding in sines and cosines of pi /
// 2.
void expectPointNear(CGPoint p, CGFloat x, CGFloat y)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

} // namespace

TEST(CGAffineTransform, LaterStepsApplyFirst)
{
    // Translate then rotate: the rotation acts on the point first, the translation after it.
    CGAffineTransform t = CGAffineTransformRotate(CGAffineTransformMakeTranslation(10, 0), std::numbers::pi / 2);
    // (1, 0) rotated by pi / 2 becomes (0, 1), and the translation by 10 then gives (10, 1).
    expectPointNear(CGPointApplyAffineTransform({1, 0}, t), 10, 1);

    CGAffineTransform s = CGAffineTransformScale(CGAffineTransformMakeTranslation(5, 5), 2, 3);
    // (1, 1) scaled by (2, 3) becomes (2, 3), and translating by (5, 5) then gives (7, 8).
    expectPointNear(CGPointApplyAffineTransform({1, 1}, s), 7, 8);
}

TEST(CGAffineTransform, ConcatAppliesFirstArgumentFirst)
{
    auto t = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeTranslation(1, 0));
    // (1, 1) scaled by 2 becomes (2, 2), and the translation by (1, 0) then gives (3, 2).
    expectPointNear(CGPointApplyAffineTransform({1, 1}, t), 3, 2);
}

TEST(CGAffineTransform, InvertRoundTrips)
{
    auto t = CGAffineTransformRotate(CGAffineTransformMakeScale(2, -3), 0.7);
    // Setting tx and ty directly adds a translation that acts after the scale and rotation.
    t.tx = 4;
    t.ty = -2;
    auto p = CGPointApplyAffineTransform(CGPointApplyAffineTransform({3, 5}, t), CGAffineTransformInvert(t));
    expectPointNear(p, 3, 5);
    // A singular transform is returned as it is.
    auto singular = CGAffineTransformMakeScale(0, 1);
    EXPECT_EQ(CGAffineTransformInvert(singular), singular);
}

TEST(CGRect, BoundingBoxOfRotatedRect)
{
    // A 300 x 200 box turned by 45 degrees spans (300 + 200) * cos 45 = 500 / sqrt 2, about
    // 353.553, on both axes.
    auto r = CGRectApplyAffineTransform(CGRectMake(0, 0, 300, 200), CGAffineTransformMakeRotation(std::numbers::pi / 4));
    EXPECT_NEAR(r.size.width, 353.553, 1e-3);
    EXPECT_NEAR(r.size.height, 353.553, 1e-3);
}

TEST(CGRect, IntersectionUnionIntegral)
{
    EXPECT_EQ(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), CGRectMake(5, 5, 5, 5));
    // Disjoint rectangles give the null rectangle, not a zero-sized one.
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 1, 1), CGRectMake(3, 3, 1, 1))));
    EXPECT_EQ(CGRectUnion(CGRectNull, CGRectMake(1, 2, 3, 4)), CGRectMake(1, 2, 3, 4));
    // x 0.5..2.6 widens to 0..3 and y 1.2..1.5 widens to 1..2, so the result is (0, 1, 3, 1).
    EXPECT_EQ(CGRectIntegral(CGRectMake(0.5, 1.2, 2.1, 0.3)), CGRectMake(0, 1, 3, 1));
    // Negative sizes are flipped: x runs 6..10 and y runs 4..10.
    EXPECT_EQ(CGRectStandardize(CGRectMake(10, 10, -4, -6)), CGRectMake(6, 4, 4, 6));
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 2, 2), {1.9, 0}));
    // The maximum edge is excluded, so x = 2 lies outside a width of 2.
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 2, 2), {2, 0}));
}

TEST(CGImage, SubImageIsIntersectedAndRoundedOutward)
{
    auto px = CGPixelBuffer::create(4, 2);
    ASSERT_TRUE(px);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 4; ++x) {
            uint8_t* p = px->row(y) + x * 4;
            p[0] = 0;
            p[1] = 0;
            // Byte 2 is the one read back as r; it stores 10 times the pixel's index in row order.
            p[2] = static_cast<uint8_t>(10 * (y * 4 + x));
            p[3] = 255;
        }
    auto image = CGImage::createWithPixels(px);
    // x 2.5..7.5 and y 0.5..0.7 round outward to 2..8 and 0..1. Clipping to the 4 x 2 image leaves
    // x 2..4 in one row, so the first pixel is (2, 0) with value 20.
    auto sub = CGImageCreateWithImageInRect(image, CGRectMake(2.5, 0.5, 5, 0.2));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->width(), 2u);
    EXPECT_EQ(sub->height(), 1u);
    EXPECT_EQ(sub->pixelAt(0, 0).r, 20);
    EXPECT_FALSE(CGImageCreateWithImageInRect(image, CGRectMake(10, 10, 2, 2)));
    // The byte count of this buffer cannot fit in size_t, so creation must fail rather than wrap.
    EXPECT_FALSE(CGPixelBuffer::create(SIZE_MAX / 2, 3));
}
