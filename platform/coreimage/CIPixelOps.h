#pragma once
// The vectorised pixel loops of the renderer and the built-in filters, written once with
// Highway and dispatched at run time to the best instruction set of the processor (AVX-512,
// AVX2, SSE4 or the portable baseline). Internal to coreimage.
//
// Every loop gives each pixel the same arithmetic wherever it lies in a row (a short tail is
// padded to a whole vector, never handled by other code), so results never depend on tiling.

#include <cstddef>
#include <cstdint>

struct CIColorControlsParams {
    float saturation = 1.0f;
    float brightness = 0.0f;
    float contrast = 1.0f;
};

// Byte tables for 8-bit words (0xAARRGGBB): output byte k (0 blue, 1 green, 2 red) of a word is
// table[k][byte source[k] of the input word]; the output's alpha byte is `alpha`.
struct CIByteTables {
    alignas(64) uint8_t table[3][256];
    int source[3];
    uint8_t alpha;
    // For each output byte, the index of its source byte in each word of 64 bytes (from source).
    alignas(64) uint8_t pick[3][64];

    // Fills `pick` from `source`; call once the sources are set.
    void prepare()
    {
        for (int k = 0; k < 3; ++k)
            for (int b = 0; b < 64; ++b)
                pick[k][b] = uint8_t((b & ~3) + source[k]);
    }
};

class CIPixelOps {
public:
    CIPixelOps() = delete;

    // Maps `count` opaque words through the tables. False, with `out` undefined, when any input
    // word is not opaque (alpha byte below 255).
    static bool tableRow(const uint32_t* in, size_t count, uint32_t* out, const CIByteTables& tables);

    // "CIColorControls" over `count` premultiplied RGBA pixels (see CIColorControls.cpp).
    static void colorControlsRow(const float* in, size_t count, float* out, const CIColorControlsParams& params);

    // Box blur along a row of interleaved RGBA pixels: `in` holds the pixels from column
    // bx0 - reach on (bx0 a multiple of `block`); writes the columns [x0, x1) of
    //   S(x) + edge * (in(x - reach) + in(x + reach)),  S(x) = the sum of in(x - reach + 1 ... x + reach - 1),
    // with S summed afresh at every multiple of `block` and slid from there, into out.
    static void boxSumRow(const float* in, int64_t bx0, int64_t x0, int64_t x1, int64_t reach, float edge,
                          int64_t block, float* out);
    // sum[i] += row[i]
    static void addRow(float* sum, const float* row, size_t count);
    // sum[i] = sum[i] + (enter[i] - leave[i])
    static void slideRow(float* sum, const float* enter, const float* leave, size_t count);
    // out[i] = (sum[i] + edge * (low[i] + high[i])) * scale
    static void boxFinishRow(const float* sum, const float* low, const float* high, float edge, float scale,
                             size_t count, float* out);

    // Rec. 709 luma of `count` RGBA pixels: 0.2126 r + 0.7152 g + 0.0722 b.
    static void lumaRow(const float* in, size_t count, float* out);
    // out[i] = sum over k < taps of weights[k] * in[i + k], in that order.
    static void convolveRow(const float* in, size_t count, const float* weights, size_t taps, float* out);
    // out[i] = sum over k < taps of weights[k] * rows[k][i], in that order.
    static void convolveColumns(const float* const* rows, const float* weights, size_t taps, size_t count,
                                float* out);
    // The luminance unsharp mask: d = sharpness * (luma(p) - blurred[i]) added to red, green and
    // blue of pixel i, in place.
    static void sharpenRow(float* pixels, const float* blurred, size_t count, float sharpness);
};
