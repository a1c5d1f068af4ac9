/*
 * Round-trips bitmaps through the PNG and JPEG encoders and back through UIImage::imageWithData,
 * checking pixels, alpha handling, quality clamping, orientation and the empty-image path. Bitmaps
 * come from makeImage, which stores premultiplied B,G,R,A, so byte comparisons run against that
 * stored layout. imageOf wraps a bitmap with an optional orientation flag. Each test encodes,
 * decodes and compares the result in one of three ways: byte for byte with memcmp, within a
 * per-byte tolerance through maxDifference for lossy JPEG, or pixel by pixel through pixelAt.
 */
#include "ImageFixtures.h"

#include "imageio/ImageCodecs.h"
#include "uikit/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

using RGBA = CGImage::RGBA;

// Wraps a bitmap in a UIImage at scale 1; the orientation flag is what the encoders later apply,
// as the orientation test checks.
UIImagePtr imageOf(CGImageRef bitmap, UIImageOrientation orientation = UIImageOrientationUp)
{
    return std::make_shared<UIImage>(std::move(bitmap), 1, orientation);
}

// Gives the largest absolute difference of any single byte, alpha included, over all rows. It
// reads a's width and height for both images, so b must be at least as large. Example: bytes 100
// and 93 at the worst spot give 7.
int maxDifference(const CGImage& a, const CGImage& b)
{
    int worst = 0;
    for (size_t y = 0; y < a.height(); ++y)
        for (size_t x = 0; x < a.width() * 4; ++x)
            worst = std::max(worst, std::abs(int(a.row(y)[x]) - int(b.row(y)[x])));
    return worst;
}

TEST(ImageEncoding, PngRoundTripKeepsEveryPixelAndAlpha)
{
    // Every alpha from clear to opaque, with colours that do not fit an alpha-ramp by accident.
    CGImageRef bitmap = makeImage(16, 16, [](size_t x, size_t y) {
        // y*16+x runs over 0..255 once each across the 256 pixels, so every alpha value appears
        // exactly once; red x*16+3 stays within 3..243.
        return RGBA{uint8_t(x * 16 + 3), uint8_t(255 - y * 16), uint8_t((x * y * 7) & 0xFF), uint8_t(y * 16 + x)};
    });
    NSDataPtr png = UIImagePNGRepresentation(imageOf(bitmap));
    ASSERT_TRUE(png);
    UIImagePtr back = UIImage::imageWithData(png);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->CGImage()->width(), 16u);
    ASSERT_EQ(back->CGImage()->height(), 16u);
    // Unpremultiplying then premultiplying again gives the stored bytes back exactly.
    EXPECT_EQ(std::memcmp(back->CGImage()->data(), bitmap->data(), 16 * 16 * 4), 0);
}

TEST(ImageEncoding, OneTranslucentPixelAnywhereInARowIsFound)
{
    // The row test works a block of pixels at a time: a translucent pixel at either end of a block,
    // or alone in the short last one, must still be seen.
    const size_t width = 600;
    // A 600-pixel row with every byte 255 is fully opaque; each loop pass breaks one pixel and
    // restores it before the next pass.
    std::vector<uint8_t> row(width * 4, 255);
    EXPECT_TRUE(imagecodec::rowIsOpaque(row.data(), width));
    // Positions at the row start, on both sides of 256 and 512, and the final pixel 599.
    for (size_t at : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(511), size_t(512), width - 1}) {
        for (uint8_t alpha : {uint8_t(0), uint8_t(127), uint8_t(254)}) {
            row[at * 4 + 3] = alpha;
            EXPECT_FALSE(imagecodec::rowIsOpaque(row.data(), width)) << "pixel " << at << " alpha " << int(alpha);
            // Only the alpha byte counts: colour bytes below 255 leave an opaque row opaque.
            row[at * 4 + 3] = 255;
            row[at * 4] = alpha;
            EXPECT_TRUE(imagecodec::rowIsOpaque(row.data(), width)) << "pixel " << at;
            row[at * 4] = 255;
        }
    }
    // A zero-width row has no pixel that could fail, so it counts as opaque.
    EXPECT_TRUE(imagecodec::rowIsOpaque(row.data(), 0));
}

