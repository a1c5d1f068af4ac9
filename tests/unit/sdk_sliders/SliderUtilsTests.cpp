// The adjustment sliders as the slider utilities make them, the render context, and the
// full-resolution pass's adjustment rows.

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorHdOperation.h"
#include "SliderTestSupport.h"

#include "uikit/CIImage+UIKitAdditions.h"

#include "uikit/UIColor.h"
#include "uikit/UISlider.h"

#include <gtest/gtest.h>

namespace {

// Builds an all-zero bitmap of width*scale by height*scale pixels and wraps it at that scale, so
// its size in points is width by height. For example, (100, 200, 3) gives 300 x 600 pixels but 100
// x 200 points. Sizes are truncated by the size_t casts.
UIImagePtr pictureOfPoints(double width, double height, CGFloat scale = 1)
{
    // The pixels stay transparent black because only the picture's size is read.
    CGImageRef bitmap = bitmapOf(size_t(width * scale), size_t(height * scale), [](size_t, size_t) { return 0u; });
    return UIImage::imageWithCGImage(bitmap, scale, UIImageOrientationUp);
}

TEST(SliderUtils, EachAdjustmentGetsItsRangeAndStartValue)
{
    // The preview is 300 x 600 points. The round-corner row's maximum of 100 is the shorter side
    // 300 divided by 3, as the next test traces.
    const UIImagePtr preview = pictureOfPoints(300, 600);
    const struct {
        int32_t type;
        float minimum, maximum, start;
    } table[] = {
        {QP_SLIDER_ROUND_CORNER, 0, 100, 0}, {QP_SLIDER_EXPOSURE, -0.4f, 0.4f, 0}, {QP_SLIDER_CONTRAST, -180, 180, 0},
        {QP_SLIDER_VIGNETTE, -100, 100, 0},  {QP_SLIDER_SATURATION, 0, 2, 1},     {QP_SLIDER_SHARPNESS, -1, 1, 0},
        {QP_SLIDER_WARMTH, -0.5f, 0.5f, 0},  {QP_SLIDER_PIXELATE, 0, 40, 0},
        // Any other type keeps the slider's own range and value.
        {8, 0, 1, 0}, {-1, 0, 1, 0},
    };
    // The frame is arbitrary, but it must come back on the slider exactly as given.
    const CGRect frame = CGRectMake(30, 12, 330, 70);
    for (const auto& row : table) {
        // Tags each failure with the type of the row that failed, since all rows share one set of
        // checks.
        SCOPED_TRACE("slider type " + std::to_string(row.type));
        auto slider = QPPhotoEditorSliderUtils::createSliderWithSliderType(row.type, frame, preview);
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->tag(), row.type);
        EXPECT_EQ(slider->frame(), frame);
        EXPECT_TRUE(slider->isContinuous());
        // An alpha of 0 means the slider's background is clear, whatever its colour components
        // are.
        EXPECT_EQ(slider->backgroundColor()->alpha(), 0);
        EXPECT_EQ(slider->minimumValue(), row.minimum);
        EXPECT_EQ(slider->maximumValue(), row.maximum);
        EXPECT_EQ(slider->value(), row.start);
    }
}

// The maximum is min(shorter side in points / 3, 800). For example, 1080 x 1920 gives 360, and
// 2401 x 9000 gives 2401 / 3 = 800.33, which is capped to 800.
TEST(SliderUtils, TheCornerRadiusGoesToAThirdOfTheShorterSideAtMost800)
{
    const struct {
        UIImagePtr preview;
        float maximum;
    } table[] = {
        {pictureOfPoints(1080, 1920), 360},
        {pictureOfPoints(750, 500), static_cast<float>(500.0 / 3)}, // about 166.67
        {pictureOfPoints(3000, 2600), 800},
        {pictureOfPoints(2401, 9000), 800},        // the third is taken before the limit
        {pictureOfPoints(100, 200, 3), static_cast<float>(100.0 / 3)}, // points, not pixels
        {nullptr, 0},                              // no picture: 0 to 0
    };
    for (const auto& row : table) {
        auto slider = QPPhotoEditorSliderUtils::createSliderWithSliderType(QP_SLIDER_ROUND_CORNER,
                                                                           CGRectMake(0, 0, 300, 70), row.preview);
        EXPECT_EQ(slider->minimumValue(), 0);
        // The expected values are computed in double and then cast to float, so the equality holds
        // only if the code arrives at the same float.
        EXPECT_EQ(slider->maximumValue(), row.maximum);
        EXPECT_EQ(slider->value(), 0);
    }
}

