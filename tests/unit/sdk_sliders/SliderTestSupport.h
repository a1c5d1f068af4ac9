#pragma once
// Small pictures for the adjustment tests, addressed as the kernels see them: column x from the
// left, row y counted from the bottom.

#include "QPPhotoEditorSliderUtils.h"

#include "coregraphics/CGImage.h"
#include "coregraphics/CGPixelBuffer.h"
#include "coreimage/CIImage.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// A premultiplied pixel word.
inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }
inline int red(uint32_t w) { return int(w >> 16 & 0xFF); }
inline int green(uint32_t w) { return int(w >> 8 & 0xFF); }
inline int blue(uint32_t w) { return int(w & 0xFF); }
inline int alpha(uint32_t w) { return int(w >> 24); }

inline CGImageRef bitmapOf(size_t width, size_t height, const std::function<uint32_t(size_t x, size_t y)>& pixel)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t row = 0; row < height; ++row) {
        auto* words = reinterpret_cast<uint32_t*>(pixels->row(row));
        for (size_t x = 0; x < width; ++x)
            words[x] = pixel(x, height - 1 - row);
    }
    return CGImage::createWithPixels(std::move(pixels));
}

inline CIImagePtr imageOf(size_t width, size_t height, const std::function<uint32_t(size_t x, size_t y)>& pixel)
{
    return CIImage::initWithCGImage(bitmapOf(width, height, pixel));
}

inline CIImagePtr uniformImage(size_t width, size_t height, uint32_t pixel)
{
    return imageOf(width, height, [pixel](size_t, size_t) { return pixel; });
}

// Valid premultiplied pixels, every fourth one translucent and some of those transparent.
inline CIImagePtr randomImage(size_t width, size_t height, unsigned seed)
{
    std::mt19937 rng(seed);
    return imageOf(width, height, [&rng](size_t, size_t) {
        const uint32_t a = rng() % 4 == 0 ? rng() % 256 : 255;
        return rgba(rng() % (a + 1), rng() % (a + 1), rng() % (a + 1), a);
    });
}

inline uint32_t pixelAt(const CGImageRef& image, size_t x, size_t y)
{
    uint32_t w;
    std::memcpy(&w, image->row(image->height() - 1 - y) + x * 4, 4);
    return w;
}

inline std::vector<uint32_t> wordsOf(const CGImageRef& image)
{
    std::vector<uint32_t> out;
    if (!image)
        return out;
    out.resize(image->width() * image->height());
    for (size_t row = 0; row < image->height(); ++row)
        std::memcpy(out.data() + row * image->width(), image->row(row), image->width() * 4);
    return out;
}

// The picture rendered through the adjustments' context.
inline CGImageRef rendered(const CIImagePtr& image)
{
    return image ? QPPhotoEditorSliderUtils::getContext()->createCGImage(image, image->extent()) : nullptr;
}

// One adjustment through the editor's render entry; null when it yields no picture.
inline CGImageRef adjusted(int32_t sliderType, float value, const CIImagePtr& input)
{
    UIImagePtr picture = QPPhotoEditorSliderUtils::outputImageWithSliderType(sliderType, value, input);
    return picture ? picture->CGImage() : nullptr;
}

// A component in 0...1 as the 8-bit render stores it.
inline int byteOf(double component) { return int(std::lround(std::clamp(component, 0.0, 1.0) * 255)); }
