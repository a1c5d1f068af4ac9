#include "QPPhotoEditorLUTFilters.h"

#include "coregraphics/CGColor.h"
#include "foundation/DispatchApply.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The colour-cube filter takes no larger cube; beyond it the grid arithmetic would overflow too.
constexpr int64_t kLargestDimension = 64;
// Bands of rows converted in parallel: a lookup is rebuilt on every render, forty times when the
// filter bar opens.
constexpr size_t kBands = 16;

} // namespace

CIFilterPtr QPPhotoEditorLUTFilters::filterWithLUT(const UIImagePtr& lookupImage, int64_t dimension)
{
    const CGImageRef bitmap = lookupImage ? lookupImage->CGImage() : nullptr;
    const int64_t width = bitmap ? int64_t(bitmap->width()) : 0;
    const int64_t height = bitmap ? int64_t(bitmap->height()) : 0;
    const int64_t n = dimension;
    // A missing image is 0 x 0 and fails the grid test like any other wrong size.
    const bool validDimension = n > 0 && n <= kLargestDimension;
    const int64_t columns = validDimension ? width / n : 0;
    const int64_t rows = validDimension ? height / n : 0;
    if (!validDimension || width != columns * n || height != rows * n || columns * rows != n) {
        NSLog("Invalid colorLUT");
        return nullptr;
    }

    RGBABitmap pixels = createRGBABitmapFromImage(bitmap);
    if (!pixels)
        return nullptr;

    const size_t entries = size_t(n * n * n);
    auto* cube = static_cast<float*>(std::malloc(entries * 4 * sizeof(float)));
    if (!cube)
        return nullptr;
    // Each run of n pixels along a tile's row is n consecutive cube entries, so the bitmap is read
    // in memory order, one band of rows per task.
    static const std::array<float, 256> kOverTwoFiftyFive = [] {
        std::array<float, 256> table{};
        for (size_t v = 0; v < 256; ++v)
            table[v] = float(v) / 255.0f;
        return table;
    }();
    const size_t bitmapRows = size_t(rows * n);
    const size_t bands = std::min<size_t>(bitmapRows, kBands);
    dispatch_apply_slots(bands, 0, [&](size_t band, size_t) {
        for (size_t row = bitmapRows * band / bands; row < bitmapRows * (band + 1) / bands; ++row) {
            const int64_t r = int64_t(row) / n, y = int64_t(row) % n;
            const uint8_t* source = pixels.get() + row * size_t(width) * 4;
            for (int64_t c = 0; c < columns; ++c) {
                float* entry = cube + (((r * columns + c) * n + y) * n) * 4;
                for (int64_t k = 0; k < n * 4; ++k)
                    entry[k] = kOverTwoFiftyFive[source[k]];
                source += n * 4;
            }
        }
    });
    pixels.reset();

    CIFilterPtr filter = CIFilter::filterWithName("CIColorCube");
    // The data owns the cube from here on, filter or not.
    NSDataPtr data = NSData::dataWithBytesNoCopy(cube, entries * 4 * sizeof(float), true);
    if (!filter)
        return nullptr;
    filter->setValue(data, "inputCubeData");
    filter->setValue(double(n), "inputCubeDimension");
    return filter;
}

QPPhotoEditorLUTFilters::RGBABitmap QPPhotoEditorLUTFilters::createRGBABitmapFromImage(const CGImageRef& image)
{
    if (!image)
        return nullptr;
    const size_t width = image->width(), height = image->height();
    if (width == 0 || height == 0 || width > std::numeric_limits<size_t>::max() / 4 / height)
        return nullptr;
    RGBABitmap bitmap(static_cast<uint8_t*>(std::malloc(width * height * 4)));
    if (!bitmap)
        return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    if (!space)
        return nullptr;
    CGColorSpaceRelease(space);
    // Drawing the bitmap at its own size into a premultiplied RGBA bitmap context over the buffer
    // copies every pixel as it is, its bytes reordered; done here directly, which spares the
    // drawing context a pixel buffer of its own (a fresh megabyte, page by page, per lookup).
    const size_t bands = std::min(height, kBands);
    dispatch_apply_slots(bands, 0, [&](size_t band, size_t) {
        for (size_t y = height * band / bands; y < height * (band + 1) / bands; ++y) {
            const auto* source = reinterpret_cast<const uint32_t*>(image->row(y)); // 0xAARRGGBB
            uint8_t* target = bitmap.get() + y * width * 4;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t word = source[x];
                target[4 * x + 0] = uint8_t(word >> 16);
                target[4 * x + 1] = uint8_t(word >> 8);
                target[4 * x + 2] = uint8_t(word);
                target[4 * x + 3] = uint8_t(word >> 24);
            }
        }
    });
    return bitmap;
}
