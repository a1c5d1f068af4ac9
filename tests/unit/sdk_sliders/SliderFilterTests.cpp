// The eight adjustments, rendered through the editor's render entry and its context: the numbers
// each adjustment is known by, read back from the 8-bit result; and the kernel cache.

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSliderFilter.h"
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// --- Each adjustment's arithmetic ---

TEST(SliderAdjustments, ZeroLeavesThePictureAsItWas)
{
    const CIImagePtr input = randomImage(37, 23, 7);
    const std::vector<uint32_t> before = wordsOf(rendered(input));
    // Each adjustment at its neutral value; saturation's is 1, the slider's start.
    const struct {
        int32_t type;
        float value;
    } neutral[] = {{QP_SLIDER_ROUND_CORNER, 0}, {QP_SLIDER_EXPOSURE, 0}, {QP_SLIDER_CONTRAST, 0},
                   {QP_SLIDER_VIGNETTE, 0},     {QP_SLIDER_SATURATION, 1}, {QP_SLIDER_SHARPNESS, 0},
                   {QP_SLIDER_WARMTH, 0},       {QP_SLIDER_PIXELATE, 0}};
    for (const auto& c : neutral) {
        SCOPED_TRACE("slider type " + std::to_string(c.type));
        const CGImageRef out = adjusted(c.type, c.value, input);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), 37u);
        EXPECT_EQ(out->height(), 23u);
        EXPECT_EQ(wordsOf(out), before);
    }
}

TEST(SliderAdjustments, ContrastPullsAwayFromOneHalf)
{
    const CIImagePtr input = uniformImage(4, 4, rgba(64, 128, 191, 255));
    for (float k : {180.0f / 255, -180.0f / 255}) {
        SCOPED_TRACE(k);
        const uint32_t out = pixelAt(adjusted(QP_SLIDER_CONTRAST, k, input), 1, 1);
        auto expected = [k](int byte) {
            const float c = byte / 255.0f;
            return byteOf((c - 0.5f) * k + c);
        };
        EXPECT_NEAR(red(out), expected(64), 1);
        EXPECT_EQ(green(out), 128); // next to one half: it does not move
        EXPECT_NEAR(blue(out), expected(191), 1);
        EXPECT_EQ(alpha(out), 255);
    }
    // Red a quarter at 180/255: 0.25 - 0.25 * 0.7059, about 0.0735 (here 64/255 gives 0.0752).
    EXPECT_NEAR(red(pixelAt(adjusted(QP_SLIDER_CONTRAST, 180.0f / 255, input), 0, 0)) / 255.0, 0.0735, 0.003);

    // A translucent pixel is adjusted on its straight colour: straight one half stays.
    const CIImagePtr half = uniformImage(2, 2, rgba(64, 64, 64, 128));
    EXPECT_EQ(pixelAt(adjusted(QP_SLIDER_CONTRAST, 0.7f, half), 0, 0), rgba(64, 64, 64, 128));
}

TEST(SliderAdjustments, VignetteGrowsWithTheSquaredDistanceFromTheCentre)
{
    // 200 x 100 is stretched to 200 x 200: the lower left pixel centre (0.5, 0.5) lies at (0.5, 1)
    // there, 19701.25 / 20000 of the way out.
    const CIImagePtr white = uniformImage(200, 100, rgba(255, 255, 255, 255));
    const CGImageRef darker = adjusted(QP_SLIDER_VIGNETTE, -1, white);
    ASSERT_TRUE(darker);
    const int corner = byteOf(1 - 19701.25 / 20000);
    for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_NEAR(red(pixelAt(darker, x, y)), corner, 1);
        EXPECT_EQ(alpha(pixelAt(darker, x, y)), 255);
    }
    EXPECT_EQ(pixelAt(darker, 99, 49), rgba(255, 255, 255, 255)); // next to the centre: almost nothing
    EXPECT_GT(red(pixelAt(darker, 150, 49)), red(pixelAt(darker, 199, 49)));

    const CIImagePtr black = uniformImage(200, 100, rgba(0, 0, 0, 255));
    EXPECT_NEAR(blue(pixelAt(adjusted(QP_SLIDER_VIGNETTE, 1, black), 0, 0)), byteOf(19701.25 / 20000), 1);
}

