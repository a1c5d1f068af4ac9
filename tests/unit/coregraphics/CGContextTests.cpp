#include "coregraphics/CGContext.h"
#include "coregraphics/CGImageResampler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

using RGBA = CGImage::RGBA;

// Opaque, all different: red follows the column, green the row.
RGBA fixturePixel(size_t x, size_t y) { return {uint8_t(20 + 50 * x), uint8_t(30 + 100 * y), 200, 255}; }

CGImageRef makeImage(size_t width, size_t height, RGBA (*pixel)(size_t, size_t))
{
    auto buffer = CGPixelBuffer::create(width, height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            RGBA p = pixel(x, y);
            auto pre = [&](uint8_t c) { return uint32_t((c * p.a + 127) / 255); };
            uint32_t v = uint32_t(p.a) << 24 | pre(p.r) << 16 | pre(p.g) << 8 | pre(p.b);
            std::memcpy(buffer->row(y) + 4 * x, &v, 4);
        }
    }
    return CGImage::createWithPixels(buffer);
}

CGContextRef makeBitmapContext(size_t width, size_t height)
{
    return CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                 uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
}

// Drawing onto a blank context may take shortcuts; one with drawing on it, in copy mode, must
// give the same pixels the long way.
enum class Start { Blank, Painted };
void prepare(const CGContextRef& context, Start start)
{
    if (start == Start::Blank)
        return;
    CGContextSetRGBFillColor(context, 0.2, 0.4, 0.6, 1);
    CGContextFillRect(context, CGRectMake(-1000, -1000, 3000, 3000));
    CGContextSetBlendMode(context, kCGBlendModeCopy);
}

std::vector<uint8_t> bytesOf(const CGImageRef& image)
{
    std::vector<uint8_t> out;
    for (size_t y = 0; y < image->height(); ++y)
        out.insert(out.end(), image->row(y), image->row(y) + image->width() * 4);
    return out;
}

} // namespace

