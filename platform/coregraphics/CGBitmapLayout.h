#pragma once
// Private to coregraphics: where the four bytes of a 32-bit pixel sit in a caller's buffer, and
// the conversions between that layout and the native one Cairo draws into (0xAARRGGBB words).

#include <cstddef>
#include <cstdint>
#include <optional>

struct CGBitmapLayout {
    // Byte offsets of each component inside a pixel. For none-skip layouts `alpha` is the
    // ignored byte: read as opaque, written as 0xFF.
    int alpha = 3, red = 2, green = 1, blue = 0;
    bool hasAlpha = true;

    // 8 bits per component, 32 bits per pixel, premultiplied first/last or none-skip first/last,
    // default (big), 32-bit big or 32-bit little byte order. Nothing for anything else.
    static std::optional<CGBitmapLayout> fromBitmapInfo(uint32_t bitmapInfo);
    // Cairo's ARGB32 (RGB24 for none-skip) on this machine.
    static CGBitmapLayout native(bool hasAlpha);

    bool isNative() const;
    bool operator==(const CGBitmapLayout&) const = default;
};

// Copies width x height pixels from a buffer of `layout` into native pixels (and back). Rows
// are `srcStride` / `dstStride` bytes apart.
void CGBitmapLayoutImport(const CGBitmapLayout& layout, const uint8_t* src, size_t srcStride, uint8_t* dst,
                          size_t dstStride, size_t width, size_t height);
void CGBitmapLayoutExport(const CGBitmapLayout& layout, const uint8_t* src, size_t srcStride, uint8_t* dst,
                          size_t dstStride, size_t width, size_t height);