TEST(SliderAdjustments, ExposureMovesTheMidTonesAndKeepsBlackAndWhite)
{
    const CIImagePtr input = uniformImage(3, 3, rgba(0, 255, 128, 255));
    const uint32_t out = pixelAt(adjusted(QP_SLIDER_EXPOSURE, 0.3f, input), 1, 1);
    EXPECT_EQ(red(out), 0);
    EXPECT_EQ(green(out), 255);
    const double c = 128 / 255.0;
    EXPECT_NEAR(blue(out), byteOf(c + std::sin(M_PI * c) * 0.3), 1); // about 0.5 + 0.3
    EXPECT_EQ(alpha(out), 255);
    EXPECT_NEAR(blue(pixelAt(adjusted(QP_SLIDER_EXPOSURE, -0.4f, input), 0, 0)), byteOf(c - 0.4), 1);
}

TEST(SliderAdjustments, WarmthWarmsRedAndGreenAndCoolsWithBlue)
{
    const CIImagePtr grey = uniformImage(2, 2, rgba(128, 128, 128, 255));
    const uint32_t warm = pixelAt(adjusted(QP_SLIDER_WARMTH, 0.5f, grey), 0, 0);
    EXPECT_NEAR(red(warm), byteOf(128 / 255.0 + 0.25), 1);
    EXPECT_NEAR(green(warm), byteOf(128 / 255.0 + 0.5 / 3), 1);
    EXPECT_EQ(blue(warm), 128);
    const uint32_t cool = pixelAt(adjusted(QP_SLIDER_WARMTH, -0.5f, grey), 0, 0);
    EXPECT_EQ(red(cool), 128);
    EXPECT_EQ(green(cool), 128);
    EXPECT_EQ(blue(cool), 255); // 0.502 + 0.5, clamped when rendered
    // Above 1 is clamped when rendered.
    const CIImagePtr white = uniformImage(2, 2, rgba(255, 255, 255, 255));
    EXPECT_EQ(pixelAt(adjusted(QP_SLIDER_WARMTH, 0.5f, white), 1, 1), rgba(255, 255, 255, 255));
}

TEST(SliderAdjustments, RoundCornersCutTheRightAndUpperCornersOnePixelFurtherIn)
{
    // 20 x 10, radius 4: the left and lower corner centres lie 4 from their edges, the right and
    // upper ones 5 (width - 1 - radius).
    const CIImagePtr input = uniformImage(20, 10, rgba(50, 100, 150, 255));
    const CGImageRef out = adjusted(QP_SLIDER_ROUND_CORNER, 4, input);
    ASSERT_TRUE(out);
    const struct {
        size_t x, y;
        bool kept;
    } cases[] = {
        {0, 0, false}, {1, 1, true},  {0, 1, false}, // from (4, 4): 4.95, 3.54, 4.30
        {18, 1, false}, {17, 2, true}, {19, 0, false}, // from (15, 4): 4.30 (the mirror of (1, 1)), 2.92
        {1, 8, false}, {2, 7, true},                  // from (4, 5): 4.30, 2.92
        {18, 8, false}, {17, 7, true}, {19, 9, false}, // from (15, 5): 4.30, 2.92
        {19, 5, false}, {19, 4, true},                 // from (15, 5): 4.53; (19, 4) is in no corner
        {10, 0, true},  {0, 5, true},  {10, 9, true},  // edges between the corners
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(alpha(pixelAt(out, c.x, c.y)), c.kept ? 255 : 0);
        if (c.kept) {
            EXPECT_EQ(pixelAt(out, c.x, c.y), rgba(50, 100, 150, 255));
        }
    }
}

