// The editor's kernels, compiled from their text and applied the way the editor applies them,
// through whole renders of a device-RGB context: the documented numbers come out of the bitmap.

#include "coreimage/CIContext.h"
#include "coreimage/CIKernel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "CoreImageTestSupport.h"
#include "EditorKernelTexts.h"

namespace {

using editor_kernels::kAdjustmentKernels;
using editor_kernels::kFrameKernel;


class EditorKernelRenders : public testing::Test {
protected:
    void SetUp() override
    {
        kernels = CIKernel::kernelsWithString(kAdjustmentKernels);
        ASSERT_EQ(kernels.size(), 6u);
    }

    // A colour kernel over the image's extent; the callback asks for the whole input, as the
    // editor's does.
    CIImagePtr colour(size_t index, const CIImagePtr& image, std::vector<CIKernelArgument> uniforms) const
    {
        std::vector<CIKernelArgument> arguments{image};
        arguments.insert(arguments.end(), uniforms.begin(), uniforms.end());
        const CGRect whole = image->extent();
        return kernels[index]->applyWithExtent(whole, [whole](int, CGRect) { return whole; }, arguments);
    }
    CIImagePtr pixelate(const CIImagePtr& image, double radius) const
    {
        return std::static_pointer_cast<const CIWarpKernel>(kernels[5])
            ->applyWithExtent(image->extent(), [](int, CGRect r) { return r; }, image, {radius});
    }

    std::vector<CIKernelPtr> kernels;
};

CIImagePtr uniform(size_t width, size_t height, uint32_t pixel)
{
    return CIImage::initWithCGImage(makeBitmap(width, height, std::vector<uint32_t>(width * height, pixel)));
}

// The rendered word at working (x, y) of an image whose extent starts at the origin.
uint32_t pixelAt(const std::vector<uint32_t>& words, int64_t width, int64_t height, int64_t x, int64_t y)
{
    return words[size_t((height - 1 - y) * width + x)];
}

std::vector<uint32_t> render(const CIImagePtr& image, int64_t tile = 256)
{
    return wordsOf(makeContext(false, tile)->createCGImage(image, image->extent()));
}

int channel(uint32_t w, int c) { return int((c == 3 ? w >> 24 : w >> (16 - 8 * c)) & 0xFF); } // 0 r, 1 g, 2 b, 3 a

} // namespace

TEST_F(EditorKernelRenders, ZeroParametersGiveThePictureBack)
{
    auto pixels = randomPixels(37 * 23, 3);
    auto image = CIImage::initWithCGImage(makeBitmap(37, 23, pixels));
    const double w = 37, h = 23;
    // Round corners at radius 0: the upper right corner's centre lies at (w - 1, h - 1), so its one
    // pixel, whose centre is 0.7 away, is still cut; every other pixel stays.
    auto corners = render(colour(0, image, {0.0, w, h}));
    auto expected = pixels;
    expected[36] = 0;
    EXPECT_EQ(corners, expected);
    EXPECT_EQ(render(colour(1, image, {0.0})), pixels);
    EXPECT_EQ(render(colour(2, image, {0.0, w, h})), pixels);
    EXPECT_EQ(render(colour(3, image, {0.0})), pixels);
    EXPECT_EQ(render(colour(4, image, {0.0})), pixels);
    EXPECT_EQ(render(pixelate(image, 0.0)), pixels);
}

TEST_F(EditorKernelRenders, ColourAdjustmentsGiveTheirNumbers)
{
    struct Case {
        const char* what;
        size_t kernel;
        double parameter;
        uint32_t in;
        double expected[3]; // red, green, blue after the kernel, before rounding to bytes
    };
    const double q = 64.0 / 255, half = 128.0 / 255;
    const double k = 180.0 / 255;
    const double pi = 3.1415926;
    const Case cases[] = {
        {"contrast 180/255 on red 0.25", 1, k, word(64, 128, 255, 255),
         {(q - 0.5) * k + q, (half - 0.5) * k + half, 1.0}},
        {"exposure leaves 0 and 1, moves the middle", 3, 0.4, word(0, 128, 255, 255),
         {0.0, half + std::sin(pi * half) * 0.4, 1.0}},
        {"warmth 0.5", 4, 0.5, word(64, 64, 64, 255), {q + 0.25, q + 0.5 / 3, q}},
        {"warmth -0.5", 4, -0.5, word(64, 64, 64, 255), {q, q, q + 0.5}},
    };
    for (const Case& c : cases) {
        auto out = render(colour(c.kernel, uniform(5, 3, c.in), {c.parameter}));
        ASSERT_EQ(out.size(), 15u);
        for (uint32_t p : out) {
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(channel(p, ch), std::clamp(c.expected[ch], 0.0, 1.0) * 255, 0.51) << c.what << " " << ch;
            EXPECT_EQ(channel(p, 3), 255);
        }
    }
}

TEST_F(EditorKernelRenders, VignetteIsStrongestInTheCornersAndNothingAtTheCentre)
{
    // 200 x 100 white, strength -1: the corner pixel centre (0.5, 0.5) maps to (0.5, 1.0) and
    // changes by about -0.985; the middle barely changes.
    auto out = render(colour(2, uniform(200, 100, word(255, 255, 255, 255)), {-1.0, 200.0, 100.0}));
    ASSERT_EQ(out.size(), 20000u);
    EXPECT_NEAR(channel(pixelAt(out, 200, 100, 0, 0), 0), (1 - 19701.25 / 20000) * 255, 0.51);
    EXPECT_EQ(channel(pixelAt(out, 200, 100, 100, 50), 0), 255);
    EXPECT_EQ(channel(pixelAt(out, 200, 100, 199, 99), 3), 255);
}

