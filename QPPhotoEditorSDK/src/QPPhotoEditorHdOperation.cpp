#include "QPPhotoEditorHdOperation.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

UIImagePtr QPPhotoEditorHdOperation::applyHdOperationOnImage(const UIImagePtr& image, int32_t ToolType,
                                                             int32_t filterIdValue, int32_t, float)
{
    if (ToolType == TOOL_FILTER)
        return QPPhotoEditorFilterUtils::outputImageWithFilterName(filterIdValue, image);
    return nullptr;
}
