#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The frame tool: its bar of frames is still to come, so it only takes the bar.
void QPPhotoEditorViewController::launchFrames() { prepareUserInterfaceForTool(toolType); }