TEST(SliderAdjustments, SaturationMixesWithTheLuma)
{
    const CIImagePtr input = uniformImage(2, 2, rgba(200, 100, 50, 255));
    const uint32_t grey = pixelAt(adjusted(QP_SLIDER_SATURATION, 0, input), 0, 0);
    const double luma = (0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50) / 255;
    EXPECT_NEAR(red(grey), byteOf(luma), 1);
    EXPECT_EQ(green(grey), red(grey));
    EXPECT_EQ(blue(grey), red(grey));
    // The slider's 2 stores 2.5: further from the luma than the picture itself.
    const uint32_t vivid = pixelAt(adjusted(QP_SLIDER_SATURATION, 2.5f, input), 0, 0);
    EXPECT_NEAR(red(vivid), byteOf(luma + (200 / 255.0 - luma) * 2.5), 1);
    EXPECT_EQ(blue(vivid), 0);
}

TEST(SliderAdjustments, SharpnessBelowZeroBlursAndGrowsThePictureAboveZeroSharpens)
{
    // A dark 40 x 30 block on light grey, 80 x 50.
    const CIImagePtr input = imageOf(80, 50, [](size_t x, size_t y) {
        return x >= 20 && x < 60 && y >= 10 && y < 40 ? rgba(40, 40, 40, 255) : rgba(200, 200, 200, 255);
    });
    // -1: a box blur of radius 12, kept at the extent the blur gives, 12 larger on each side
    // (the picture's pixel (x, y) is at (x + 12, y + 12) in it).
    const CGImageRef blurred = adjusted(QP_SLIDER_SHARPNESS, -1, input);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->width(), 80u + 24);
    EXPECT_EQ(blurred->height(), 50u + 24);
    EXPECT_EQ(alpha(pixelAt(blurred, 0, 0)), 0); // fades out into the transparent outside
    EXPECT_EQ(pixelAt(blurred, 40 + 12, 25 + 12), rgba(40, 40, 40, 255)); // the box fits in the block
    const int edge = red(pixelAt(blurred, 20 + 12, 25 + 12)); // 13 columns in, 12 out
    EXPECT_NEAR(edge, (13 * 40 + 12 * 200) / 25, 2);
    // -0.5: radius 6.
    const CGImageRef less = adjusted(QP_SLIDER_SHARPNESS, -0.5f, input);
    ASSERT_TRUE(less);
    EXPECT_EQ(less->width(), 80u + 12);

    // Above 0: the luminance is sharpened and the picture keeps its size; the edges overshoot.
    const CGImageRef sharp = adjusted(QP_SLIDER_SHARPNESS, 1, input);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->width(), 80u);
    EXPECT_EQ(sharp->height(), 50u);
    EXPECT_LT(red(pixelAt(sharp, 20, 25)), 40); // the dark side of the edge darker
    EXPECT_GT(red(pixelAt(sharp, 19, 25)), 200); // the light side lighter
    EXPECT_EQ(pixelAt(sharp, 40, 25), rgba(40, 40, 40, 255)); // far from an edge: as it was
}

