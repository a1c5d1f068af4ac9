#pragma once
// Evaluates a recipe over a rectangle of pixels into a new 8-bit bitmap. A render is planned
// first (CIRenderPlan: every node's evaluator for this render, inputs read whole computed once),
// then its output tiles are computed on the platform's parallel loop. Nothing is shared between
// tiles but what planning made, so the result is the same for every tile size and thread count.

#include "coreimage/CIRecipeNode.h"
#include "coreimage/CIRenderScratch.h"

#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

struct CIRenderSettings {
    bool linearWorkingSpace = true;
    int tileSize = 256;    // pixels per side of an output tile
    size_t maxThreads = 0; // 0: every thread of the parallel loop
};

// One render's plan: the evaluators of the recipe's nodes and what they keep for the render.
class CIRenderPlan {
public:
    // The most pixels one float buffer of a render may hold (an input read whole, or a tile's
    // input region): 512 MB. Beyond it the render fails with a log line rather than take
    // unbounded memory.
    static constexpr int64_t kMaxBufferPixels = int64_t(1) << 25;

    explicit CIRenderPlan(const CIRenderSettings& settings) : m_settings(settings) {}
    CIRenderPlan(const CIRenderPlan&) = delete;
    CIRenderPlan& operator=(const CIRenderPlan&) = delete;

    const CIRenderSettings& settings() const { return m_settings; }
    bool linear() const { return m_settings.linearWorkingSpace; }

    // Plans the recipe for the pixels of `rect`: the root's evaluator, or null (logged).
    const CIEvaluator* build(const CIRecipeNode& root, const CIPixelRect& rect);

    // Every pixel of the node this render needs (as worked out while planning; empty for a node
    // outside the plan).
    CIPixelRect plannedRegion(const CIRecipeNode& node) const;

    // `input` computed over `region` (clipped to its extent) into float memory kept for this
    // render, in parallel tiles, once: later calls for the same evaluator return the same tile.
    // An empty tile for an empty region; null when the memory cannot be had or the region is
    // larger than kMaxBufferPixels (logged).
    const CITile* materialize(const CIEvaluator& input, const CIPixelRect& region);

    // work(i, thread) for every i < count on the render's threads; false when any call failed.
    bool parallel(size_t count, const std::function<bool(size_t, CIRenderThread&)>& work) const;

    // Keeps an object alive for as long as the plan.
    template<class T>
    T* keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        m_kept.push_back(std::shared_ptr<void>(std::move(object)));
        return raw;
    }

private:
    struct Materialized {
        std::unique_ptr<CIFloatMemory> memory;
        CITile tile;
    };
    CIRenderSettings m_settings;
    std::vector<std::unique_ptr<CIEvaluator>> m_evaluators;
    std::unordered_map<const CIRecipeNode*, CIPixelRect> m_regions;
    std::map<const CIEvaluator*, Materialized> m_materialized;
    std::vector<std::shared_ptr<void>> m_kept;
};

class CIRenderer {
public:
    CIRenderer() = delete;

    // The pixels of `rect` (working space; top row of the result = highest y). Pixels outside the
    // recipe's extent are transparent. Null when the render cannot be done (one log line).
    static CGImageRef render(const CIRecipeNode& recipe, const CIPixelRect& rect, const CIRenderSettings& settings);
};
