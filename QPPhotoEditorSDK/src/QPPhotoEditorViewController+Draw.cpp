#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The drawing screen is still to come.
void QPPhotoEditorViewController::presentDrawViewController() {}
