/*
 * Applies one tool to the full-resolution image by dispatching on the tool id. Filter and frame go
 * to their own utilities with their ids. The eight adjustment tools are mapped to slider ids and
 * rendered by the slider utility with the slider value. Any other tool, such as crop, draw or
 * text, gives null, and so does an adjustment on a null image.
 */
#include "QPPhotoEditorHdOperation.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSliderUtils.h"

#include "uikit/CIImage+UIKitAdditions.h"

UIImagePtr QPPhotoEditorHdOperation::applyHdOperationOnImage(const UIImagePtr& image, int32_t ToolType,
                                                             int32_t filterIdValue, int32_t frameIdValue, float sliderValue)
{
    // These two tools are checked before the slider mapping, so they use only their ids, and the
    // slider value has no effect on them.
    if (ToolType == TOOL_FILTER)
        return QPPhotoEditorFilterUtils::outputImageWithFilterName(filterIdValue, image);
    if (ToolType == TOOL_FRAME)
        return QPPhotoEditorFrameUtils::outputImageWithFrameId(frameIdValue, image);

    // The adjustments: the slider's renderer on a Core Image picture of the full-resolution image.
    int32_t sliderType = -1;
    if (ToolType == TOOL_ROUND)
        sliderType = QP_SLIDER_ROUND_CORNER;
    else if (ToolType == TOOL_CONTRAST)
        sliderType = QP_SLIDER_CONTRAST;
    else if (ToolType == TOOL_VIGNETTE)
        sliderType = QP_SLIDER_VIGNETTE;
    else if (ToolType == TOOL_SATURATION)
        sliderType = QP_SLIDER_SATURATION;
    else if (ToolType == TOOL_SHARPNESS)
        sliderType = QP_SLIDER_SHARPNESS;
    else if (ToolType == TOOL_EXPOSURE)
        sliderType = QP_SLIDER_EXPOSURE;
    else if (ToolType == TOOL_WARMTH)
        sliderType = QP_SLIDER_WARMTH;
    else if (ToolType == TOOL_PIXELATE)
        sliderType = QP_SLIDER_PIXELATE;
    // Only the adjustment path checks for a null image here; the filter and frame utilities above
    // test the Core Image picture they build themselves.
    if (sliderType >= 0 && image)
        return QPPhotoEditorSliderUtils::outputImageWithSliderType(sliderType, sliderValue, CIImage::initWithImage(image));
    return nullptr;
}
