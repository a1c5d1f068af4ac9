#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

// The full-resolution pass of each tool plugs in here; a tool without its row leaves hdBitmap as
// it is.
void QPPhotoEditorViewController::applyHdOperation()
{
    if (toolType == TOOL_ORIENTATION) {
        // The taps have already turned and mirrored the full-resolution copy.
        if (orientationHdBitmap)
            hdBitmap = orientationHdBitmap;
        return;
    }
}
