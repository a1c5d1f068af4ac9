#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// The full-resolution pass of each tool plugs in here; until then hdBitmap stays as it is.
void QPPhotoEditorViewController::applyHdOperation() {}