TEST(SliderAdjustments, PixelateTakesEachCellsCentreAnchoredAtTheLowerLeft)
{
    // 105 x 45, red growing with the column and green with the row, so every sample shows where
    // it was taken.
    const CIImagePtr input = imageOf(105, 45, [](size_t x, size_t y) { return rgba(uint32_t(2 * x), uint32_t(4 * y), 50, 255); });
    const struct {
        float radius;
        size_t cell;
        bool centresOnPixels; // a cell of odd side samples at a pixel's centre
    } cases[] = {{10, 20, false}, {2.5f, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        const CGImageRef out = adjusted(QP_SLIDER_PIXELATE, c.radius, input);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->width(), 105u);
        ASSERT_EQ(out->height(), 45u);
        for (size_t y = 0; y < 45; ++y)
            for (size_t x = 0; x < 105; ++x) {
                const double cx = double(x / c.cell * c.cell) + c.radius;
                const double cy = double(y / c.cell * c.cell) + c.radius;
                const uint32_t got = pixelAt(out, x, y);
                if (cx > 105 || cy > 45) {
                    // A cell cut off by the edge samples its centre outside the picture.
                    ASSERT_EQ(got, 0u) << x << "," << y;
                    continue;
                }
                // Sampled between the pixel centres around (cx, cy): value at column cx - 0.5.
                ASSERT_NEAR(red(got), 2 * (cx - 0.5), c.centresOnPixels ? 0 : 1) << x << "," << y;
                ASSERT_NEAR(green(got), 4 * (cy - 0.5), c.centresOnPixels ? 0 : 1) << x << "," << y;
                ASSERT_EQ(alpha(got), 255) << x << "," << y;
            }
    }
}

TEST(SliderAdjustments, NoPictureForAnUnknownTypeOrWithoutInput)
{
    const CIImagePtr input = uniformImage(4, 4, rgba(10, 20, 30, 255));
    for (int32_t type : {8, -1, 1000})
        EXPECT_FALSE(QPPhotoEditorSliderUtils::outputImageWithSliderType(type, 0.5f, input)) << type;
    for (int32_t type = 0; type < 8; ++type)
        EXPECT_FALSE(QPPhotoEditorSliderUtils::outputImageWithSliderType(type, 0.5f, nullptr)) << type;

    auto filter = CIFilter::create<QPPhotoEditorSliderFilter>();
    ASSERT_TRUE(filter);
    filter->setInputImage(input);
    filter->setValue(2.5, "sliderType"); // no whole number: no adjustment
    EXPECT_FALSE(filter->outputImage());
}

TEST(SliderAdjustments, ThePictureComesBackAtScaleOneUpright)
{
    const UIImagePtr picture =
        QPPhotoEditorSliderUtils::outputImageWithSliderType(QP_SLIDER_WARMTH, 0.2f, uniformImage(30, 20, rgba(1, 2, 3, 255)));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->scale(), 1);
    EXPECT_EQ(picture->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(picture->size().width, 30);
    EXPECT_EQ(picture->size().height, 20);
}

// --- The filter and its kernel cache ---

TEST(SliderFilter, PropertiesStartAtZeroAndKeepWhatIsSet)
{
    auto filter = CIFilter::create<QPPhotoEditorSliderFilter>();
    ASSERT_TRUE(filter);
    EXPECT_FALSE(filter->inputImage());
    EXPECT_EQ(filter->sliderType(), 0);
    using Get = float (QPPhotoEditorSliderFilter::*)() const;
    using Set = void (QPPhotoEditorSliderFilter::*)(float);
    const std::pair<Get, Set> properties[] = {
        {&QPPhotoEditorSliderFilter::radius, &QPPhotoEditorSliderFilter::setRadius},
        {&QPPhotoEditorSliderFilter::exposure, &QPPhotoEditorSliderFilter::setExposure},
        {&QPPhotoEditorSliderFilter::contrast, &QPPhotoEditorSliderFilter::setContrast},
        {&QPPhotoEditorSliderFilter::strength, &QPPhotoEditorSliderFilter::setStrength},
        {&QPPhotoEditorSliderFilter::saturation, &QPPhotoEditorSliderFilter::setSaturation},
        {&QPPhotoEditorSliderFilter::sharpness, &QPPhotoEditorSliderFilter::setSharpness},
        {&QPPhotoEditorSliderFilter::warmth, &QPPhotoEditorSliderFilter::setWarmth},
        {&QPPhotoEditorSliderFilter::pixelateRadius, &QPPhotoEditorSliderFilter::setPixelateRadius},
    };
    float value = 0.1f;
    for (const auto& [get, set] : properties) {
        EXPECT_EQ(((*filter).*get)(), 0.0f);
        ((*filter).*set)(value);
        value += 0.7f;
    }
    value = 0.1f;
    for (const auto& [get, set] : properties) {
        EXPECT_EQ(((*filter).*get)(), value); // each its own, as set
        value += 0.7f;
    }
    filter->setSliderType(QP_SLIDER_PIXELATE);
    EXPECT_EQ(filter->sliderType(), 7);
}

