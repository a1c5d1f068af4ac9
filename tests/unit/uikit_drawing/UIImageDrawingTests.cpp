/*
 * Checks how UIImage draws: each orientation flag rendered upright, redraws at the context's scale
 * staying byte-identical, stretching into a rectangle, point sizes from scale and orientation, and
 * conversion to a CIImage. makeImage builds a bitmap from a per-pixel function, and render wraps
 * one drawing in a fresh image context and returns its image.
 */
#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using RGBA = CGImage::RGBA;

CGImageRef makeImage(size_t width, size_t height, RGBA (*pixel)(size_t, size_t))
{
    auto buffer = CGPixelBuffer::create(width, height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            RGBA p = pixel(x, y);
            // Colour channels are stored premultiplied and rounded to nearest by the +127. For
            // example, 200 at alpha 128 gives (25600 + 127) / 255 = 100.
            auto pre = [&](uint8_t c) { return uint32_t((c * p.a + 127) / 255); };
            // Packed as one 32-bit word with alpha in the top byte and blue in the lowest, then
            // copied in native byte order.
            uint32_t v = uint32_t(p.a) << 24 | pre(p.r) << 16 | pre(p.g) << 8 | pre(p.b);
            std::memcpy(buffer->row(y) + 4 * x, &v, 4);
        }
    }
    return CGImage::createWithPixels(buffer);
}

// Opaque and distinct for each pixel of the 4 x 2 fixture, so a misplaced pixel shows. Red steps
// by 50 per column and green by 100 per row.
RGBA fixturePixel(size_t x, size_t y) { return {uint8_t(20 + 50 * x), uint8_t(30 + 100 * y), 200, 255}; }

UIImagePtr render(CGSize size, CGFloat scale, const std::function<void()>& draw)
{
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    draw();
    UIImagePtr out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return out;
}

} // namespace

TEST(UIImageDrawing, EachOrientationShowsThePictureAsDisplayed)
{
    // Stored bitmap: 4 columns (W), 2 rows (H). out[r][c] in terms of the stored in[row][column].
    struct Case {
        UIImageOrientation flag;
        CGSize size;
        size_t (*inRow)(size_t r, size_t c);
        size_t (*inColumn)(size_t r, size_t c);
    };
    const CGSize wide{4, 2}, tall{2, 4};
    // For example, with Right the picture is 2 x 4 and out[r][c] = in[1 - c][r], so the output's
    // top-left comes from stored row 1, column 0. Each mirrored flag reverses one index of its
    // unmirrored partner.
    const Case cases[] = {
        {UIImageOrientationUp, wide, [](size_t r, size_t) { return r; }, [](size_t, size_t c) { return c; }},
        {UIImageOrientationDown, wide, [](size_t r, size_t) { return 1 - r; }, [](size_t, size_t c) { return 3 - c; }},
        {UIImageOrientationLeft, tall, [](size_t, size_t c) { return c; }, [](size_t r, size_t) { return 3 - r; }},
        {UIImageOrientationRight, tall, [](size_t, size_t c) { return 1 - c; }, [](size_t r, size_t) { return r; }},
        {UIImageOrientationUpMirrored, wide, [](size_t r, size_t) { return r; }, [](size_t, size_t c) { return 3 - c; }},
        {UIImageOrientationDownMirrored, wide, [](size_t r, size_t) { return 1 - r; }, [](size_t, size_t c) { return c; }},
        {UIImageOrientationLeftMirrored, tall, [](size_t, size_t c) { return c; }, [](size_t r, size_t) { return r; }},
        {UIImageOrientationRightMirrored, tall, [](size_t, size_t c) { return 1 - c; }, [](size_t r, size_t) { return 3 - r; }},
    };
    CGImageRef stored = makeImage(4, 2, fixturePixel);
    for (const Case& k : cases) {
        UIImagePtr picture = UIImage::imageWithCGImage(stored, 1, k.flag);
        ASSERT_EQ(picture->size(), k.size) << "flag " << k.flag;
        UIImagePtr out = render(k.size, 1, [&] { picture->drawInRect(CGRectMake(0, 0, k.size.width, k.size.height)); });
        ASSERT_TRUE(out);
        ASSERT_EQ(out->CGImage()->width(), size_t(k.size.width));
        for (size_t r = 0; r < size_t(k.size.height); ++r)
            for (size_t c = 0; c < size_t(k.size.width); ++c)
                EXPECT_EQ(out->CGImage()->pixelAt(c, r), fixturePixel(k.inColumn(r, c), k.inRow(r, c)))
                    << "flag " << k.flag << " at " << r << "," << c;
    }
}

