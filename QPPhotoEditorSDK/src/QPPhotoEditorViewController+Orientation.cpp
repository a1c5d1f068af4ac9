#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The orientation tool: its buttons are still to come, so it only takes the bar.
void QPPhotoEditorViewController::launchOrientation() { prepareUserInterfaceForTool(toolType); }