TEST_F(EditorKernelRenders, RoundCornersCutTheCornersOnly)
{
    // 40 x 30, radius 10: the lower left corner's centre is (10, 10), the upper right's (29, 19).
    const int64_t w = 40, h = 30;
    auto out = render(colour(0, uniform(size_t(w), size_t(h), word(200, 100, 50, 255)), {10.0, double(w), double(h)}));
    const uint32_t kept = word(200, 100, 50, 255);
    EXPECT_EQ(pixelAt(out, w, h, 0, 0), 0u) << "cut: transparent";
    EXPECT_EQ(pixelAt(out, w, h, 39, 29), 0u);
    EXPECT_EQ(pixelAt(out, w, h, 3, 3), kept) << "(3.5, 3.5) lies 9.19 from (10, 10)";
    EXPECT_EQ(pixelAt(out, w, h, 2, 2), 0u) << "(2.5, 2.5) lies 10.6 from (10, 10)";
    EXPECT_EQ(pixelAt(out, w, h, 20, 0), kept);
    EXPECT_EQ(pixelAt(out, w, h, 0, 15), kept);
    // The upper right corner lies one pixel further in: (36.5, 26.5) is 10.6 from (29, 19).
    EXPECT_EQ(pixelAt(out, w, h, 36, 26), 0u);
    EXPECT_EQ(pixelAt(out, w, h, 35, 25), kept);
}

TEST_F(EditorKernelRenders, PixelateCellsStartAtTheLowerLeftAndLastCellsReadOutside)
{
    // 105 x 20, radius 10: cells x = 0, 20, ..., 100; the cells from x = 100 sample at x = 110,
    // outside the picture, and come out transparent. A fractional radius 2.5 gives cells of 5.
    const int64_t w = 105, h = 20;
    auto pixels = randomPixels(size_t(w * h), 8, 0);
    auto image = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    auto out = render(pixelate(image, 10), 16);
    EXPECT_EQ(out, render(pixelate(image, 10), 4096));
    EXPECT_EQ(pixelAt(out, w, h, 100, 5), 0u);
    EXPECT_EQ(pixelAt(out, w, h, 104, 19), 0u);
    EXPECT_EQ(pixelAt(out, w, h, 0, 0), pixelAt(out, w, h, 19, 19));
    EXPECT_NE(pixelAt(out, w, h, 99, 0), 0u);

    auto fine = render(pixelate(image, 2.5));
    for (int64_t x = 0; x < 10; ++x)
        EXPECT_EQ(pixelAt(fine, w, h, x, 7), pixelAt(fine, w, h, x / 5 * 5, 5)) << x;
    // Centres (2.5, 7.5) fall on pixel centres: the pixel itself.
    EXPECT_EQ(pixelAt(fine, w, h, 0, 5), pixels[size_t((h - 1 - 7) * w + 2)]);
}

TEST(EditorFrameKernelRender, TheFrameReplacesThePhotoWhereItIsNotTransparent)
{
    auto frameKernel = CIKernel::kernelWithString(kFrameKernel);
    ASSERT_TRUE(frameKernel);
    auto apply = [&](const CIImagePtr& photo, const CIImagePtr& frame) {
        const CGRect p = photo->extent(), f = frame->extent();
        return frameKernel->applyWithExtent(p, [p](int, CGRect) { return p; },
                                            {CISampler::samplerWithImage(photo), CISampler::samplerWithImage(frame),
                                             double(float(p.size.width) / float(f.size.width)),
                                             double(float(p.size.height) / float(f.size.height))});
    };
    // Same size: transparent, the smallest non-zero alpha, opaque.
    auto photo = CIImage::initWithCGImage(
        makeBitmap(3, 1, {word(10, 20, 30, 255), word(40, 50, 60, 255), word(70, 80, 90, 255)}));
    auto frame = CIImage::initWithCGImage(makeBitmap(3, 1, {0, word(1, 0, 0, 1), word(255, 0, 0, 255)}));
    EXPECT_EQ(render(apply(photo, frame)), (std::vector<uint32_t>{word(10, 20, 30, 255), word(1, 0, 0, 1),
                                                                  word(255, 0, 0, 255)}));

    // A 10 x 8 frame over a 20 x 12 photo: ratios 2 and 1.5; opaque red left half, clear right half.
    std::vector<uint32_t> half(80);
    for (size_t i = 0; i < 80; ++i)
        half[i] = i % 10 < 5 ? word(255, 0, 0, 255) : 0;
    auto out = render(apply(uniform(20, 12, word(0, 0, 255, 255)), CIImage::initWithCGImage(makeBitmap(10, 8, half))));
    ASSERT_EQ(out.size(), 240u);
    // (4, 6) reads the frame at (2.25, 4.33), inside the red half; (12, 6) at (6.25, 4.33), clear.
    EXPECT_EQ(pixelAt(out, 20, 12, 4, 6), word(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(out, 20, 12, 8, 5), word(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(out, 20, 12, 12, 6), word(0, 0, 255, 255));
    EXPECT_EQ(pixelAt(out, 20, 12, 19, 6), word(0, 0, 255, 255));
    // Where the interpolation meets the clear half or the frame's edge, the partly clear frame
    // still replaces the photo.
    for (uint32_t p : {pixelAt(out, 20, 12, 9, 6), pixelAt(out, 20, 12, 0, 0)}) {
        EXPECT_EQ(p & 0xFFFF, 0u);
        EXPECT_GT(p >> 24, 0u);
        EXPECT_LT(p >> 24, 255u);
    }
}
