// The crop screen's pixel work: quarter turns, the cut of a turned picture, the circular cut and
// the halvings shown on screen.

#include "kits/CropImage.h"

#include "coregraphics/CGPixelBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Opaque pixels whose colour says where they are: red the column, green the row.
CGImageRef makeImage(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& rgb =
                                                      [](size_t x, size_t y) { return uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8 | 0x40; })
{
    // Every pixel is written below before the image is made, so no uninitialised byte reaches a
    // test; each pixel is 4 bytes from row(y).
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            // The top byte is forced to 0xFF so each pixel is opaque; with the default colours,
            // pixel (3, 2) becomes 0xFF030240.
            const uint32_t word = 0xFF000000u | rgb(x, y);
            // The word is copied in host byte order, the same way `word` reads it back, so tests
            // compare whole 32-bit values and never single channels.
            std::memcpy(pixels->row(y) + x * 4, &word, 4);
        }
    return CGImage::createWithPixels(std::move(pixels));
}

// Reads pixel (x, y) as one 32-bit word in the layout makeImage wrote; x and y must lie inside the
// image.
uint32_t word(const CGImageRef& image, size_t x, size_t y)
{
    uint32_t w;
    std::memcpy(&w, image->row(y) + x * 4, 4);
    return w;
}

// The pixel of `source` that lands at (x, y) after `turns` quarter turns counter-clockwise.
uint32_t turnedWord(const CGImageRef& source, int turns, size_t x, size_t y)
{
    const size_t W = source->width(), H = source->height();
    // Brings any count into 0..3, so negative counts turn the other way: -1 gives 3 and 6 gives 2.
    switch (((turns % 4) + 4) % 4) {
    // The turned picture is H wide and W high; its pixel (0, 0) takes source pixel (W-1, 0), the
    // top-right corner, as a counter-clockwise turn moves it.
    case 1: return word(source, W - 1 - y, x);
    case 2: return word(source, W - 1 - x, H - 1 - y);
    case 3: return word(source, y, H - 1 - x);
    default: return word(source, x, y);
    }
}

TEST(CropImage, QuarterTurnsMoveEveryPixelWhereTheTurnTakesIt)
{
    const CGImageRef source = makeImage(5, 3);
    // -1 and 6 check that counts outside 0..3 are brought back into range.
    for (int turns : {0, 1, 2, 3, -1, 6}) {
        SCOPED_TRACE(turns);
        const CGImageRef turned = CropTurnedImage(source, turns);
        ASSERT_TRUE(turned);
        // Odd counts swap the sides: -1 gives (-1 + 4) % 2 = 1, while 6 gives (2 + 4) % 2 = 0.
        const bool swaps = ((turns % 4) + 4) % 2 == 1;
        ASSERT_EQ(turned->width(), swaps ? 3u : 5u);
        ASSERT_EQ(turned->height(), swaps ? 5u : 3u);
        for (size_t y = 0; y < turned->height(); ++y)
            for (size_t x = 0; x < turned->width(); ++x)
                ASSERT_EQ(word(turned, x, y), turnedWord(source, turns, x, y)) << x << "," << y;
    }
    // A full turn is expected to give back the source itself rather than a new image.
    EXPECT_EQ(CropTurnedImage(source, 4), source);
    EXPECT_FALSE(CropTurnedImage(nullptr, 1));
}

TEST(CropImage, ACutOfTheTurnedPictureIsThatPartOfItPixelForPixel)
{
    const CGImageRef source = makeImage(40, 24);
    struct Case {
        int turns;
        // The turned picture is 24 x 40 for odd counts, so the last case is its single
        // bottom-right pixel.
        CGRect rect; // in the turned picture
    };
    const Case cases[] = {
        {0, CGRectMake(3, 5, 20, 11)}, {1, CGRectMake(2, 7, 15, 30)}, {2, CGRectMake(0, 0, 40, 24)},
        {3, CGRectMake(10, 1, 14, 39)}, {1, CGRectMake(23, 39, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turns) + " turns, " + std::to_string(int(c.rect.origin.x)) + "," +
                     std::to_string(int(c.rect.origin.y)));
        const CGImageRef cut = CropCutImage(source, c.rect, c.turns, false);
        ASSERT_TRUE(cut);
        ASSERT_EQ(cut->width(), size_t(c.rect.size.width));
        ASSERT_EQ(cut->height(), size_t(c.rect.size.height));
        for (size_t y = 0; y < cut->height(); ++y)
            for (size_t x = 0; x < cut->width(); ++x)
                ASSERT_EQ(word(cut, x, y), turnedWord(source, c.turns, x + size_t(c.rect.origin.x), y + size_t(c.rect.origin.y)));
    }
    // The whole picture, unturned, is the picture itself; a rectangle off it is nothing.
    EXPECT_EQ(CropCutImage(source, CGRectMake(0, 0, 40, 24), 0, false), source);
    // The rectangle starts at x = 50, past the 40-wide picture, so nothing of it overlaps.
    EXPECT_FALSE(CropCutImage(source, CGRectMake(50, 0, 10, 10), 0, false));
    EXPECT_FALSE(CropCutImage(nullptr, CGRectMake(0, 0, 1, 1), 0, false));
}

