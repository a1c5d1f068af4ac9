/*
 * Shared helpers of the image decoders and encoders: format detection from leading bytes, a
 * dispatcher that turns thrown errors into an error string, size and memory checks that decoders
 * make before allocating, row conversions between straight and premultiplied alpha, and an
 * orientation remap. decodeImage chooses a decoder with sniffFormat. A decoder then calls
 * checkDimensions, reserves outputReservation bytes (plus its own tables) and takes its bitmap
 * from allocatePixels.
 */
#include "imageio/ImageCodecs.h"

#include "imageio/ImageDecodeLimits.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The decoders write bytes B,G,R,A, which is Cairo's native-endian ARGB32 only on little-endian
// machines.
static_assert(std::endian::native == std::endian::little, "pixel layout assumes a little-endian machine");

namespace imagecodec {

namespace {
constexpr uint64_t kMaxSide = 65535;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts the message at 255 characters rather than overrunning text.
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return text;
}

inline uint8_t mulDiv255(unsigned c, unsigned a)
{
    // Rounded c * a / 255 without dividing, since (t + t / 256) / 256 is close to t / 255. For c =
    // 255 and a = 128, t = 32768, and (32768 + 128) >> 8 = 128.
    unsigned t = c * a + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}
} // namespace

ImageFormat sniffFormat(const uint8_t* b, size_t n)
{
    if (!b)
        return ImageFormat::Unknown;
    // JPEG start-of-image marker FF D8, followed by the FF of the next marker.
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return ImageFormat::JPEG;
    static const uint8_t kPNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(b, kPNG, 8) == 0)
        return ImageFormat::PNG;
    // A RIFF container whose form type at offset 8 is WEBP; the size field between them is not
    // checked.
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0)
        return ImageFormat::WebP;
    // An ISO media file; libheif decides whether it holds a picture it can decode.
    if (n >= 12 && std::memcmp(b + 4, "ftyp", 4) == 0)
        return ImageFormat::HEIF;
    return ImageFormat::Unknown;
}

DecodedImage decodeImage(const uint8_t* bytes, size_t length, const DecodeOptions& options)
{
    if (!bytes || length == 0)
        return {nullptr, kCGImagePropertyOrientationUp, "no data"};
    try {
        switch (sniffFormat(bytes, length)) {
        case ImageFormat::JPEG: return decodeJPEG(bytes, length, options);
        case ImageFormat::PNG: return decodePNG(bytes, length, options);
        case ImageFormat::WebP: return decodeWebP(bytes, length, options);
        case ImageFormat::HEIF: return decodeHEIF(bytes, length, options);
        case ImageFormat::Unknown: break;
        }
        return {nullptr, kCGImagePropertyOrientationUp, "not a JPEG, PNG, HEIC or WebP image"};
    } catch (const std::bad_alloc&) {
        return {nullptr, kCGImagePropertyOrientationUp, "out of memory"};
    } catch (const std::exception& e) {
        return {nullptr, kCGImagePropertyOrientationUp, e.what()};
    }
}

std::string checkDimensions(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0)
        return format("%" PRIu64 " x %" PRIu64 " pixels: the image is empty", width, height);
    if (width > kMaxSide || height > kMaxSide)
        return format("%" PRIu64 " x %" PRIu64 " pixels: a side is over the limit of %" PRIu64 " pixels", width,
                      height, kMaxSide);
    uint64_t limit = maximumDecodedPixels();
    // Both sides are at most 65535 here, so the product stays below 2^32 and fits in 64 bits.
    if (width * height > limit)
        return format("%" PRIu64 " x %" PRIu64 " pixels is over the limit of %" PRIu64
                      " pixels (ZYM_MAX_IMAGE_PIXELS)",
                      width, height, limit);
    return {};
}

size_t outputReservation(size_t width, size_t height)
{
    // For example, 1000 x 800 gives 3,200,000 bitmap bytes plus 1,048,576 bytes of slack.
    return width * height * 4 + (size_t(1) << 20);
}

bool isCancelled(const DecodeOptions& options)
{
    // A null flag means the decode is never cancelled.
    return options.cancelled && options.cancelled->load(std::memory_order_relaxed);
}

std::shared_ptr<CGPixelBuffer> allocatePixels(size_t width, size_t height, std::string& error)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    // error is left untouched when the allocation succeeds.
    if (!pixels)
        error = format("out of memory for %zu x %zu pixels", width, height);
    return pixels;
}

void premultiplyRow(uint8_t* p, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned a = p[3];
        // Opaque pixels are unchanged by premultiplying; alpha 0 zeroes the colour.
        if (a == 255)
            continue;
        p[0] = mulDiv255(p[0], a);
        p[1] = mulDiv255(p[1], a);
        p[2] = mulDiv255(p[2], a);
    }
}

void unpremultiplyRowToRGBA(const uint8_t* in, uint8_t* out, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
        unsigned a = in[3];
        if (a == 255) {
            // An opaque pixel only needs B and R swapped; a fully transparent one has no colour to
            // recover and becomes all zero.
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
        } else if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
        } else {
            // A component above its alpha is not valid premultiplied data; clamp rather than wrap.
            auto un = [a](unsigned c) { return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a)); };
            // Rounded c * 255 / a. For a = 128 and c = 128: 32704 / 128 = 255. For c = 200 and a =
            // 100: 510, clamped to 255.
            out[0] = un(in[2]), out[1] = un(in[1]), out[2] = un(in[0]), out[3] = static_cast<uint8_t>(a);
        }
    }
}