TEST(ImageEncoding, PngKeepsAlphaOnlyWhenSomePixelIsTranslucent)
{
    // One translucent pixel at the very end of a wide picture keeps the alpha channel.
    for (bool translucent : {false, true}) {
        // 301 columns put the translucent pixel at x 300, the last pixel of the last row.
        CGImageRef bitmap = makeImage(301, 3, [translucent](size_t x, size_t y) {
            const bool last = x == 300 && y == 2;
            return RGBA{uint8_t(x), uint8_t(y * 40), uint8_t(x ^ y), uint8_t(translucent && last ? 200 : 255)};
        });
        NSDataPtr png = UIImagePNGRepresentation(imageOf(bitmap));
        ASSERT_TRUE(png);
        // Offset 25 is the colour-type byte. The 8 signature bytes, 4-byte chunk length, 4-byte
        // IHDR type, 4-byte width, 4-byte height and 1-byte bit depth sum to 25, so the data must
        // be longer than that.
        ASSERT_GT(png->length(), 25u);
        // The colour type in the header: 2 is R,G,B, 6 is R,G,B,A.
        EXPECT_EQ(static_cast<const uint8_t*>(png->bytes())[25], translucent ? 6 : 2);
        UIImagePtr back = UIImage::imageWithData(png);
        ASSERT_TRUE(back);
        // With every alpha at 255, the RGB file decodes back to alpha 255 and the bytes still
        // match exactly.
        EXPECT_EQ(std::memcmp(back->CGImage()->data(), bitmap->data(), 301 * 3 * 4), 0);
    }
}

TEST(ImageEncoding, JpegRoundTripWithinTolerance)
{
    CGImageRef bitmap = makeImage(64, 48, [](size_t x, size_t y) {
        return RGBA{uint8_t(x * 4), uint8_t(y * 5), uint8_t(128 + (x + y) / 2), 255};
    });
    // Quality 0.95 on a smooth gradient; a tolerance of 8 per byte absorbs the loss.
    NSDataPtr jpeg = UIImageJPEGRepresentation(imageOf(bitmap), 0.95);
    ASSERT_TRUE(jpeg);
    UIImagePtr back = UIImage::imageWithData(jpeg);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->CGImage()->width(), 64u);
    ASSERT_EQ(back->CGImage()->height(), 48u);
    EXPECT_LE(maxDifference(*bitmap, *back->CGImage()), 8);

    // JPEG has no alpha: a see-through pixel keeps its colour and becomes opaque.
    CGImageRef faded = makeImage(16, 16, [](size_t, size_t) { return RGBA{200, 40, 90, 128}; });
    // Quality 1 keeps the colour error small, so a tolerance of 4 shows the colour was
    // unpremultiplied before encoding. The stored red byte is (200*128+127)/255 = 100, yet the
    // decoded red is near 200.
    UIImagePtr opaque = UIImage::imageWithData(UIImageJPEGRepresentation(imageOf(faded), 1));
    ASSERT_TRUE(opaque);
    RGBA p = opaque->CGImage()->pixelAt(8, 8);
    EXPECT_EQ(p.a, 255);
    EXPECT_NEAR(p.r, 200, 4);
    EXPECT_NEAR(p.g, 40, 4);
    EXPECT_NEAR(p.b, 90, 4);
}

