#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The adjustment tools: their sliders are still to come, so they only take the bar.
void QPPhotoEditorViewController::launchSliderTool(int32_t) { prepareUserInterfaceForTool(toolType); }