TEST(CGContextOrientation, BitmapContextIsYUpImageContextIsYDown)
{
    CGImageRef image = makeImage(4, 2, fixturePixel);

    CGContextRef bitmap = makeBitmapContext(4, 2);
    CGContextDrawImage(bitmap, CGRectMake(0, 0, 4, 2), image);
    CGImageRef upright = CGBitmapContextCreateImage(bitmap);

    CGContextRef canvas = CGContextCreateImageContext(CGSizeMake(4, 2), 1, false);
    CGContextDrawImage(canvas, CGRectMake(0, 0, 4, 2), image);
    CGImageRef flipped = CGBitmapContextCreateImage(canvas);

    ASSERT_TRUE(upright && flipped);
    for (size_t y = 0; y < 2; ++y) {
        for (size_t x = 0; x < 4; ++x) {
            EXPECT_EQ(upright->pixelAt(x, y), fixturePixel(x, y)) << x << "," << y;
            EXPECT_EQ(flipped->pixelAt(x, y), fixturePixel(x, 1 - y)) << x << "," << y;
        }
    }
    // y up: a fill at the bottom of user space lands in the last row.
    CGContextSetRGBFillColor(bitmap, 1, 1, 1, 1);
    CGContextFillRect(bitmap, CGRectMake(0, 0, 4, 1));
    CGImageRef filled = CGBitmapContextCreateImage(bitmap);
    EXPECT_EQ(filled->pixelAt(0, 1), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(filled->pixelAt(0, 0), fixturePixel(0, 0));
}

TEST(CGContextOrientation, QuarterTurnStepsReproduceTheirPixelMaps)
{
    // A 4 x 2 bitmap turned into a 2 x 4 surface: translate, rotate, (mirror), draw into (0, 0, h, w).
    const CGFloat w = 2, h = 4, pi = std::numbers::pi;
    struct Case {
        const char* name;
        CGAffineTransform steps;
        size_t (*srcX)(size_t r, size_t c);
        size_t (*srcY)(size_t r, size_t c);
    };
    CGAffineTransform right = CGAffineTransformRotate(CGAffineTransformTranslate(CGAffineTransformIdentity, 0, h), -pi / 2);
    CGAffineTransform rightMirrored = CGAffineTransformScale(CGAffineTransformTranslate(right, h, 0), -1, 1);
    const Case cases[] = {
        // out[r][c] = in[H-1-c][r]
        {"right", right, [](size_t r, size_t) { return r; }, [](size_t, size_t c) { return 1 - c; }},
        // out[r][c] = in[H-1-c][W-1-r]
        {"rightMirrored", rightMirrored, [](size_t r, size_t) { return 3 - r; }, [](size_t, size_t c) { return 1 - c; }},
    };
    CGImageRef image = makeImage(4, 2, fixturePixel);
    for (Start start : {Start::Blank, Start::Painted}) {
        for (const Case& k : cases) {
            CGContextRef context = makeBitmapContext(2, 4);
            prepare(context, start);
            CGContextConcatCTM(context, k.steps);
            const size_t movesBefore = CGImageDrawTallyOfThisThread().moved;
            CGContextDrawImage(context, CGRectMake(0, 0, h, w), image);
            // Onto a blank surface the pixels are moved, not drawn through Cairo.
            EXPECT_EQ(CGImageDrawTallyOfThisThread().moved, movesBefore + (start == Start::Blank ? 1 : 0)) << k.name;
            CGImageRef out = CGBitmapContextCreateImage(context);
            for (size_t r = 0; r < 4; ++r)
                for (size_t c = 0; c < 2; ++c)
                    EXPECT_EQ(out->pixelAt(c, r), fixturePixel(k.srcX(r, c), k.srcY(r, c)))
                        << k.name << " " << r << "," << c << (start == Start::Blank ? " blank" : " painted");
        }
    }
}

TEST(CGContextDrawImage, IntegerPlacementAtPixelSizeIsBitExact)
{
    // Translucent pixels too: any resampling would blend neighbours.
    CGImageRef image = makeImage(7, 5, [](size_t x, size_t y) {
        return RGBA{uint8_t(37 * x + 11 * y), uint8_t(255 - 29 * x), uint8_t(53 * y), uint8_t(60 + 30 * x + 7 * y)};
    });
    for (Start start : {Start::Blank, Start::Painted}) {
        for (CGInterpolationQuality quality : {kCGInterpolationDefault, kCGInterpolationHigh, kCGInterpolationLow}) {
            CGContextRef context = makeBitmapContext(12, 10);
            prepare(context, start);
            CGContextSetInterpolationQuality(context, quality);
            CGContextTranslateCTM(context, 3, 2);
            CGContextDrawImage(context, CGRectMake(2, 1, 7, 5), image);
            CGImageRef out = CGBitmapContextCreateImage(context);
            CGImageRef drawn = CGImageCreateWithImageInRect(out, CGRectMake(5, 10 - 3 - 5, 7, 5));
            EXPECT_EQ(bytesOf(drawn), bytesOf(image)) << "quality " << quality;
            EXPECT_EQ(out->pixelAt(4, 4).a, start == Start::Blank ? 0 : 255);
        }
    }
}

TEST(CGContextDrawImage, DownscaleAveragesAndNoneQualityPicksPixels)
{
    // A one-pixel checkerboard shrunk four times: a box filter gives even grey, point sampling
    // gives pure black or white.
    CGImageRef board = makeImage(400, 300, [](size_t x, size_t y) {
        uint8_t v = (x + y) % 2 ? 255 : 0;
        return RGBA{v, v, v, 255};
    });
    CGContextRef smooth = makeBitmapContext(100, 75);
    CGContextDrawImage(smooth, CGRectMake(0, 0, 100, 75), board);
    CGContextRef nearest = makeBitmapContext(100, 75);
    CGContextSetInterpolationQuality(nearest, kCGInterpolationNone);
    CGContextDrawImage(nearest, CGRectMake(0, 0, 100, 75), board);
    CGContextRef smoothPainted = makeBitmapContext(100, 75);
    prepare(smoothPainted, Start::Painted);
    CGContextDrawImage(smoothPainted, CGRectMake(0, 0, 100, 75), board);
    CGImageRef a = CGBitmapContextCreateImage(smooth), b = CGBitmapContextCreateImage(nearest);
    EXPECT_EQ(bytesOf(a), bytesOf(CGBitmapContextCreateImage(smoothPainted)));
    for (size_t y = 0; y < 75; y += 7) {
        for (size_t x = 0; x < 100; x += 9) {
            EXPECT_NEAR(a->pixelAt(x, y).r, 128, 10) << x << "," << y;
            EXPECT_EQ(a->pixelAt(x, y).a, 255);
            uint8_t v = b->pixelAt(x, y).g;
            EXPECT_TRUE(v == 0 || v == 255) << int(v);
        }
    }
}

TEST(CGContextDrawImage, DownscaleWeighsTheAreaEachPixelCovers)
{
    // Three pixels into two: each output pixel covers one and a half source pixels, so the
    // bright middle one counts a third: 255 / 3 = 85 (a bilinear sample would give 64).
    CGImageRef image = makeImage(3, 1, [](size_t x, size_t) {
        uint8_t v = x == 1 ? 255 : 0;
        return RGBA{v, v, v, 255};
    });
    CGContextRef context = CGContextCreateImageContext(CGSizeMake(2, 1), 1, false);
    CGContextDrawImage(context, CGRectMake(0, 0, 2, 1), image);
    CGImageRef out = CGBitmapContextCreateImage(context);
    EXPECT_EQ(out->pixelAt(0, 0), (RGBA{85, 85, 85, 255}));
    EXPECT_EQ(out->pixelAt(1, 0), (RGBA{85, 85, 85, 255}));
}

TEST(CGContextDrawImage, AClipHoldsUnderAScaledTransformOnABlankContext)
{
    // A blank context may have a picture written straight in, but only where no clip is in the
    // way: scaled by a half, a 100-unit clip is 50 device pixels, though in user units it would
    // span the whole context.
    CGImageRef image = makeImage(200, 200, [](size_t, size_t) { return RGBA{255, 0, 0, 255}; });
    for (CGInterpolationQuality quality : {kCGInterpolationHigh, kCGInterpolationNone}) {
        CGContextRef context = makeBitmapContext(100, 100);
        CGContextSetInterpolationQuality(context, quality);
        CGContextScaleCTM(context, 0.5, 0.5);
        CGContextClipToRect(context, CGRectMake(0, 0, 100, 100));
        CGContextDrawImage(context, CGRectMake(0, 0, 200, 200), image);
        CGImageRef out = CGBitmapContextCreateImage(context);
        // y up: the clip is the lower left quarter.
        EXPECT_EQ(out->pixelAt(25, 75).a, 255) << "quality " << quality;
        EXPECT_EQ(out->pixelAt(75, 75).a, 0) << "quality " << quality;
        EXPECT_EQ(out->pixelAt(25, 25).a, 0) << "quality " << quality;
    }
}

TEST(CGContextClearRect, ClearingEverythingDrawsAsOnANewContextAndAPartStaysAPart)
{
    CGImageRef image = makeImage(40, 20, fixturePixel);
    CGContextRef fresh = CGContextCreateImageContext(CGSizeMake(20, 10), 2, false);
    CGContextDrawImage(fresh, CGRectMake(0, 0, 10, 5), image);
    // Painted, then cleared whole (the rectangle may overhang), then drawn the same way.
    CGContextRef reused = CGContextCreateImageContext(CGSizeMake(20, 10), 2, false);
    CGContextSetRGBFillColor(reused, 0, 1, 0, 1);
    CGContextFillRect(reused, CGRectMake(0, 0, 20, 10));
    CGContextClearRect(reused, CGRectMake(-1, -1, 22, 12));
    CGContextDrawImage(reused, CGRectMake(0, 0, 10, 5), image);
    EXPECT_EQ(bytesOf(CGBitmapContextCreateImage(reused)), bytesOf(CGBitmapContextCreateImage(fresh)));

    // A part cleared leaves the rest painted.
    CGContextRef partly = CGContextCreateImageContext(CGSizeMake(20, 10), 1, false);
    CGContextSetRGBFillColor(partly, 0, 1, 0, 1);
    CGContextFillRect(partly, CGRectMake(0, 0, 20, 10));
    CGContextClearRect(partly, CGRectMake(0, 0, 10, 10));
    CGImageRef out = CGBitmapContextCreateImage(partly);
    EXPECT_EQ(out->pixelAt(5, 5).a, 0);
    EXPECT_EQ(out->pixelAt(15, 5), (RGBA{0, 255, 0, 255}));
}

TEST(CGPixelBuffer, LargeBuffersStartOnAHugePageBoundarySoTheirPagesStayHugeWhenMoved)
{
    // A snapshot moves a context's pages into a new buffer; between two such boundaries the
    // kernel keeps them huge, which a quarter turn's column walk needs to stay fast. A buffer
    // given back and taken again for the next picture of its size starts there too.
    for (int round = 0; round < 2; ++round) {
        for (size_t height : {300, 3024, 3025}) {
            auto buffer = CGPixelBuffer::create(4032, height);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data()) % (uintptr_t(2) << 20), 0u) << height;
            // Zero and writable to its last byte.
            EXPECT_EQ(buffer->data()[buffer->byteCount() - 1], 0);
            buffer->data()[buffer->byteCount() - 1] = 7;
            EXPECT_EQ(buffer->row(height - 1)[4032 * 4 - 1], 7);
        }
    }
}

