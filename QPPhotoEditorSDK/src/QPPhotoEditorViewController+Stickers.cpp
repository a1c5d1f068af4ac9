#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The sticker and text tools: their bars are still to come, so they only take the bar.
void QPPhotoEditorViewController::launchImageSticker() { prepareUserInterfaceForTool(toolType); }
void QPPhotoEditorViewController::launchTextStickers() { prepareUserInterfaceForTool(toolType); }
// Bakes the sticker views into the pictures on apply; nothing to bake yet.
void QPPhotoEditorViewController::snapshotImageView() {}
