#pragma once
// An evaluator whose output pixel is a function of its inputs' pixels at the same place (and of
// the place itself): colour kernels, general kernels' __sample inputs, the colour filters. It
// streams when all its inputs do, so a chain of them runs row by row from the 8-bit source rows;
// an input that needs tiles (a blur, a warp) is computed over the tile first.

#include "coreimage/CIRecipeNode.h"

#include <vector>

class CIPointwiseEvaluator : public CIEvaluator {
protected:
    CIPointwiseEvaluator(const CIPixelRect& extent, std::vector<const CIEvaluator*> inputs, bool streams = true);

    // `count` output pixels of row y from column x, from each input's pixels at the same places
    // (inputs[i]: `count` interleaved premultiplied RGBA pixels, transparent outside its extent).
    virtual void compute(int64_t x, int64_t y, size_t count, const float* const* inputs, float* out,
                         CIRenderThread& thread) const = 0;

    bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const override;
    bool tile(const CITile& tile, CIRenderThread& thread) const override;

    const std::vector<const CIEvaluator*>& inputs() const { return m_inputs; }

private:
    std::vector<const CIEvaluator*> m_inputs;
};