TEST(CGContextStroke, RoundCapDotAndClearBlendMode)
{
    // A zero-length segment: a round cap draws a dot of the line's width, a butt cap nothing.
    for (CGLineCap cap : {kCGLineCapRound, kCGLineCapButt}) {
        CGContextRef context = CGContextCreateImageContext(CGSizeMake(20, 20), 1, false);
        CGContextSetRGBStrokeColor(context, 0, 0, 1, 1);
        CGContextSetLineWidth(context, 8);
        CGContextSetLineCap(context, cap);
        CGContextMoveToPoint(context, 10, 10);
        CGContextAddLineToPoint(context, 10, 10);
        CGContextStrokePath(context);
        CGImageRef out = CGBitmapContextCreateImage(context);
        EXPECT_EQ(out->pixelAt(10, 10), cap == kCGLineCapRound ? (RGBA{0, 0, 255, 255}) : (RGBA{0, 0, 0, 0}));
        EXPECT_EQ(out->pixelAt(11, 8).a, cap == kCGLineCapRound ? 255 : 0); // inside the radius-4 disc
        EXPECT_EQ(out->pixelAt(15, 10).a, 0);
        EXPECT_EQ(out->pixelAt(10, 4).a, 0);
    }

    // The eraser: clear mode strokes turn covered pixels transparent, whatever the colour.
    CGContextRef context = CGContextCreateImageContext(CGSizeMake(20, 20), 1, false);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 20, 20));
    CGContextSetBlendMode(context, kCGBlendModeClear);
    CGContextSetLineCap(context, kCGLineCapRound);
    CGContextSetLineWidth(context, 6);
    CGContextSetRGBStrokeColor(context, 0, 1, 0, 1);
    CGContextMoveToPoint(context, 5, 10);
    CGContextAddLineToPoint(context, 15, 10);
    CGContextStrokePath(context);
    CGImageRef out = CGBitmapContextCreateImage(context);
    EXPECT_EQ(out->pixelAt(10, 10), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(out->pixelAt(3, 9), (RGBA{0, 0, 0, 0})); // the round cap reaches past the end point
    EXPECT_EQ(out->pixelAt(10, 14), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(out->pixelAt(1, 10), (RGBA{255, 0, 0, 255}));
}

TEST(CGContextBlend, AlphaAndSourceInAffectOnlyTheShape)
{
    CGContextRef context = CGContextCreateImageContext(CGSizeMake(10, 1), 1, false);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 4, 1));
    // Source-in paints only where the shape meets existing pixels, and leaves the rest alone.
    CGContextSetBlendMode(context, kCGBlendModeSourceIn);
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(2, 0, 4, 1));
    CGContextSetBlendMode(context, kCGBlendModeNormal);
    CGContextSetAlpha(context, 0.5);
    CGContextSetRGBFillColor(context, 0, 1, 0, 1);
    CGContextFillRect(context, CGRectMake(8, 0, 1, 1));
    CGImageRef out = CGBitmapContextCreateImage(context);
    EXPECT_EQ(out->pixelAt(1, 0), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(out->pixelAt(3, 0), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(out->pixelAt(4, 0).a, 0);
    EXPECT_NEAR(out->pixelAt(8, 0).a, 128, 1);
    EXPECT_EQ(out->pixelAt(8, 0).g, 255);
}

TEST(CGContextState, SingularTransformDrawsNothingUntilRestored)
{
    CGContextRef context = makeBitmapContext(4, 4);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(CGBitmapContextCreateImage(context)->pixelAt(1, 1).a, 0);
    CGContextRestoreGState(context);
    CGContextRestoreGState(context); // unbalanced: logged and ignored, the context stays usable
    CGContextFillRect(context, CGRectMake(0, 0, 4, 4));
    EXPECT_EQ(CGBitmapContextCreateImage(context)->pixelAt(1, 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(CGContextGetCTM(context), (CGAffineTransform{1, 0, 0, -1, 0, 4}));
}

TEST(CGContextSnapshot, LaterDrawingLeavesImagesAloneAndKeepsTheDrawing)
{
    // Small pictures are copied; big ones hand their pages over and get them back on the next draw.
    for (size_t width : {3, 1024}) {
        CGContextRef context = makeBitmapContext(width, 512);
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, width, 512));
        CGImageRef red = CGBitmapContextCreateImage(context);
        CGImageRef again = CGBitmapContextCreateImage(context);

        CGContextSetRGBFillColor(context, 0, 1, 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 1, 1)); // bottom-left pixel
        CGImageRef green = CGBitmapContextCreateImage(context);
        green.reset(); // no image holds the pixels now
        CGContextSetRGBFillColor(context, 0, 0, 1, 1);
        CGContextFillRect(context, CGRectMake(width - 1, 511, 1, 1)); // top-right pixel
        CGImageRef blue = CGBitmapContextCreateImage(context);

        for (const CGImageRef& image : {red, again})
            for (size_t y : {0, 255, 511})
                for (size_t x : {size_t(0), width - 1})
                    EXPECT_EQ(image->pixelAt(x, y), (RGBA{255, 0, 0, 255})) << width << ": " << x << "," << y;
        EXPECT_EQ(blue->pixelAt(0, 511), (RGBA{0, 255, 0, 255})) << width;
        EXPECT_EQ(blue->pixelAt(width - 1, 0), (RGBA{0, 0, 255, 255})) << width;
        EXPECT_EQ(blue->pixelAt(1, 300), (RGBA{255, 0, 0, 255})) << width;
    }
}

