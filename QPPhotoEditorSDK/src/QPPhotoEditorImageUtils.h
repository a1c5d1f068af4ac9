#pragma once
// Making and resizing the editor's two copies of the picture: the full-resolution image and the
// screen-sized preview. Sizes here are pixel sizes; every image made here has scale 1 and the up
// orientation.

#include "coregraphics/CGGeometry.h"
#include "uikit/UIColor.h"
#include "uikit/UIImage.h"

#include <cstdint>

class QPPhotoEditorImageUtils {
public:
    QPPhotoEditorImageUtils() = delete;

    // The preview: a landscape picture limited by its width to nine tenths of the screen's shorter
    // pixel side, a portrait or square one by its height to six tenths of the longer side; a
    // picture that already fits is copied, never enlarged. Null for a picture without pixels.
    static UIImagePtr downscaleHdImage(const UIImagePtr& image);
    // A new image of toSize's size with the picture stretched into that rectangle (origin included).
    static UIImagePtr scaleImage(const UIImagePtr& image, CGRect toSize);
    // A pixel copy of the stored bitmap (callers pass upright pictures).
    static UIImagePtr copyImage(const UIImagePtr& image);
    // 0xRRGGBB as an opaque colour; bits above the low 24 are ignored.
    static UIColorPtr UIColorFromRGB(int32_t rgbValue);
};
