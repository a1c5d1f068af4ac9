#pragma once
// Private to the image decoding and encoding code: one decoder per file format, each turning
// bytes straight into a premultiplied bitmap, plus the orientation flag from the file's EXIF data.

#include "coregraphics/CGImage.h"
#include "imageio/CGImageProperties.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagecodec {

enum class ImageFormat { Unknown, JPEG, PNG, WebP, HEIF };

// Decided from the first bytes, never from a file name.
ImageFormat sniffFormat(const uint8_t* bytes, size_t length);

struct DecodedImage {
    CGImageRef image; // null on failure
    CGImagePropertyOrientation orientation = kCGImagePropertyOrientationUp;
    std::string error; // why there is no image, for the one log line
};

struct DecodeOptions {
    // 0: the picture at full size. Else a picture for a thumbnail: shrunk while decoding, where
    // the format allows it, as far as both sides stay at least this many pixels (a JPEG by an
    // eighth, a quarter or a half; a WebP to any size; a HEIF file by its own thumbnail). It may
    // come out larger; never smaller, unless the picture itself is.
    size_t minimumSide = 0;
    // When it turns true the decode stops, waiting or working, and yields no image ("cancelled").
    const std::atomic<bool>* cancelled = nullptr;
};

// Any format; never throws. Every decoder reserves what it will hold from the process's decode
// budget (ImageDecodeBudget.h) before it allocates, and waits for its turn when decodes in flight
// hold the rest.
DecodedImage decodeImage(const uint8_t* bytes, size_t length, const DecodeOptions& options = {});
DecodedImage decodeJPEG(const uint8_t* bytes, size_t length, const DecodeOptions& options = {});
DecodedImage decodePNG(const uint8_t* bytes, size_t length, const DecodeOptions& options = {});
DecodedImage decodeWebP(const uint8_t* bytes, size_t length, const DecodeOptions& options = {});
DecodedImage decodeHEIF(const uint8_t* bytes, size_t length, const DecodeOptions& options = {});

// What a decode of `width` x `height` output pixels holds besides its decoder's own tables: the
// bitmap and a megabyte of slack.
size_t outputReservation(size_t width, size_t height);
bool isCancelled(const DecodeOptions& options);

// Empty when a picture of this size may be decoded, else the reason (declared size and limit).
// Every decoder asks before it allocates pixel memory.
std::string checkDimensions(uint64_t width, uint64_t height);

// Bitmap memory for a decoder, or null (with `error` set) when it cannot be had.
std::shared_ptr<CGPixelBuffer> allocatePixels(size_t width, size_t height, std::string& error);

// In place, bytes B,G,R,A: straight alpha to premultiplied.
void premultiplyRow(uint8_t* bgra, size_t pixels);
// Premultiplied B,G,R,A to straight R,G,B,A (alpha kept).
void unpremultiplyRowToRGBA(const uint8_t* bgra, uint8_t* rgba, size_t pixels);
// Whether every pixel of a B,G,R,A row has alpha 255.
bool rowIsOpaque(const uint8_t* bgra, size_t pixels);

// The stored bitmap laid out as displayed for `orientation` (a pure index remap: no resampling).
// The same image for Up or an unknown flag.
CGImageRef uprightImage(const CGImageRef& image, CGImagePropertyOrientation orientation);

// Encoders of a bitmap as stored; false with `error` set on failure.
bool encodePNG(const CGImage& image, std::vector<uint8_t>& out, std::string& error);
// quality 1..100
bool encodeJPEG(const CGImage& image, int quality, std::vector<uint8_t>& out, std::string& error);

} // namespace imagecodec
