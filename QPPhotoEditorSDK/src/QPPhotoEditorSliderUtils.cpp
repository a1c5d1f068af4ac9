/*
 * Builds the slider for each adjustment with its range and start value, and renders one adjustment
 * of a Core Image picture into a UIImage. A render sets the input, the slider type and the one
 * parameter that type reads on a fresh QPPhotoEditorSliderFilter, then takes its output recipe.
 * That recipe is drawn through a single Core Image context shared by every render, whose working
 * space is device RGB, the space the kernels expect.
 */
#include "QPPhotoEditorSliderUtils.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSliderFilter.h"

#include "coregraphics/CGColor.h"
#include "uikit/UIColor.h"
#include "uikit/UISlider.h"

#include <algorithm>

namespace {

// In each range, start is the value at which the adjustment leaves the picture unchanged: 0 for
// most types, 1 for saturation.
struct SliderRange {
    float minimum, maximum, start;
};

// The largest corner radius: a third of the picture's shorter side in points, divided in double
// precision before the limit, so pictures whose shorter side passes 2400 points get 800.
float roundCornerMaximum(const UIImagePtr& preview)
{
    // With no preview the size is zero, so the round-corner slider runs from 0 to 0. A 900 x 1200
    // point preview gives a maximum of 300.
    const CGSize size = preview ? preview->size() : CGSizeZero;
    const double m = size.width < size.height ? size.width : size.height;
    return std::min(static_cast<float>(m / 3), 800.0f);
}

} // namespace

CIContextPtr QPPhotoEditorSliderUtils::getContext()
{
    // Made on first use and kept for the process; static initialisation makes that first use
    // race-free.
    static const CIContextPtr context =
        CIContext::contextWithOptions({{kCIContextWorkingColorSpace, CGColorSpaceCreateDeviceRGB()}});
    return context;
}

std::shared_ptr<UISlider> QPPhotoEditorSliderUtils::createSliderWithSliderType(int32_t sliderType, CGRect frame,
                                                                             const UIImagePtr& preview)
{
    auto slider = UIView::make<UISlider>(frame);
    slider->setBackgroundColor(UIColor::clearColor());
    // The tag records the slider type on the slider itself.
    slider->setTag(sliderType);
    slider->setContinuous(true);

    SliderRange range;
    // For an unknown type the slider keeps UISlider's default range and value.
    if (sliderType == QP_SLIDER_ROUND_CORNER)
        range = {0, roundCornerMaximum(preview), 0};
    else if (sliderType == QP_SLIDER_EXPOSURE)
        range = {-0.4f, 0.4f, 0};
    else if (sliderType == QP_SLIDER_CONTRAST)
        range = {-180, 180, 0};
    else if (sliderType == QP_SLIDER_VIGNETTE)
        range = {-100, 100, 0};
    else if (sliderType == QP_SLIDER_SATURATION)
        range = {0, 2, 1};
    else if (sliderType == QP_SLIDER_SHARPNESS)
        range = {-1, 1, 0};
    else if (sliderType == QP_SLIDER_WARMTH)
        range = {-0.5f, 0.5f, 0};
    else if (sliderType == QP_SLIDER_PIXELATE)
        range = {0, 40, 0};
    else
        return slider;
    slider->setMinimumValue(range.minimum);
    slider->setMaximumValue(range.maximum);
    slider->setValue(range.start);
    return slider;
}

UIImagePtr QPPhotoEditorSliderUtils::outputImageWithSliderType(int32_t sliderType, float sliderValue,
                                                              const CIImagePtr& inputImage)
{
    // A new filter for each render; the first filter made in the process compiles the shared
    // kernels.
    auto filter = CIFilter::create<QPPhotoEditorSliderFilter>();
    if (!filter)
        return nullptr;
    filter->setInputImage(inputImage);
    filter->setSliderType(sliderType);
    // An unknown type sets no parameter, and the filter's outputImage then gives null.
    if (sliderType == QP_SLIDER_ROUND_CORNER)
        filter->setRadius(sliderValue);
    else if (sliderType == QP_SLIDER_EXPOSURE)
        filter->setExposure(sliderValue);
    else if (sliderType == QP_SLIDER_CONTRAST)
        filter->setContrast(sliderValue);
    else if (sliderType == QP_SLIDER_VIGNETTE)
        filter->setStrength(sliderValue);
    else if (sliderType == QP_SLIDER_SATURATION)
        filter->setSaturation(sliderValue);
    else if (sliderType == QP_SLIDER_SHARPNESS)
        filter->setSharpness(sliderValue);
    else if (sliderType == QP_SLIDER_WARMTH)
        filter->setWarmth(sliderValue);
    else if (sliderType == QP_SLIDER_PIXELATE)
        filter->setPixelateRadius(sliderValue);

    CIImagePtr output = filter->outputImage();
    if (!output)
        return nullptr;
    // The whole output extent is rendered. The bitmap the create call returns is owned here and
    // released once the UIImage has been made from it.
    CGImageRef bitmap = getContext()->createCGImage(output, output->extent());
    if (!bitmap)
        return nullptr;
    UIImagePtr picture = UIImage::imageWithCGImage(bitmap);
    CGImageRelease(bitmap);
    return picture;
}