TEST(UIImageDrawing, RedrawingAtTheContextScaleIsLossless)
{
    // A drawing overlay is redrawn into a fresh context for every stroke: it must not blur.
    CGImageRef stored = makeImage(9, 6, [](size_t x, size_t y) {
        return RGBA{uint8_t(28 * x), uint8_t(40 * y), uint8_t(90 + x * y), uint8_t(40 + 20 * x + 3 * y)};
    });
    UIImagePtr overlay = UIImage::imageWithCGImage(stored, 3, UIImageOrientationUp);
    ASSERT_EQ(overlay->size(), CGSizeMake(3, 2));
    for (int i = 0; i < 5; ++i)
        overlay = render(overlay->size(), 3, [&] { overlay->drawAtPoint(CGPointZero); });
    ASSERT_EQ(overlay->scale(), 3);
    // memcmp covers six rows of bytesPerRow each, the whole stored bitmap.
    EXPECT_EQ(std::memcmp(overlay->CGImage()->data(), stored->data(), stored->bytesPerRow() * 6), 0);

    // At a whole-pixel offset (half a point at scale 2) the pixels move unchanged.
    UIImagePtr shifted = render(CGSizeMake(6, 4), 2, [&] {
        // At scale 2 the point (1.5, 0.5) is pixel (3, 1), so the 9 x 6 bitmap fills columns 3 to
        // 11 and rows 1 to 6 of the 12 x 8 output.
        UIImage::imageWithCGImage(stored, 2, UIImageOrientationUp)->drawAtPoint(CGPointMake(1.5, 0.5));
    });
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 9; ++x)
            EXPECT_EQ(shifted->CGImage()->pixelAt(x + 3, y + 1), stored->pixelAt(x, y));
}

TEST(UIImageDrawing, DrawInRectStretchesToTheRectangle)
{
    // Left half red, right half blue, squeezed into a square and drawn inset by 2 points.
    CGImageRef stored = makeImage(100, 50, [](size_t x, size_t) {
        return x < 50 ? RGBA{255, 0, 0, 255} : RGBA{0, 0, 255, 255};
    });
    UIImagePtr picture = UIImage::imageWithCGImage(stored);
    UIImagePtr out = render(CGSizeMake(44, 44), 1, [&] { picture->drawInRect(CGRectMake(2, 2, 40, 40)); });
    const CGImage& px = *out->CGImage();
    EXPECT_EQ(px.pixelAt(1, 20).a, 0);
    EXPECT_EQ(px.pixelAt(20, 1).a, 0);
    EXPECT_EQ(px.pixelAt(2, 2), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(px.pixelAt(20, 41), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(px.pixelAt(23, 41), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(px.pixelAt(41, 41), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(px.pixelAt(42, 20).a, 0);
}

TEST(UIImage, WrapsBitmapsAndMeasuresInPoints)
{
    CGImageRef stored = makeImage(200, 100, fixturePixel);
    EXPECT_FALSE(UIImage::imageWithCGImage(nullptr));
    // Scale 0 is refused. Scale 2 halves the point size, and RightMirrored also swaps width and
    // height.
    EXPECT_FALSE(UIImage::imageWithCGImage(stored, 0, UIImageOrientationUp));
    UIImagePtr plain = UIImage::imageWithCGImage(stored);
    EXPECT_EQ(plain->scale(), 1);
    EXPECT_EQ(plain->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(plain->size(), CGSizeMake(200, 100));
    EXPECT_EQ(UIImage::imageWithCGImage(stored, 2, UIImageOrientationDown)->size(), CGSizeMake(100, 50));
    EXPECT_EQ(UIImage::imageWithCGImage(stored, 2, UIImageOrientationRightMirrored)->size(), CGSizeMake(50, 100));

    // No current context: drawing does nothing rather than fail.
    plain->drawInRect(CGRectMake(0, 0, 10, 10));
}

TEST(UIImage, BecomesAnImageRecipeOfItsStoredBitmap)
{
    CGImageRef bitmap = makeImage(4, 2, fixturePixel);
    // Scale and orientation flag are not applied.
    auto image = CIImage::initWithImage(std::make_shared<UIImage>(bitmap, 2.0, UIImageOrientationRight));
    ASSERT_TRUE(image);
    // The extent is the stored 4 x 2 pixels, not the 1 x 2 points the UIImage reports.
    EXPECT_EQ(image->extent(), CGRectMake(0, 0, 4, 2));

    // A null UIImage, or one without a bitmap, gives no CIImage.
    EXPECT_FALSE(CIImage::initWithImage(nullptr));
    EXPECT_FALSE(CIImage::initWithImage(std::make_shared<UIImage>(nullptr, 1.0, UIImageOrientationUp)));
}
