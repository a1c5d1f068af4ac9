#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorHdOperation.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

// Apply inside a tool: the tool's effect, previewed on the screen-sized picture, is carried out
// once on the full-resolution picture. A tool without its row leaves hdBitmap as it is.
void QPPhotoEditorViewController::applyHdOperation()
{
    // The renderers of the tool, on the full-resolution picture; a render that yields nothing
    // leaves it as it was.
    auto hdOperation = [this] {
        if (UIImagePtr result = QPPhotoEditorHdOperation::applyHdOperationOnImage(hdBitmap, toolType, filterIdValue,
                                                                                 frameIdValue, sliderValue))
            hdBitmap = result;
    };

    if (toolType == TOOL_FILTER) {
        // No thumbnail tapped since the tool opened: nothing to carry out.
        if (filterIdValue >= 0)
            hdOperation();
        return;
    }
    if (toolType == TOOL_ORIENTATION) {
        // The taps have already turned and mirrored the full-resolution copy.
        if (orientationHdBitmap)
            hdBitmap = orientationHdBitmap;
        return;
    }
}
