#pragma once
// What the view toolkit adds to Core Image: CIImage::initWithImage, declared with CIImage and
// defined here, above both. Include this header where a picture becomes an image recipe.

#include "coreimage/CIImage.h"
#include "uikit/UIImage.h"
