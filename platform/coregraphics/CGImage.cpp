/*
 * Reads pixels out of a CGImage and cuts rectangles from it into new images. The free getters
 * answer zero for a null reference. pixelAt undoes the premultiplication of one 0xAARRGGBB word.
 * Cropping rounds the rectangle outward, clips it to the image, copies its rows into a fresh
 * buffer and wraps that with createWithPixels.
 */
#include "coregraphics/CGImage.h"

#include <cstring>

CGImageRef CGImage::createWithPixels(std::shared_ptr<CGPixelBuffer> pixels)
{
    if (!pixels)
        return nullptr;
    return std::make_shared<const CGImage>(std::move(pixels));
}

CGImage::RGBA CGImage::pixelAt(size_t x, size_t y) const
{
    if (x >= width() || y >= height())
        return {0, 0, 0, 0};
    uint32_t v;
    // memcpy reads the word whatever the alignment of the row pointer.
    std::memcpy(&v, row(y) + x * 4, 4);
    uint8_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would divide
    // by zero.
    if (a == 0)
        return {0, 0, 0, 0};
    // Rounds to nearest: a component of 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128.
    auto un = [a](uint8_t c) { return static_cast<uint8_t>((c * 255 + a / 2) / a); };
    return {un(r), un(g), un(b), a};
}

size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
size_t CGImageGetBytesPerRow(const CGImageRef& image) { return image ? image->bytesPerRow() : 0; }
size_t CGImageGetBitsPerComponent(const CGImageRef& image) { return image ? image->bitsPerComponent() : 0; }
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image) { return image ? image->bitmapInfo() : 0; }

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect)
{
    if (!image)
        return nullptr;
    CGRect bounds = CGRectMake(0, 0, image->width(), image->height());
    CGRect r = CGRectIntersection(CGRectIntegral(rect), bounds);
    if (CGRectIsEmpty(r))
        return nullptr;
    // The rectangle is integral and clipped to the image bounds, so these casts are exact and
    // never negative.
    size_t x0 = static_cast<size_t>(r.origin.x), y0 = static_cast<size_t>(r.origin.y);
    size_t w = static_cast<size_t>(r.size.width), h = static_cast<size_t>(r.size.height);
    auto out = CGPixelBuffer::createUninitialized(w, h);
    if (!out)
        return nullptr;
    for (size_t y = 0; y < h; ++y)
        std::memcpy(out->row(y), image->row(y0 + y) + x0 * 4, w * 4);
    return CGImage::createWithPixels(std::move(out));
}
