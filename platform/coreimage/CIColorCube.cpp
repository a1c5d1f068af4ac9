// "CIColorCube": a colour lookup through a cube of N x N x N colours.
//
// Keys: inputImage; inputCubeDimension N, a whole number from 2 to 64 (default 2);
// inputCubeData, N^3 entries of four 32-bit floats (red, green, blue, alpha), the entry of red
// index r, green index g and blue index b at (b * N + g) * N + r, so red varies fastest (default:
// the identity cube of dimension 2). A dimension out of range or data of any other size gives no
// output image (logged).
//
// What it computes, per pixel: the straight colour (the premultiplied colour divided by alpha,
// each component clamped to 0...1) picks a point in the cube, (r, g, b) * (N - 1); the output is
// the trilinear interpolation of the eight entries around it. The entries are premultiplied
// colours (as a lookup image gives them); the result is multiplied by the pixel's alpha, so an
// opaque pixel gets the entry's colour as it is, a translucent one the entry's colour at its own
// coverage, and a transparent one stays transparent. Extent: the input's.

#include "coreimage/CIBitmapNode.h"
#include "coreimage/CIBuiltinFilters.h"
#include "coreimage/CIColorTransfer.h"
#include "coreimage/CIColorCubeLookup.h"
#include "coreimage/CIPointwiseEvaluator.h"
#include "coreimage/CIRenderer.h"
#include "foundation/NSLog.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSmallestCube = 2;
constexpr int kLargestCube = 64;

NSDataPtr identityCube2()
{
    std::vector<float> cube;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube.insert(cube.end(), {float(r), float(g), float(b), 1.0f});
    return NSData::dataWithBytes(cube.data(), cube.size() * sizeof(float));
}

class ColorCubeEvaluator final : public CIPointwiseEvaluator {
public:
    ColorCubeEvaluator(const CIPixelRect& extent, const CIEvaluator* input, const CIColorCubeLookup& cube, bool linear)
        : CIPointwiseEvaluator(extent, {input}), m_cube(cube), m_bitmap(input->bitmap())
    {
        if (m_bitmap) {
            // What an opaque pixel's component bytes decode to in this working space.
            uint32_t words[256];
            for (uint32_t i = 0; i < 256; ++i)
                words[i] = 0xFF000000u | (i << 16);
            float decoded[256 * 4];
            CIColorTransfer::decodeRow(words, 256, decoded, linear);
            float values[256];
            for (int i = 0; i < 256; ++i)
                values[i] = decoded[4 * i];
            m_opaque = std::make_unique<CIColorCubeLookup::OpaqueBytes>(m_cube.opaqueBytes(values));
        }
    }

protected:
    bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const override
    {
        // Opaque rows of a stored bitmap go from their bytes straight into the cube.
        if (m_opaque && x >= 0 && y >= 0 && y < int64_t(m_bitmap->height())
            && x + int64_t(count) <= int64_t(m_bitmap->width())
            && m_cube.lookupOpaqueWords(CIBitmapWords(*m_bitmap, x, y), count, out, *m_opaque))
            return true;
        return CIPointwiseEvaluator::row(x, y, count, out, thread);
    }

    void compute(int64_t, int64_t, size_t count, const float* const* inputs, float* out, CIRenderThread&) const override
    {
        m_cube.lookupRow(inputs[0], count, out);
    }

private:
    const CIColorCubeLookup& m_cube;
    const CGImage* m_bitmap;
    std::unique_ptr<CIColorCubeLookup::OpaqueBytes> m_opaque;
};

class ColorCubeNode final : public CIRecipeNode {
public:
    ColorCubeNode(CIRecipeNodePtr input, CIColorCubeLookup cube)
        : CIRecipeNode(input->extent()), m_input(std::move(input)), m_cube(std::move(cube))
    {
    }

    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_input; }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan& plan, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        return std::make_unique<ColorCubeEvaluator>(pixelExtent(), inputs[0], m_cube, plan.linear());
    }

private:
    CIRecipeNodePtr m_input;
    CIColorCubeLookup m_cube;
};

class ColorCubeFilter final : public CIFilter {
public:
    ColorCubeFilter() : CIFilter("CIColorCube")
    {
        declareKeys({{kCIInputImageKey, Kind::Image, {}},
                     {"inputCubeDimension", Kind::Number, 2.0},
                     {"inputCubeData", Kind::Data, identityCube2()}});
    }

    CIImagePtr outputImage() const override
    {
        CIImagePtr image = imageForKey(kCIInputImageKey);
        if (!image)
            return nullptr;
        double dimension = numberForKey("inputCubeDimension", 2.0);
        if (!(dimension >= kSmallestCube && dimension <= kLargestCube) || dimension != std::floor(dimension)) {
            NSLog("CIColorCube: inputCubeDimension %g is not a whole number from %d to %d", dimension, kSmallestCube,
                  kLargestCube);
            return nullptr;
        }
        const size_t n = size_t(dimension);
        NSDataPtr data = dataForKey("inputCubeData");
        const size_t needed = n * n * n * 4 * sizeof(float);
        if (!data || data->length() != needed) {
            NSLog("CIColorCube: inputCubeData holds %zu bytes; a cube of dimension %zu needs %zu", data ? data->length() : 0,
                  n, needed);
            return nullptr;
        }
        return CIImage::imageWithRecipe(
            std::make_shared<ColorCubeNode>(image->recipe(), CIColorCubeLookup(int(n), std::move(data))));
    }
};

} // namespace

CIFilterPtr CIMakeColorCubeFilter() { return CIFilterPtr(new ColorCubeFilter); }
