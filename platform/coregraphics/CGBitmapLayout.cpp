/*
 * Turns a bitmap-info word into byte offsets inside a 32-bit pixel, and converts pixel rows
 * between such a layout and the native layout Cairo draws into. fromBitmapInfo accepts only
 * alpha-info and byte-order bits. It picks big-endian offsets for "first" or "last" alpha, then
 * mirrors them for 32-bit little order. Import and Export step four bytes per pixel and use
 * separate strides, so padding at the end of each row is skipped. Where a layout has no alpha, its
 * skip byte is written as 0xFF.
 */
#include "coregraphics/CGBitmapLayout.h"

#include "coregraphics/CGImage.h"

#include <bit>
#include <cstring>

namespace {
// These are the byte-order bits of the bitmap info. A set bit outside these and the alpha mask is
// refused.
constexpr uint32_t kByteOrderMask = 0x7000;
}

std::optional<CGBitmapLayout> CGBitmapLayout::fromBitmapInfo(uint32_t bitmapInfo)
{
    if (bitmapInfo & ~(kCGBitmapAlphaInfoMask | kByteOrderMask))
        return std::nullopt; // float components and other unsupported flags
    uint32_t alphaInfo = bitmapInfo & kCGBitmapAlphaInfoMask;
    uint32_t order = bitmapInfo & kByteOrderMask;
    bool first;
    bool hasAlpha;
    switch (alphaInfo) {
    case kCGImageAlphaPremultipliedFirst: first = true, hasAlpha = true; break;
    case kCGImageAlphaPremultipliedLast: first = false, hasAlpha = true; break;
    case kCGImageAlphaNoneSkipFirst: first = true, hasAlpha = false; break;
    case kCGImageAlphaNoneSkipLast: first = false, hasAlpha = false; break;
    default: return std::nullopt;
    }
    bool little;
    // The default order counts as big endian.
    if (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big)
        little = false;
    else if (order == kCGBitmapByteOrder32Little)
        little = true;
    else
        return std::nullopt;

    // Memory order for big endian: first = A R G B, last = R G B A. Little endian reverses the word.
    int offsets[4]; // alpha, red, green, blue
    if (first) {
        offsets[0] = 0, offsets[1] = 1, offsets[2] = 2, offsets[3] = 3;
    } else {
        // With alpha last, memory holds R G B A, so alpha sits at byte 3.
        offsets[0] = 3, offsets[1] = 0, offsets[2] = 1, offsets[3] = 2;
    }
    // A little-endian word stores its bytes in reverse, so offset o becomes 3 - o. Example:
    // premultiplied-first with 32-bit little order gives alpha 3, red 2, green 1 and blue 0, which
    // is the native layout on a little-endian machine.
    if (little) {
        for (int& o : offsets)
            o = 3 - o;
    }
    CGBitmapLayout layout;
    layout.alpha = offsets[0];
    layout.red = offsets[1];
    layout.green = offsets[2];
    layout.blue = offsets[3];
    layout.hasAlpha = hasAlpha;
    return layout;
}

CGBitmapLayout CGBitmapLayout::native(bool hasAlpha)
{
    CGBitmapLayout layout;
    // The native layout is the 0xAARRGGBB word in machine byte order. On a little-endian machine
    // that puts blue at byte 0 and alpha at byte 3.
    if constexpr (std::endian::native == std::endian::little) {
        layout.alpha = 3, layout.red = 2, layout.green = 1, layout.blue = 0;
    } else {
        layout.alpha = 0, layout.red = 1, layout.green = 2, layout.blue = 3;
    }
    layout.hasAlpha = hasAlpha;
    return layout;
}

// All four offsets and hasAlpha are compared. A none-skip layout therefore matches only
// native(false), never native(true).
bool CGBitmapLayout::isNative() const { return *this == native(hasAlpha); }

void CGBitmapLayoutImport(const CGBitmapLayout& layout, const uint8_t* src, size_t srcStride, uint8_t* dst,
                          size_t dstStride, size_t width, size_t height)
{
    // The destination is always native with alpha. A source without alpha gets 0xFF written as its
    // alpha.
    const CGBitmapLayout n = CGBitmapLayout::native(true);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (size_t x = 0; x < width; ++x, s += 4, d += 4) {
            d[n.alpha] = layout.hasAlpha ? s[layout.alpha] : 0xFF;
            d[n.red] = s[layout.red];
            d[n.green] = s[layout.green];
            d[n.blue] = s[layout.blue];
        }
    }
}

void CGBitmapLayoutExport(const CGBitmapLayout& layout, const uint8_t* src, size_t srcStride, uint8_t* dst,
                          size_t dstStride, size_t width, size_t height)
{
    const CGBitmapLayout n = CGBitmapLayout::native(true);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (size_t x = 0; x < width; ++x, s += 4, d += 4) {
            // In a layout without alpha, the skip byte is set to 0xFF rather than copied from the
            // source.
            d[layout.alpha] = layout.hasAlpha ? s[n.alpha] : 0xFF;
            d[layout.red] = s[n.red];
            d[layout.green] = s[n.green];
            d[layout.blue] = s[n.blue];
        }
    }
}