TEST(SliderUtils, OneDeviceRGBContextForTheProcess)
{
    const CIContextPtr context = QPPhotoEditorSliderUtils::getContext();
    ASSERT_TRUE(context);
    // Each call must return the same context object, not merely an equal one.
    EXPECT_EQ(QPPhotoEditorSliderUtils::getContext(), context);
    EXPECT_FALSE(context->workingSpaceIsLinear()); // the stored values are adjusted as they are
}

} // namespace

// The full-resolution pass hands each adjustment tool to its slider's renderer, value unchanged.
namespace {

// The tool and slider type pairs are tried with the same two 5 arguments. Each result must match,
// word for word, the slider path rendering the same value, and must differ from the input.
TEST(SliderUtils, TheFullResolutionPassRendersEachAdjustmentToolThroughItsSlider)
{
    // A 40 x 30 opaque gradient: red is 6x (0 to 234), green is 8y (0 to 232) and blue is 120.
    // Because the picture is not uniform, sharpening, pixelating and vignetting all change some
    // pixel.
    const UIImagePtr image = UIImage::imageWithCGImage(bitmapOf(40, 30, [](size_t x, size_t y) {
        return rgba(uint32_t(6 * x), uint32_t(8 * y), 120, 255);
    }));
    const struct {
        int32_t tool, sliderType;
        float value;
    } rows[] = {
        {TOOL_ROUND, QP_SLIDER_ROUND_CORNER, 6},  {TOOL_CONTRAST, QP_SLIDER_CONTRAST, 0.5f},
        {TOOL_VIGNETTE, QP_SLIDER_VIGNETTE, -0.7f}, {TOOL_SATURATION, QP_SLIDER_SATURATION, 1.875f},
        {TOOL_SHARPNESS, QP_SLIDER_SHARPNESS, -0.5f}, {TOOL_EXPOSURE, QP_SLIDER_EXPOSURE, 0.3f},
        {TOOL_WARMTH, QP_SLIDER_WARMTH, 0.4f},     {TOOL_PIXELATE, QP_SLIDER_PIXELATE, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("tool " + std::to_string(row.tool));
        const UIImagePtr out = QPPhotoEditorHdOperation::applyHdOperationOnImage(image, row.tool, 5, 5, row.value);
        ASSERT_TRUE(out);
        // wordsOf turns a null picture into an empty vector. A missing slider render therefore
        // fails here, because out was already asserted non-null.
        EXPECT_EQ(wordsOf(out->CGImage()),
                  wordsOf(adjusted(row.sliderType, row.value, CIImage::initWithImage(image))));
        // Guards against both sides trivially returning the unchanged input.
        EXPECT_NE(wordsOf(out->CGImage()), wordsOf(image->CGImage()));
    }
    // No renderer for these tools, and none without a picture.
    for (int32_t tool : {TOOL_CROP, TOOL_ORIENTATION, TOOL_STICKER, TOOL_SDK, 99, -1})
        EXPECT_FALSE(QPPhotoEditorHdOperation::applyHdOperationOnImage(image, tool, 5, 5, 0.5f)) << tool;
    // A null picture gives null, even for a tool that has a renderer.
    EXPECT_FALSE(QPPhotoEditorHdOperation::applyHdOperationOnImage(nullptr, TOOL_CONTRAST, 5, 5, 0.5f));
}

} // namespace
