#pragma once
// Small pictures made in memory, and their pixels as 32-bit premultiplied words (0xAARRGGBB).

#include "coregraphics/CGImage.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace fixtures {

inline uint32_t word(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return (a << 24) | (r << 16) | (g << 8) | b; }

// width x height pixels from a function of (column, row), row 0 at the top.
inline CGImageRef bitmap(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& pixel)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t r = 0; r < height; ++r)
        for (size_t c = 0; c < width; ++c) {
            uint32_t w = pixel(c, r);
            std::memcpy(pixels->row(r) + c * 4, &w, 4);
        }
    return CGImage::createWithPixels(std::move(pixels));
}

inline UIImagePtr picture(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& pixel,
                          CGFloat scale = 1, UIImageOrientation orientation = UIImageOrientationUp)
{
    return UIImage::imageWithCGImage(bitmap(width, height, pixel), scale, orientation);
}

inline UIImagePtr solid(size_t width, size_t height, uint32_t colour)
{
    return picture(width, height, [=](size_t, size_t) { return colour; });
}

// Rows of words, top row first.
using Pixels = std::vector<std::vector<uint32_t>>;

inline Pixels pixelsOf(const CGImageRef& image)
{
    Pixels out(image->height(), std::vector<uint32_t>(image->width()));
    for (size_t r = 0; r < image->height(); ++r)
        std::memcpy(out[r].data(), image->row(r), image->width() * 4);
    return out;
}

inline uint32_t pixelAt(const UIImagePtr& image, size_t column, size_t row)
{
    uint32_t w;
    std::memcpy(&w, image->CGImage()->row(row) + column * 4, 4);
    return w;
}

} // namespace fixtures
