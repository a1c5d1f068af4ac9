#pragma once
// Bitmaps, contexts and comparisons for the Core Image tests.

#include "coreimage/CIContext.h"
#include "coreimage/CIImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

inline uint32_t word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return (a << 24) | (r << 16) | (g << 8) | b; }

// A bitmap from 32-bit words, top row first.
inline CGImageRef makeBitmap(size_t width, size_t height, const std::vector<uint32_t>& words)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    std::memcpy(pixels->data(), words.data(), words.size() * 4);
    return CGImage::createWithPixels(std::move(pixels));
}

inline std::vector<uint32_t> wordsOf(const CGImageRef& image)
{
    if (!image)
        return {};
    std::vector<uint32_t> out(image->width() * image->height());
    for (size_t y = 0; y < image->height(); ++y)
        std::memcpy(out.data() + y * image->width(), image->row(y), image->width() * 4);
    return out;
}

// Valid premultiplied pixels: mostly opaque, some translucent, some transparent (one in
// `translucentEvery`; 0 for all opaque).
inline std::vector<uint32_t> randomPixels(size_t count, unsigned seed, unsigned translucentEvery = 4)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> out(count);
    for (auto& w : out) {
        uint32_t a = translucentEvery && rng() % translucentEvery == 0 ? rng() % 256 : 255;
        w = word(rng() % (a + 1), rng() % (a + 1), rng() % (a + 1), a);
    }
    return out;
}

inline CIImagePtr randomImage(size_t width, size_t height, unsigned seed, unsigned translucentEvery = 4)
{
    return CIImage::initWithCGImage(makeBitmap(width, height, randomPixels(width * height, seed, translucentEvery)));
}

inline CIContextPtr makeContext(bool linear, int64_t tileSize = 256, int64_t threads = 0)
{
    CIContextOptions options{{kCIContextTileSize, tileSize}, {kCIContextThreadCount, threads}};
    if (!linear)
        options[kCIContextWorkingColorSpace] = CGColorSpaceCreateDeviceRGB();
    return CIContext::contextWithOptions(options);
}

// Components of a word, premultiplied, over 255: r, g, b, a.
inline std::array<double, 4> unitComponents(uint32_t w)
{
    return {double((w >> 16) & 0xFF) / 255, double((w >> 8) & 0xFF) / 255, double(w & 0xFF) / 255,
            double(w >> 24) / 255};
}

// Largest difference of any component between two equally long word lists, in bytes.
inline int largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int most = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return most;
}