TEST(CGBitmapContextCreate, CallerBufferKeepsItsLayout)
{
    // Two pixels: the first starts blue in the caller's buffer, the second gets a red fill.
    struct Case {
        const char* name;
        uint32_t info;
        std::array<int, 4> order; // byte offsets of R, G, B, A
    };
    const Case cases[] = {
        {"RGBA", kCGImageAlphaPremultipliedLast, {0, 1, 2, 3}},
        {"RGBA big", uint32_t(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Big, {0, 1, 2, 3}},
        {"ARGB", uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Big, {1, 2, 3, 0}},
        {"ABGR", uint32_t(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Little, {3, 2, 1, 0}},
        {"BGRA native", uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little, {2, 1, 0, 3}},
        {"RGBX", kCGImageAlphaNoneSkipLast, {0, 1, 2, 3}},
    };
    for (const Case& k : cases) {
        alignas(4) uint8_t buffer[2 * 8] = {};
        auto put = [&](int pixel, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
            uint8_t* p = buffer + pixel * 8; // 8 bytes per row: one pixel and padding
            p[k.order[0]] = r, p[k.order[1]] = g, p[k.order[2]] = b, p[k.order[3]] = a;
        };
        put(0, 0, 0, 255, 255);
        CGContextRef context = CGBitmapContextCreate(buffer, 1, 2, 8, 8, CGColorSpaceCreateDeviceRGB(), k.info);
        ASSERT_TRUE(context) << k.name;
        CGContextSetRGBFillColor(context, 1, 0, 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 1, 1)); // y up: the bottom row, pixel 1
        CGContextRelease(context);
        const uint8_t* top = buffer;
        const uint8_t* bottom = buffer + 8;
        EXPECT_EQ(top[k.order[2]], 255) << k.name;
        EXPECT_EQ(top[k.order[0]], 0) << k.name;
        EXPECT_EQ(bottom[k.order[0]], 255) << k.name;
        EXPECT_EQ(bottom[k.order[2]], 0) << k.name;
        EXPECT_EQ(bottom[k.order[3]], 255) << k.name;
        EXPECT_EQ(buffer[4 + k.order[0]], 0) << k.name << ": padding written";
    }
}

TEST(CGBitmapContextCreate, FlushWritesTheDrawingSoFar)
{
    uint8_t rgba[4] = {};
    CGContextRef context =
        CGBitmapContextCreate(rgba, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    CGContextSetRGBFillColor(context, 0, 1, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 1, 1));
    CGContextFlush(context);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[3], 255);
}

