/*
 * Builds a Core Image recipe from a UIImage's CGImage; a null image gives null.
 */
#include "uikit/CIImage+UIKitAdditions.h"

CIImagePtr CIImage::initWithImage(const UIImagePtr& image)
{
    if (!image)
        return nullptr;
    return initWithCGImage(image->CGImage());
}
