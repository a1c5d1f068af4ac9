#pragma once
// A stored bitmap as the leaf of a recipe: its pixels as they are, extent (0, 0, width, height);
// the bitmap's top row is the highest y. Rendering decodes its 8-bit rows straight into the rows
// that read them (no float tile), with the context's transfer.

#include "coreimage/CIRecipeNode.h"

class CIBitmapNode final : public CIRecipeNode {
public:
    // Null for a null bitmap.
    static CIRecipeNodePtr create(CGImageRef bitmap);

    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan& plan, const CIPixelRect& region,
                                               std::span<const CIEvaluator* const> inputs) const override;
    const CGImage* sourceBitmap() const override { return m_bitmap.get(); }

    explicit CIBitmapNode(CGImageRef bitmap);

private:
    CGImageRef m_bitmap;
};

// The 32-bit word of pixel (x, y) in working space (inside the bitmap: 0 <= x < width,
// 0 <= y < height).
inline const uint32_t* CIBitmapWords(const CGImage& bitmap, int64_t x, int64_t y)
{
    return reinterpret_cast<const uint32_t*>(bitmap.row(bitmap.height() - 1 - size_t(y))) + x;
}
