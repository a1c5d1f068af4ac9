#pragma once
// An immutable bitmap: width x height pixels, 8 bits per component, premultiplied alpha, stored
// as native-endian 32-bit words 0xAARRGGBB (bytes B, G, R, A on this machine), which is Cairo's
// ARGB32 so Cairo draws it without a copy. Row 0 is the top row. Shared freely between threads.

#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGPixelBuffer.h"

#include <cstdint>
#include <memory>

enum CGImageAlphaInfo : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};
enum : uint32_t {
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderDefault = 0,
    kCGBitmapByteOrder32Big = 4u << 12,
    kCGBitmapByteOrder32Little = 2u << 12,
};
using CGBitmapInfo = uint32_t;

class CGImage;
using CGImageRef = std::shared_ptr<const CGImage>;

class CGImage {
public:
    // Takes the pixels over; the buffer must not be written afterwards. Null for a null buffer.
    static CGImageRef createWithPixels(std::shared_ptr<CGPixelBuffer> pixels);

    size_t width() const { return m_pixels->width(); }
    size_t height() const { return m_pixels->height(); }
    size_t bytesPerRow() const { return m_pixels->bytesPerRow(); }
    size_t bitsPerComponent() const { return 8; }
    size_t bitsPerPixel() const { return 32; }
    CGBitmapInfo bitmapInfo() const { return uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little; }
    const uint8_t* data() const { return m_pixels->data(); }
    const uint8_t* row(size_t y) const { return m_pixels->row(y); }
    // The shared pixel memory, for drawing code that wraps it without copying.
    const std::shared_ptr<CGPixelBuffer>& pixels() const { return m_pixels; }

    // Straight (unpremultiplied) components of one pixel, for tests and diagnostics.
    struct RGBA {
        uint8_t r, g, b, a;
        bool operator==(const RGBA&) const = default;
    };
    RGBA pixelAt(size_t x, size_t y) const;

    explicit CGImage(std::shared_ptr<CGPixelBuffer> pixels) : m_pixels(std::move(pixels)) {}

private:
    std::shared_ptr<CGPixelBuffer> m_pixels;
};

size_t CGImageGetWidth(const CGImageRef& image);
size_t CGImageGetHeight(const CGImageRef& image);
size_t CGImageGetBytesPerRow(const CGImageRef& image);
size_t CGImageGetBitsPerComponent(const CGImageRef& image);
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image);
// Releasing drops this reference; the pixels live while any other reference does.
inline void CGImageRelease(CGImageRef& image) { image.reset(); }
// The pixels of rect (top-left origin, in pixels), intersected with the image and rounded outward;
// null when the rectangle misses the image.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);
