// "CIBoxBlur": the mean over a square box around each pixel.
//
// Keys: inputImage; inputRadius r (default 10; 0 or less gives the input image itself).
//
// What it computes: a separable box of width 2r + 1 pixels centred on the pixel, first along
// rows, then along columns. For a fractional radius the box covers the two outermost pixels in
// part: the taps at distance K = ceil(r) weigh r + 1 - K, those nearer weigh 1, and the sum is
// divided by 2r + 1 (so the blur changes smoothly with r). Outside the input's extent the input
// is transparent, so the result fades out at the edges. Extent: the input's, grown by r on each
// side.
//
// Running sums make the cost independent of the radius. Each sum restarts at columns and rows
// that are multiples of kBlock in absolute coordinates, never at a tile's edge, so a pixel's
// value does not depend on the tiling.

#include "coreimage/CIBuiltinFilters.h"
#include "coreimage/CIPixelOps.h"
#include "coreimage/CIRenderer.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kBlock = 64;
// Far beyond any useful blur; keeps the arithmetic of sizes in range.
constexpr double kLargestRadius = 1e5;

int64_t alignDown(int64_t v) { return v >= 0 ? v / kBlock * kBlock : -((-v + kBlock - 1) / kBlock) * kBlock; }

struct BoxTaps {
    int64_t reach;   // K: the farthest tap
    float edge;      // weight of the two taps at K
    float normalise; // 1 / (2r + 1)^2
};

class BoxBlurEvaluator final : public CIEvaluator {
public:
    BoxBlurEvaluator(const CIPixelRect& extent, const CIEvaluator* input, const BoxTaps& taps)
        : CIEvaluator(extent, false), m_input(input), m_taps(taps)
    {
    }

protected:
    bool tile(const CITile& t, CIRenderThread& thread) const override
    {
        const int64_t K = m_taps.reach;
        const int64_t x0 = t.rect.x, x1 = t.rect.maxX(), y0 = t.rect.y, y1 = t.rect.maxY();
        const int64_t bx0 = alignDown(x0), by0 = alignDown(y0);
        const CIPixelRect source{bx0 - K, by0 - K, x1 + K - (bx0 - K), y1 + K - (by0 - K)};
        const size_t width = size_t(t.rect.width);
        const size_t ringRows = size_t(2 * K + 1);

        CIRenderScratch::Buffer ring(thread.scratch, ringRows * width * 4);
        CIRenderScratch::Buffer sum(thread.scratch, width * 4);
        // The input: row by row when it streams, else computed over the whole source first.
        const bool streaming = m_input->streams();
        if (!streaming && source.area() > CIRenderPlan::kMaxBufferPixels)
            return false;
        CIRenderScratch::Buffer input(thread.scratch,
                                      streaming ? size_t(source.width) * 4 : size_t(source.area()) * 4);
        if (!ring || !sum || !input)
            return false;
        CITile inputTile{source, input.data(), size_t(source.width) * 4};
        if (!streaming && !m_input->tileClipped(inputTile, thread))
            return false;

        auto ringRow = [&](int64_t y) {
            int64_t slot = (y - (by0 - K)) % int64_t(ringRows);
            return ring.data() + size_t(slot) * width * 4;
        };
        for (int64_t yy = by0 - K; yy < y1 + K; ++yy) {
            const float* in;
            if (streaming) {
                if (!m_input->rowClipped(source.x, yy, size_t(source.width), input.data(), thread))
                    return false;
                in = input.data();
            } else {
                in = inputTile.row(yy);
            }
            // `in` starts at column bx0 - K.
            CIPixelOps::boxSumRow(in, bx0, x0, x1, K, m_taps.edge, kBlock, ringRow(yy));

            const int64_t y = yy - K; // the row whose window is now complete
            if (y < by0)
                continue;
            if (alignDown(y) == y) {
                // A block starts: the sum of rows y - K + 1 ... y + K - 1, in that order.
                std::fill_n(sum.data(), width * 4, 0.0f);
                for (int64_t k = -(K - 1); k <= K - 1; ++k)
                    CIPixelOps::addRow(sum.data(), ringRow(y + k), width * 4);
            } else {
                CIPixelOps::slideRow(sum.data(), ringRow(y + K - 1), ringRow(y - K), width * 4);
            }
            if (y >= y0)
                CIPixelOps::boxFinishRow(sum.data(), ringRow(y - K), ringRow(y + K), m_taps.edge, m_taps.normalise,
                                         width * 4, t.row(y));
        }
        return true;
    }

private:
    const CIEvaluator* m_input;
    BoxTaps m_taps;
};

class BoxBlurNode final : public CIRecipeNode {
public:
    BoxBlurNode(CIRecipeNodePtr input, double radius)
        : CIRecipeNode(CGRectInset(input->extent(), -radius, -radius)), m_input(std::move(input))
    {
        m_taps.reach = int64_t(std::ceil(radius));
        m_taps.edge = float(radius + 1.0 - double(m_taps.reach));
        m_taps.normalise = float(1.0 / ((2.0 * radius + 1.0) * (2.0 * radius + 1.0)));
    }

    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_input; }
    CIPixelRect inputRegion(size_t, const CIPixelRect& region) const override
    {
        // The running sums start at block boundaries at or before the region.
        const int64_t K = m_taps.reach;
        int64_t x0 = alignDown(region.x) - K, y0 = alignDown(region.y) - K;
        return CIPixelRect{x0, y0, region.maxX() + K - x0, region.maxY() + K - y0};
    }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan&, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        return std::make_unique<BoxBlurEvaluator>(pixelExtent(), inputs[0], m_taps);
    }

private:
    CIRecipeNodePtr m_input;
    BoxTaps m_taps;
};

class BoxBlurFilter final : public CIFilter {
public:
    BoxBlurFilter() : CIFilter("CIBoxBlur")
    {
        declareKeys({{kCIInputImageKey, Kind::Image, {}}, {"inputRadius", Kind::Number, 10.0}});
    }

    CIImagePtr outputImage() const override
    {
        CIImagePtr image = imageForKey(kCIInputImageKey);
        if (!image)
            return nullptr;
        double radius = numberForKey("inputRadius", 10.0);
        if (!(radius > 0.0))
            return image;
        if (radius > kLargestRadius) {
            NSLog("CIBoxBlur: inputRadius %g is beyond %g", radius, kLargestRadius);
            return nullptr;
        }
        return CIImage::imageWithRecipe(std::make_shared<BoxBlurNode>(image->recipe(), radius));
    }
};

} // namespace

CIFilterPtr CIMakeBoxBlurFilter() { return CIFilterPtr(new BoxBlurFilter); }