TEST(ImageEncoding, JpegQualityIsMappedAndClamped)
{
    // A fixed seed makes the noise, and so every encoded size, repeat from run to run; noise
    // compresses poorly, so quality shows up strongly in the size.
    std::mt19937 random(7);
    CGImageRef noise = makeImage(64, 64, [&](size_t, size_t) {
        return RGBA{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
    });
    auto sizeAt = [&](double quality) {
        NSDataPtr data = UIImageJPEGRepresentation(imageOf(noise), quality);
        return data ? data->length() : 0;
    };
    size_t low = sizeAt(0), middle = sizeAt(0.5), high = sizeAt(1);
    EXPECT_GT(low, 0u);
    EXPECT_LT(low, middle);
    EXPECT_LT(middle, high);
    // Out-of-range qualities give the same size as the nearest end, which shows they are clamped
    // to 0..1 before mapping.
    EXPECT_EQ(sizeAt(-3), low);
    EXPECT_EQ(sizeAt(7), high);
    // NaN must still produce some output rather than a null result.
    EXPECT_GT(sizeAt(NAN), 0u);
}

// Encoding writes the picture as displayed: the stored bitmap turned or mirrored per flag.
TEST(ImageEncoding, OrientationIsAppliedBeforeEncoding)
{
    // A 4 by 3 picture, so a quarter turn shows up as a swapped 3 by 4 output.
    const size_t W = 4, H = 3;
    CGImageRef stored = makeImage(W, H, patternColour);
    struct Case {
        UIImageOrientation orientation;
        size_t width, height;
        // Which stored pixel (column, row) lands at output row r, column c.
        std::pair<size_t, size_t> (*source)(size_t r, size_t c);
    };
    // Example for Left: the output is 3 wide and 4 tall, and output row 0, column 0 takes stored
    // pixel (3, 0), the top-right corner.
    const Case cases[] = {
        {UIImageOrientationUp, W, H, [](size_t r, size_t c) { return std::pair{c, r}; }},
        {UIImageOrientationDown, W, H, [](size_t r, size_t c) { return std::pair{W - 1 - c, H - 1 - r}; }},
        {UIImageOrientationLeft, H, W, [](size_t r, size_t c) { return std::pair{W - 1 - r, c}; }},
        {UIImageOrientationRight, H, W, [](size_t r, size_t c) { return std::pair{r, H - 1 - c}; }},
        {UIImageOrientationUpMirrored, W, H, [](size_t r, size_t c) { return std::pair{W - 1 - c, r}; }},
        {UIImageOrientationDownMirrored, W, H, [](size_t r, size_t c) { return std::pair{c, H - 1 - r}; }},
        {UIImageOrientationLeftMirrored, H, W, [](size_t r, size_t c) { return std::pair{r, c}; }},
        {UIImageOrientationRightMirrored, H, W, [](size_t r, size_t c) { return std::pair{W - 1 - r, H - 1 - c}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        UIImagePtr decoded = UIImage::imageWithData(UIImagePNGRepresentation(imageOf(stored, c.orientation)));
        ASSERT_TRUE(decoded);
        // The turn is baked into the pixels, so the decoded image comes back with the Up flag.
        EXPECT_EQ(decoded->imageOrientation(), UIImageOrientationUp);
        ASSERT_EQ(decoded->CGImage()->width(), c.width);
        ASSERT_EQ(decoded->CGImage()->height(), c.height);
        for (size_t r = 0; r < c.height; ++r)
            for (size_t col = 0; col < c.width; ++col) {
                auto [sx, sy] = c.source(r, col);
                EXPECT_EQ(decoded->CGImage()->pixelAt(col, r), stored->pixelAt(sx, sy)) << "row " << r << " column " << col;
            }
    }
}

TEST(ImageEncoding, NothingToEncodeGivesNullAndOneLogLine)
{
    // Covers both a null UIImagePtr and a UIImage whose bitmap is null; both must be reported in
    // the same way.
    for (UIImagePtr image : {UIImagePtr(), imageOf(nullptr)}) {
        LogCapture log;
        EXPECT_FALSE(UIImagePNGRepresentation(image));
        EXPECT_FALSE(UIImageJPEGRepresentation(image, 0.8));
        auto lines = log.lines();
        // Exactly one line per failed call, PNG first because it ran first.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("cannot encode image as PNG: no image"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("cannot encode image as JPEG: no image"), std::string::npos) << lines[1];
    }
}

} // namespace
