#pragma once
// What a sampler reads during a render (CISamplerSource, see CIKernelProgram.h): linear
// interpolation between pixel centres, transparent outside the sampled image. Internal to
// coreimage.

#include "coreimage/CIKernelProgram.h"
#include "coreimage/CIRecipeNode.h"

// A stored bitmap read directly: its 8-bit pixels decoded with the context's transfer as they
// are touched, no float copy of the picture.
class CIBitmapSamplerSource final : public CISamplerSource {
public:
    CIBitmapSamplerSource(const CGImage& bitmap, bool linear) : m_bitmap(bitmap), m_linear(linear) {}

    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override;
    std::array<float, 4> extent() const override;
    std::array<float, 6> transform() const override { return {1, 0, 0, 1, 0, 0}; }

private:
    const CGImage& m_bitmap;
    bool m_linear;
};

// Float pixels of the render (an input read whole, or the part of an input a tile needs):
// transparent outside the tile. `imageExtent` is the sampled image's own extent.
class CITileSamplerSource final : public CISamplerSource {
public:
    CITileSamplerSource(const CITile& tile, const CGRect& imageExtent);

    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override;
    std::array<float, 4> extent() const override { return m_extent; }
    std::array<float, 6> transform() const override { return {1, 0, 0, 1, 0, 0}; }

private:
    CITile m_tile;
    std::array<float, 4> m_extent;
};