TEST(CGBitmapContextCreate, UnusableArgumentsGiveNoContext)
{
    auto rgb = CGColorSpaceCreateDeviceRGB();
    const uint32_t ok = kCGImageAlphaPremultipliedLast;
    uint8_t small[16];
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, rgb, ok));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 16, 0, rgb, ok));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaLast)); // unpremultiplied
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaNone));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, ok | (1u << 8))); // float components
    EXPECT_FALSE(CGBitmapContextCreate(small, 4, 1, 8, 12, rgb, ok));              // rows too short
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, ok));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 40000, 10, 8, 0, rgb, ok));
    EXPECT_FALSE(CGBitmapContextCreate(nullptr, 30000, 30000, 8, 0, rgb, ok));
    EXPECT_FALSE(CGContextCreateImageContext(CGSizeMake(0, 5), 1, false));
    EXPECT_FALSE(CGContextCreateImageContext(CGSizeMake(5, 5), NAN, false));

    // Null contexts and images are ignored everywhere.
    CGContextRef none;
    CGContextFillRect(none, CGRectMake(0, 0, 1, 1));
    CGContextDrawImage(none, CGRectMake(0, 0, 1, 1), nullptr);
    EXPECT_FALSE(CGBitmapContextCreateImage(none));
    CGContextDrawImage(makeBitmapContext(2, 2), CGRectMake(0, 0, 1, 1), nullptr);
}
