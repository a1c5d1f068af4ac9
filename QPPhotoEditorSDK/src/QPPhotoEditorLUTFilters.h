#pragma once
// Colour lookup images turned into the colour-cube filter.
//
// A lookup image of a cube of dimension N is a grid of C x R square tiles of N x N pixels with
// C x R = N (for N = 64: 512 x 512 as 8 x 8 tiles, or 64 x 4096 ... 4096 x 64). Tiles count row
// by row from the top left; tile t holds blue index t, and its pixel (x, y) (y down from the
// tile's top) the entry of red index x and green index y. Entries are the pixels' device RGB
// components with premultiplied alpha, each over 255.

#include "coreimage/CIFilter.h"
#include "coregraphics/CGImage.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

class QPPhotoEditorLUTFilters {
public:
    QPPhotoEditorLUTFilters() = delete;

    struct FreeBuffer {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    // W x H pixels of 4 bytes (red, green, blue, alpha; premultiplied), rows of exactly W x 4
    // bytes, top row first.
    using RGBABitmap = std::unique_ptr<uint8_t[], FreeBuffer>;

    // A new "CIColorCube" filter holding the cube of `lookupImage` (the cube data handed over
    // without a copy), or null: "Invalid colorLUT" goes to the system log when the image is
    // missing or its size is no grid of `dimension` tiles; nothing is logged when its pixels
    // cannot be had or the cube's memory cannot.
    static CIFilterPtr filterWithLUT(const UIImagePtr& lookupImage, int64_t dimension);

    // The bitmap's pixels as an RGBA bitmap; null when the memory, the colour space or the
    // drawing context cannot be had (or for no bitmap).
    static RGBABitmap createRGBABitmapFromImage(const CGImageRef& image);
};
