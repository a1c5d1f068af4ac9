#pragma once
// Conversion between stored 8-bit pixels (premultiplied, CGImage's 0xAARRGGBB words) and the
// float working space. In linear light the sRGB transfer is undone on the straight colour and
// the result premultiplied again; device RGB is the stored values over 255.
//
// Both directions are exact inverses for every 8-bit pixel: decode reads tables built in double
// precision, and encode picks the byte whose interval holds the value, so a render that changes
// nothing gives back the input bytes.

#include <cstddef>
#include <cstdint>

class CIColorTransfer {
public:
    CIColorTransfer() = delete;

    // `count` pixels of 32-bit words into float RGBA.
    static void decodeRow(const uint32_t* in, size_t count, float* out, bool linear);
    // `count` float RGBA pixels into 32-bit words, clamping alpha to 0...1 and colour to 0...alpha.
    static void encodeRow(const float* in, size_t count, uint32_t* out, bool linear);

    // One pixel as encodeRow encodes it, computed without vectors (for tests).
    static uint32_t encodePixelReference(const float* pixel, bool linear);

    // One pixel, as decodeRow gives it.
    static void decodePixel(uint32_t word, bool linear, float* out)
    {
        const float* device = deviceTable();
        out[3] = device[word >> 24];
        const float* colour = linear ? linearTable() + (word >> 24) * 256 : device;
        out[0] = colour[(word >> 16) & 0xFF];
        out[1] = colour[(word >> 8) & 0xFF];
        out[2] = colour[word & 0xFF];
    }
    // byte / 255, for 256 bytes.
    static const float* deviceTable();
    // Premultiplied linear value of a premultiplied sRGB byte at an alpha byte: [alpha * 256 + byte].
    static const float* linearTable();

    // The sRGB transfer functions, in double precision, on straight values.
    static double srgbToLinear(double v);
    static double linearToSrgb(double v);
};
