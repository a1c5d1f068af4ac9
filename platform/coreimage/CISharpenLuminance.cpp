// "CISharpenLuminance": sharpens the luminance, leaving the colour's chroma as it is.
//
// Keys: inputImage; inputSharpness s (default 0.4); inputRadius (default 1.69, at most 100).
//
// What it computes: the luminance Y = 0.2126 r + 0.7152 g + 0.0722 b of the premultiplied pixel;
// its Gaussian blur B (standard deviation = inputRadius pixels, taps out to 3 deviations, weights
// summing to 1, separable: rows, then columns), the picture's edge pixels repeated outward so that
// the border does not light up; then an unsharp mask on the luminance alone: the same amount
// d = s * (Y - B) is added to red, green and blue, alpha unchanged. A radius of 0 or less, or a
// sharpness of 0, changes nothing. Extent: the input's.

#include "coreimage/CIBuiltinFilters.h"
#include "coreimage/CIPixelOps.h"
#include "coreimage/CIRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kLargestRadius = 100.0;

class SharpenEvaluator final : public CIEvaluator {
public:
    SharpenEvaluator(const CIPixelRect& extent, const CIEvaluator* input, std::vector<float> weights, float sharpness)
        : CIEvaluator(extent, false), m_input(input), m_weights(std::move(weights)), m_sharpness(sharpness)
    {
    }

protected:
    bool tile(const CITile& t, CIRenderThread& thread) const override
    {
        const int64_t T = int64_t(m_weights.size() / 2);
        const CIPixelRect& ext = m_input->extent(); // this evaluator's extent lies inside it
        const int64_t x0 = t.rect.x, x1 = t.rect.maxX(), y0 = t.rect.y, y1 = t.rect.maxY();
        const int64_t xs0 = std::max(x0 - T, ext.x), xs1 = std::min(x1 + T, ext.maxX());
        const int64_t ys0 = std::max(y0 - T, ext.y), ys1 = std::min(y1 + T, ext.maxY());
        const CIPixelRect source{xs0, ys0, xs1 - xs0, ys1 - ys0};
        const size_t width = size_t(t.rect.width);

        const bool streaming = m_input->streams();
        if (!streaming && source.area() > CIRenderPlan::kMaxBufferPixels)
            return false;
        CIRenderScratch::Buffer input(thread.scratch,
                                      streaming ? size_t(source.width) * 4 : size_t(source.area()) * 4);
        // Luminance of one source row, with the edge repeated out to the taps' reach.
        CIRenderScratch::Buffer luma(thread.scratch, width + 2 * size_t(T));
        CIRenderScratch::Buffer lumaRaw(thread.scratch, size_t(source.width));
        // The rows blurred along x, one per source row.
        CIRenderScratch::Buffer across(thread.scratch, size_t(source.height) * width);
        CIRenderScratch::Buffer blurred(thread.scratch, width);
        if (!input || !luma || !lumaRaw || !across || !blurred)
            return false;
        CITile inputTile{source, input.data(), size_t(source.width) * 4};
        if (!streaming && !m_input->tileClipped(inputTile, thread))
            return false;

        for (int64_t y = ys0; y < ys1; ++y) {
            const float* in;
            if (streaming) {
                if (!m_input->rowClipped(xs0, y, size_t(source.width), input.data(), thread))
                    return false;
                in = input.data();
            } else {
                in = inputTile.row(y);
            }
            if (y >= y0 && y < y1)
                std::memcpy(t.row(y), in + (x0 - xs0) * 4, width * 4 * sizeof(float));
            CIPixelOps::lumaRow(in, size_t(source.width), lumaRaw.data());
            // Columns x0 - T ... x1 + T - 1: the source row, its first and last value repeated
            // on either side.
            const float* raw = lumaRaw.data();
            float* l = luma.data();
            const size_t before = size_t(xs0 - (x0 - T)), after = size_t((x1 + T) - xs1);
            std::fill_n(l, before, raw[0]);
            std::memcpy(l + before, raw, size_t(source.width) * sizeof(float));
            std::fill_n(l + before + size_t(source.width), after, raw[source.width - 1]);
            CIPixelOps::convolveRow(luma.data(), width, m_weights.data(), m_weights.size(),
                                    across.data() + size_t(y - ys0) * width);
        }

        std::vector<const float*> rows(m_weights.size());
        for (int64_t y = y0; y < y1; ++y) {
            for (int64_t k = -T; k <= T; ++k)
                rows[size_t(k + T)] = across.data() + size_t(std::clamp(y + k, ys0, ys1 - 1) - ys0) * width;
            CIPixelOps::convolveColumns(rows.data(), m_weights.data(), m_weights.size(), width, blurred.data());
            CIPixelOps::sharpenRow(t.row(y), blurred.data(), width, m_sharpness);
        }
        return true;
    }

private:
    const CIEvaluator* m_input;
    std::vector<float> m_weights;
    float m_sharpness;
};

class SharpenNode final : public CIRecipeNode {
public:
    SharpenNode(CIRecipeNodePtr input, double sharpness, double radius)
        : CIRecipeNode(input->extent()), m_input(std::move(input)), m_sharpness(float(sharpness))
    {
        const int64_t reach = std::max<int64_t>(1, int64_t(std::ceil(3.0 * radius)));
        std::vector<double> w;
        double total = 0;
        for (int64_t k = -reach; k <= reach; ++k) {
            w.push_back(std::exp(-double(k * k) / (2.0 * radius * radius)));
            total += w.back();
        }
        for (double v : w)
            m_weights.push_back(float(v / total));
    }

    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_input; }
    CIPixelRect inputRegion(size_t, const CIPixelRect& region) const override
    {
        return region.outset(int64_t(m_weights.size() / 2));
    }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan&, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        return std::make_unique<SharpenEvaluator>(pixelExtent().intersection(inputs[0]->extent()), inputs[0],
                                                  m_weights, m_sharpness);
    }

private:
    CIRecipeNodePtr m_input;
    float m_sharpness;
    std::vector<float> m_weights;
};

class SharpenLuminanceFilter final : public CIFilter {
public:
    SharpenLuminanceFilter() : CIFilter("CISharpenLuminance")
    {
        declareKeys({{kCIInputImageKey, Kind::Image, {}},
                     {"inputSharpness", Kind::Number, 0.4},
                     {"inputRadius", Kind::Number, 1.69}});
    }

    CIImagePtr outputImage() const override
    {
        CIImagePtr image = imageForKey(kCIInputImageKey);
        if (!image)
            return nullptr;
        double sharpness = numberForKey("inputSharpness", 0.4);
        double radius = std::min(numberForKey("inputRadius", 1.69), kLargestRadius);
        if (!(radius > 0.0) || sharpness == 0.0 || !std::isfinite(sharpness))
            return image;
        return CIImage::imageWithRecipe(std::make_shared<SharpenNode>(image->recipe(), sharpness, radius));
    }
};

} // namespace

CIFilterPtr CIMakeSharpenLuminanceFilter() { return CIFilterPtr(new SharpenLuminanceFilter); }
