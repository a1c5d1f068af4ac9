#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The filter tool: its bar of thumbnails is still to come, so it only takes the bar.
void QPPhotoEditorViewController::launchFilters() { prepareUserInterfaceForTool(toolType); }
