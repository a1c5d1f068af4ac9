#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

// Crop and circle crop: the crop screen is still to come.
void QPPhotoEditorViewController::presentCropViewController() {}
