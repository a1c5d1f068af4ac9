#pragma once
// The full-resolution pass: the open tool's filter, frame or adjustment rendered again on the
// full-resolution picture when the tool is applied, through the very renderers its previews use.
// Class operation only; main thread.

#include "uikit/UIImage.h"

#include <cstdint>

class QPPhotoEditorHdOperation {
public:
    QPPhotoEditorHdOperation() = delete;

    // What the tool's renderer makes of `image`: the lookup `filterIdValue` for TOOL_FILTER,
    // the frame `frameIdValue` for TOOL_FRAME, the adjustment at `sliderValue` for the eight
    // adjustment tools; null for a tool it does not render.
    static UIImagePtr applyHdOperationOnImage(const UIImagePtr& image, int32_t ToolType, int32_t filterIdValue,
                                              int32_t frameIdValue, float sliderValue);
};
