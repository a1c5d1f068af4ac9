#pragma once
// The image files' orientation (their EXIF value) as a picture's orientation flag, and back.

#include "imageio/CGImageProperties.h"
#include "uikit/UIImage.h"

UIImageOrientation UIImageOrientationFromCGImagePropertyOrientation(CGImagePropertyOrientation orientation);
CGImagePropertyOrientation CGImagePropertyOrientationFromUIImageOrientation(UIImageOrientation orientation);