TEST(SliderFilter, TheFirstFilterCompilesAllSixKernelsForTheOthers)
{
    QPPhotoEditorSliderKernels cache;
    const CIImagePtr input = randomImage(16, 9, 3);
    auto make = [&](int32_t type) {
        auto filter = CIFilter::create<QPPhotoEditorSliderFilter>(std::ref(cache), std::string(QPPhotoEditorSliderKernels::source));
        filter->setInputImage(input);
        filter->setSliderType(type);
        return filter;
    };
    auto first = make(QP_SLIDER_CONTRAST);
    first->setContrast(0.5f);
    EXPECT_TRUE(rendered(first->outputImage()));
    std::vector<CIKernelPtr> compiled;
    for (int i = 0; i < QPPhotoEditorSliderKernels::Count; ++i)
        compiled.push_back(cache.kernel(QPPhotoEditorSliderKernels::Index(i)));
    for (int32_t type : {QP_SLIDER_ROUND_CORNER, QP_SLIDER_VIGNETTE, QP_SLIDER_EXPOSURE, QP_SLIDER_WARMTH, QP_SLIDER_PIXELATE}) {
        auto filter = make(type);
        filter->setRadius(3);
        filter->setStrength(-0.5f);
        filter->setExposure(0.2f);
        filter->setWarmth(0.2f);
        filter->setPixelateRadius(2);
        EXPECT_TRUE(rendered(filter->outputImage())) << type;
    }
    for (int i = 0; i < QPPhotoEditorSliderKernels::Count; ++i)
        EXPECT_EQ(cache.kernel(QPPhotoEditorSliderKernels::Index(i)), compiled[size_t(i)]); // compiled once
}

TEST(SliderFilter, AKernelTextThatFailsLeavesTheCacheEmptyAndIsTriedAgain)
{
    const std::string good = QPPhotoEditorSliderKernels::source;
    // Swapping the first two kernels keeps six that compile, in the wrong places.
    const size_t second = good.find("kernel vec4 contrast");
    const size_t third = good.find("kernel vec4 vignette");
    const std::string swapped =
        good.substr(second, third - second) + good.substr(0, second) + good.substr(third);
    const std::string badTexts[] = {
        good.substr(0, good.size() - 20),                  // cut off: does not compile
        good.substr(0, good.find("kernel vec2 pixellate")), // five kernels
        swapped,
    };
    const CIImagePtr input = uniformImage(8, 8, rgba(100, 100, 100, 255));
    for (const std::string& bad : badTexts) {
        QPPhotoEditorSliderKernels cache;
        auto make = [&](const std::string& text, int32_t type) {
            auto filter = CIFilter::create<QPPhotoEditorSliderFilter>(std::ref(cache), text);
            EXPECT_TRUE(filter); // the filter is made all the same
            filter->setInputImage(input);
            filter->setSliderType(type);
            return filter;
        };
        for (int32_t type = 0; type < 8; ++type) {
            const bool builtin = type == QP_SLIDER_SATURATION || type == QP_SLIDER_SHARPNESS;
            EXPECT_EQ(bool(make(bad, type)->outputImage()), builtin) << type;
        }
        EXPECT_TRUE(cache.isEmpty());
        // The next filter tries again, here with the good text.
        EXPECT_TRUE(make(good, QP_SLIDER_EXPOSURE)->outputImage());
        EXPECT_FALSE(cache.isEmpty());
        // Once full, a later text is not compiled.
        EXPECT_TRUE(make(bad, QP_SLIDER_PIXELATE)->outputImage());
    }
}

} // namespace
