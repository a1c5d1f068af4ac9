/*
 * Runs a pointwise kernel by gathering each input's pixels at the same places as the output into
 * scratch rows and passing pointers to them to the subclass's compute. When the evaluator streams,
 * a tile is filled by the base class, row by row through row(). Otherwise tile() first computes
 * every non-streaming input over the whole tile into scratch. It then streams the remaining inputs
 * one row at a time and calls compute once per row.
 */
#include "coreimage/CIPointwiseEvaluator.h"

#include "coreimage/CIRenderScratch.h"

#include <algorithm>

namespace {
bool allStream(const std::vector<const CIEvaluator*>& inputs)
{
    return std::all_of(inputs.begin(), inputs.end(), [](const CIEvaluator* e) { return e->streams(); });
}
} // namespace

// The evaluator streams only when the caller allows it and every input streams; an empty input
// list counts as streaming, since all_of over nothing is true.
CIPointwiseEvaluator::CIPointwiseEvaluator(const CIPixelRect& extent, std::vector<const CIEvaluator*> inputs,
                                           bool streams)
    : CIEvaluator(extent, streams && allStream(inputs))
    , m_inputs(std::move(inputs))
{
}

bool CIPointwiseEvaluator::row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const
{
    const size_t n = m_inputs.size();
    // One block holds n consecutive rows of count RGBA pixels, one row per input; max(n, 1) keeps
    // the request nonzero when there are no inputs.
    CIRenderScratch::Buffer rows(thread.scratch, std::max<size_t>(n, 1) * count * 4);
    if (!rows)
        return false;
    std::vector<const float*> pointers(n);
    for (size_t i = 0; i < n; ++i) {
        float* r = rows.data() + i * count * 4;
        // rowClipped writes zeros where the input's extent does not reach, so compute always sees
        // count pixels per input.
        if (!m_inputs[i]->rowClipped(x, y, count, r, thread))
            return false;
        pointers[i] = r;
    }
    compute(x, y, count, pointers.data(), out, thread);
    return true;
}

bool CIPointwiseEvaluator::tile(const CITile& t, CIRenderThread& thread) const
{
    if (streams())
        return CIEvaluator::tile(t, thread);
    // Inputs that need tiles are computed over this tile first; the others stream row by row.
    const size_t n = m_inputs.size();
    const size_t width = size_t(t.rect.width);
    size_t tiled = 0;
    for (const CIEvaluator* e : m_inputs)
        tiled += e->streams() ? 0 : 1;
    // Each tiled input gets a whole tile-sized slab here, while each streaming input gets one row
    // in the second buffer that is rewritten for every y.
    CIRenderScratch::Buffer tiles(thread.scratch, tiled * size_t(t.rect.area()) * 4);
    CIRenderScratch::Buffer rows(thread.scratch, std::max<size_t>(n - tiled, 1) * width * 4);
    if (!tiles || !rows)
        return false;
    std::vector<CITile> inputTiles(n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        if (m_inputs[i]->streams())
            continue;
        // k counts only tiled inputs and picks each one's slab; the input tile has the output
        // tile's rectangle with a tight stride of width * 4 floats.
        inputTiles[i] = CITile{t.rect, tiles.data() + k++ * size_t(t.rect.area()) * 4, width * 4};
        if (!m_inputs[i]->tileClipped(inputTiles[i], thread))
            return false;
    }
    std::vector<const float*> pointers(n);
    for (int64_t y = t.rect.y; y < t.rect.maxY(); ++y) {
        size_t s = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!m_inputs[i]->streams()) {
                pointers[i] = inputTiles[i].row(y);
                continue;
            }
            // s counts only streaming inputs, so their rows sit one after another in the row
            // buffer.
            float* r = rows.data() + s++ * width * 4;
            if (!m_inputs[i]->rowClipped(t.rect.x, y, width, r, thread))
                return false;
            pointers[i] = r;
        }
        compute(t.rect.x, y, width, pointers.data(), t.row(y), thread);
    }
    return true;
}
