#pragma once
// A stored bitmap as the leaf of a recipe: its pixels as they are, extent (0, 0, width, height);
// the bitmap's top row is the highest y.

#include "coreimage/CIRecipeNode.h"

class CIBitmapNode final : public CIRecipeNode {
public:
    // Null for a null bitmap.
    static CIRecipeNodePtr create(CGImageRef bitmap);

    void render(std::span<const CITile> inputs, const CITile& output, CIRenderState& state) const override;
    const CGImage* sourceBitmap() const override { return m_bitmap.get(); }

    explicit CIBitmapNode(CGImageRef bitmap);

private:
    CGImageRef m_bitmap;
};
