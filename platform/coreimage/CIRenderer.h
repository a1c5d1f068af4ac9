#pragma once
// Evaluates a recipe over a rectangle of pixels into a new 8-bit bitmap, tile by tile on the
// worker pool. Each tile pulls what it needs from the recipe through the nodes' regions of
// interest; nothing is shared between tiles but the immutable recipe, so the result is the same
// for every tile size and thread count.

#include "coreimage/CIRecipeNode.h"

struct CIRenderSettings {
    bool linearWorkingSpace = true;
    int tileSize = 256;   // pixels per side of an output tile
    size_t maxThreads = 0; // 0: every thread of the pool
};

class CIRenderer {
public:
    CIRenderer() = delete;

    // Tiles larger than this (an input tile grown by a wide region of interest) fail the render
    // rather than take unbounded memory.
    static constexpr int64_t kMaxTilePixels = int64_t(1) << 24;

    // The pixels of `rect` (working space; top row of the result = highest y). Pixels outside the
    // recipe's extent are transparent. Null when a tile cannot be computed (one log line).
    static CGImageRef render(const CIRecipeNode& recipe, const CIPixelRect& rect, const CIRenderSettings& settings);

    // Fills `tile` with the recipe's output: transparent outside the extent, the node's render
    // inside, inputs evaluated recursively over their regions of interest. False when scratch
    // memory runs out or a tile would exceed kMaxTilePixels.
    static bool evaluate(const CIRecipeNode& node, const CITile& tile, CIRenderState& state);
};
