// "CIColorControls": saturation, brightness and contrast.
//
// Keys: inputImage; inputSaturation (default 1), inputBrightness (default 0), inputContrast
// (default 1).
//
// What it computes, per pixel, on the straight colour c (premultiplied colour / alpha; 0 for a
// transparent pixel), in this order:
//   saturation  l = 0.2126 r + 0.7152 g + 0.0722 b (Rec. 709 luma);  c = l + (c - l) * saturation
//   brightness  c = c + brightness
//   contrast    c = (c - 0.5) * contrast + 0.5
// then premultiplies by the unchanged alpha. Nothing is clamped here: the render clamps at the
// end. With the defaults every pixel comes out as it went in. Extent: the input's.

#include "coreimage/CIBuiltinFilters.h"
#include "coreimage/CIPixelOps.h"
#include "coreimage/CIPointwiseEvaluator.h"

namespace {

class ColorControlsEvaluator final : public CIPointwiseEvaluator {
public:
    ColorControlsEvaluator(const CIPixelRect& extent, const CIEvaluator* input, const CIColorControlsParams& params)
        : CIPointwiseEvaluator(extent, {input}), m_params(params)
    {
    }

protected:
    void compute(int64_t, int64_t, size_t count, const float* const* inputs, float* out, CIRenderThread&) const override
    {
        CIPixelOps::colorControlsRow(inputs[0], count, out, m_params);
    }

private:
    CIColorControlsParams m_params;
};

class ColorControlsNode final : public CIRecipeNode {
public:
    ColorControlsNode(CIRecipeNodePtr input, const CIColorControlsParams& params)
        : CIRecipeNode(input->extent()), m_input(std::move(input)), m_params(params)
    {
    }

    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_input; }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan&, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        return std::make_unique<ColorControlsEvaluator>(pixelExtent(), inputs[0], m_params);
    }

private:
    CIRecipeNodePtr m_input;
    CIColorControlsParams m_params;
};

class ColorControlsFilter final : public CIFilter {
public:
    ColorControlsFilter() : CIFilter("CIColorControls")
    {
        declareKeys({{kCIInputImageKey, Kind::Image, {}},
                     {"inputSaturation", Kind::Number, 1.0},
                     {"inputBrightness", Kind::Number, 0.0},
                     {"inputContrast", Kind::Number, 1.0}});
    }

    CIImagePtr outputImage() const override
    {
        CIImagePtr image = imageForKey(kCIInputImageKey);
        if (!image)
            return nullptr;
        CIColorControlsParams params{float(numberForKey("inputSaturation", 1.0)),
                                     float(numberForKey("inputBrightness", 0.0)),
                                     float(numberForKey("inputContrast", 1.0))};
        return CIImage::imageWithRecipe(std::make_shared<ColorControlsNode>(image->recipe(), params));
    }
};

} // namespace

CIFilterPtr CIMakeColorControlsFilter() { return CIFilterPtr(new ColorControlsFilter); }