TEST(CropImage, ACircularCutKeepsTheInscribedCircleAndClearsTheCorners)
{
    const CGImageRef source = makeImage(300, 200);
    for (int turns : {0, 1}) {
        SCOPED_TRACE(turns);
        // A 100-pixel square at (60, 50) of the turned picture.
        const CGImageRef cut = CropCutImage(source, CGRectMake(60, 50, 100, 100), turns, true);
        ASSERT_TRUE(cut);
        ASSERT_EQ(cut->width(), 100u);
        ASSERT_EQ(cut->height(), 100u);
        for (size_t y = 0; y < 100; ++y)
            for (size_t x = 0; x < 100; ++x) {
                // Distance from the pixel's centre (hence + 0.5) to the square's centre at (50,
                // 50).
                const double d = std::hypot(x + 0.5 - 50, y + 0.5 - 50);
                const uint32_t w = word(cut, x, y);
                const uint32_t alpha = w >> 24;
                // Pixels wholly inside radius 49.5 keep their colour, those beyond 50.5 are fully
                // transparent zero words, and between them alpha falls linearly: d = 50 expects
                // about 127.5.
                if (d <= 49.5)
                    ASSERT_EQ(w, turnedWord(source, turns, x + 60, y + 50)) << x << "," << y;
                else if (d >= 50.5)
                    ASSERT_EQ(w, 0u) << x << "," << y;
                else
                    ASSERT_NEAR(double(alpha), (50.5 - d) * 255, 1.0) << x << "," << y;
            }
    }
    // The circle's rim is smooth: the row through the middle fades over one pixel at each end.
    const CGImageRef circle = CropCircleImage(source, 0, 0, 200);
    ASSERT_TRUE(circle);
    // Corners of the square lie outside the circle, so they are cleared to zero.
    EXPECT_EQ(word(circle, 0, 0), 0u);
    EXPECT_EQ(word(circle, 199, 199), 0u);
    EXPECT_EQ(word(circle, 100, 100), word(source, 100, 100));
    // The pixel's centre is about 99.5 from the middle, at the inner edge of the rim, so by the
    // rule above its alpha rounds to full.
    EXPECT_EQ(word(circle, 0, 100) >> 24, 255u);
    // 250 + 100 = 350 runs past the 300-wide picture, so no image is made.
    EXPECT_FALSE(CropCircleImage(source, 250, 0, 100)); // leaves the picture
}

TEST(CropImage, TheScreenCopyIsTheSmallestHalvingWithAPixelForEveryScreenPixel)
{
    // Columns alternate black and white: every halving averages them to grey.
    const CGImageRef source = makeImage(2400, 1000, [](size_t x, size_t) { return x % 2 ? 0xFFFFFFu : 0x000000u; });
    CropImagePyramid pyramid(source);
    ASSERT_EQ(pyramid.image(), source);
    // Each level halves the one before it, starting from the source itself.
    ASSERT_EQ(pyramid.levelCount(), 4u); // 2400, 1200, 600, 300 wide

    struct Case {
        int turns;
        CGFloat wide, high;
        size_t width, height;
    };
    // Cases: 1170 x 400 picks 1200 x 500, as 600 x 250 is too small; 1201 wide beats 1200, so the
    // source is used; an odd count turns the chosen level, so 1200 x 500 is handed back as 500 x
    // 1200; a request no level meets falls back to the full picture.
    const Case cases[] = {
        {0, 1170, 400, 1200, 500}, {0, 1201, 400, 2400, 1000}, {0, 100, 40, 300, 125},
        {1, 400, 1170, 500, 1200}, {3, 125, 300, 125, 300},    {0, 99999, 99999, 2400, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turns) + " turns for " + std::to_string(int(c.wide)) + " x " + std::to_string(int(c.high)));
        const CGImageRef level = pyramid.levelFor(c.turns, c.wide, c.high);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->width(), c.width);
        EXPECT_EQ(level->height(), c.height);
        // Only halved levels are averaged to grey; the full picture still alternates black and
        // white columns.
        if (c.width < 2400 && c.height < 2400) {
            const auto grey = level->pixelAt(level->width() / 2, level->height() / 2);
            // The average of 0 and 255 is about 128; alpha stays opaque.
            EXPECT_NEAR(grey.r, 128, 2);
            EXPECT_EQ(grey.a, 255);
        }
    }
    // No halving is wide enough, so the source itself comes back and no copy is made.
    EXPECT_EQ(pyramid.levelFor(0, 1201, 400), source);
    // Asked twice, a copy is made once.
    EXPECT_EQ(pyramid.levelFor(1, 400, 1170), pyramid.levelFor(1, 400, 1170));
    // A pyramid over no image answers with no image.
    EXPECT_FALSE(CropImagePyramid(nullptr).levelFor(0, 10, 10));
}

} // namespace