bool rowIsOpaque(const uint8_t* bgra, size_t pixels)
{
    // The encoders ask this of every row: AND the pixels together 16 bytes a step, without a branch
    // per pixel, a block at a time so that a translucent row still stops early.
    constexpr size_t kBlock = 256;
    // opaque starts fresh for each block, so a translucent pixel ends the scan at most one block
    // after it is read.
    for (size_t start = 0; start < pixels; start += kBlock) {
        const size_t end = std::min(pixels, start + kBlock);
        size_t i = start;
        bool opaque = true;
#if defined(__SSE2__)
        __m128i all = _mm_set1_epi32(-1);
        // Four pixels per load; a byte of all stays 0xFF only if it was 0xFF in every loaded
        // pixel.
        for (; i + 4 <= end; i += 4)
            all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + i * 4)));
        // Bytes 3, 7, 11 and 15 are the four alphas.
        opaque = (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi32(-1))) & 0x8888) == 0x8888;
#endif
        // Pixels left over from the four-at-a-time loop, or the whole block without SSE2.
        for (; i < end; ++i)
            opaque &= bgra[i * 4 + 3] == 255;
        if (!opaque)
            return false;
    }
    return true;
}

CGImageRef uprightImage(const CGImageRef& image, CGImagePropertyOrientation orientation)
{
    // A null image, Up and values outside 2..8 return the input unchanged.
    if (!image || orientation <= kCGImagePropertyOrientationUp || orientation > kCGImagePropertyOrientationLeft)
        return image;
    const ptrdiff_t W = static_cast<ptrdiff_t>(image->width()), H = static_cast<ptrdiff_t>(image->height());
    // out[r][c] = in[y0 + r*yr + c*yc][x0 + r*xr + c*xc], per flag.
    struct Map {
        bool lastRow, lastColumn; // y0 = H-1, x0 = W-1
        int yr, yc, xr, xc;
    };
    static const Map kMaps[8] = {
        {false, false, 1, 0, 0, 1},  // Up
        {false, true, 1, 0, 0, -1},  // UpMirrored: in[r][W-1-c]
        {true, true, -1, 0, 0, -1},  // Down: in[H-1-r][W-1-c]
        {true, false, -1, 0, 0, 1},  // DownMirrored: in[H-1-r][c]
        {false, false, 0, 1, 1, 0},  // LeftMirrored: in[c][r]
        {true, false, 0, -1, 1, 0},  // Right: in[H-1-c][r]
        {true, true, 0, -1, -1, 0},  // RightMirrored: in[H-1-c][W-1-r]
        {false, true, 0, 1, -1, 0},  // Left: in[c][W-1-r]
    };
    // Orientations run from 1 (Up) to 8 (Left) in the table's order.
    const Map& m = kMaps[orientation - 1];
    // A quarter turn reads input columns as output rows, so the sides swap. For example, Right on
    // 3 x 2 gives 2 x 3, with out[0][0] = in[1][0].
    const bool swap = m.yr == 0;
    const ptrdiff_t outW = swap ? H : W, outH = swap ? W : H;
    auto out = CGPixelBuffer::createUninitialized(static_cast<size_t>(outW), static_cast<size_t>(outH));
    if (!out)
        return nullptr;

    const ptrdiff_t stride = static_cast<ptrdiff_t>(image->bytesPerRow());
    const uint8_t* in = image->data();
    // Byte offsets into the source. For Right: origin = (H-1) * stride, stepRow = 4 and stepColumn
    // = -stride.
    const ptrdiff_t origin = (m.lastRow ? H - 1 : 0) * stride + (m.lastColumn ? W - 1 : 0) * 4;
    const ptrdiff_t stepRow = m.yr * stride + m.xr * 4, stepColumn = m.yc * stride + m.xc * 4;
    // Quarter turns read down columns: go tile by tile so both sides stay in cache.
    const ptrdiff_t tile = swap ? 64 : outW;
    // Without a swap, this loop runs once and each tile is a whole row.
    for (ptrdiff_t r0 = 0; r0 < outH; r0 += (swap ? tile : outH)) {
        ptrdiff_t r1 = swap ? std::min(outH, r0 + tile) : outH;
        for (ptrdiff_t c0 = 0; c0 < outW; c0 += tile) {
            ptrdiff_t c1 = std::min(outW, c0 + tile);
            for (ptrdiff_t r = r0; r < r1; ++r) {
                uint8_t* dst = out->row(static_cast<size_t>(r)) + c0 * 4;
                ptrdiff_t src = origin + r * stepRow + c0 * stepColumn;
                for (ptrdiff_t c = c0; c < c1; ++c, dst += 4, src += stepColumn)
                    std::memcpy(dst, in + src, 4);
            }
        }
    }
    return CGImage::createWithPixels(std::move(out));
}

} // namespace imagecodec
