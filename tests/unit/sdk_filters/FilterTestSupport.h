#pragma once
// Pictures for the filter tests, built pixel by pixel.

#include "coregraphics/CGImage.h"
#include "coregraphics/CGPixelBuffer.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <functional>

namespace filtertest {

// Straight components; stored premultiplied, as every bitmap is.
struct Pixel {
    uint8_t r, g, b, a = 255;
};

inline CGImageRef bitmapOf(size_t width, size_t height, const std::function<Pixel(size_t x, size_t y)>& colour)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x) {
            const Pixel p = colour(x, y);
            auto premultiplied = [&](uint8_t c) { return uint32_t((c * p.a + 127) / 255); };
            row[x] = uint32_t(p.a) << 24 | premultiplied(p.r) << 16 | premultiplied(p.g) << 8 | premultiplied(p.b);
        }
    }
    return CGImage::createWithPixels(std::move(pixels));
}

inline UIImagePtr pictureOf(size_t width, size_t height, const std::function<Pixel(size_t x, size_t y)>& colour)
{
    return UIImage::imageWithCGImage(bitmapOf(width, height, colour));
}

// The stored (premultiplied) word of a pixel: 0xAARRGGBB.
inline uint32_t storedWord(const CGImageRef& image, size_t x, size_t y)
{
    return reinterpret_cast<const uint32_t*>(image->row(y))[x];
}

} // namespace filtertest
