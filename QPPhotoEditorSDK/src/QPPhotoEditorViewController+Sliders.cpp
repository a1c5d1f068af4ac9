#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSliderUtils.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UISlider.h"

#include <optional>

// The eight adjustment tools: one slider in the bar; every change renders the adjustment over
// the tool's start picture (ciInputImage), so only the latest value shows and nothing builds up.

namespace {

// What a slider of `type` at `value` stores in sliderValue, which is also the filter's
// parameter; none for a type that is no adjustment.
std::optional<float> mappedSliderValue(NSInteger type, float value)
{
    if (type == QP_SLIDER_ROUND_CORNER || type == QP_SLIDER_EXPOSURE || type == QP_SLIDER_SHARPNESS ||
        type == QP_SLIDER_WARMTH || type == QP_SLIDER_PIXELATE)
        return value;
    if (type == QP_SLIDER_CONTRAST)
        return value / 255;
    if (type == QP_SLIDER_VIGNETTE)
        return value / 100;
    if (type == QP_SLIDER_SATURATION)
        return value < 1.5f ? value : value * 1.25f;
    return std::nullopt;
}

} // namespace

void QPPhotoEditorViewController::launchSliderTool(int32_t sliderType)
{
    prepareUserInterfaceForTool(toolType);
    ciInputImage = CIImage::initWithImage(preview);
    // Not moved yet: apply leaves the full-resolution picture alone.
    sliderValue = static_cast<float>(SLIDER_INITIAL_VALUE);

    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    auto slider = QPPhotoEditorUIUtils::createSlider(self, sliderType);
    slider->addTarget(self, &QPPhotoEditorViewController::sliderAction, UIControlEventValueChanged);
    if (auto content = qpBottomContentView.lock())
        content->addSubview(slider);
}

void QPPhotoEditorViewController::sliderAction(const std::shared_ptr<UISlider>& sender)
{
    if (!sender)
        return;
    const NSInteger type = sender->tag();
    const std::optional<float> mapped = mappedSliderValue(type, sender->value());
    if (!mapped)
        return;
    sliderValue = *mapped;
    // A render that yields nothing leaves the shown picture as it is.
    if (UIImagePtr picture = QPPhotoEditorSliderUtils::outputImageWithSliderType(static_cast<int32_t>(type),
                                                                                 sliderValue, ciInputImage))
        setImageViewWithImage(picture);
}
