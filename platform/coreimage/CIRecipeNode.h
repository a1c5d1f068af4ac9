#pragma once
// One step of an image recipe. Recipes are immutable trees of shared nodes; a CIContext renders
// them tile by tile. Each node maps regions both ways: forward (the output an input region
// touches) and in reverse (the input region needed for an output region), so a tile only ever
// computes what it needs.
//
// Working space: y up, origin at the lower left, pixel (x, y) covers [x, x+1) x [y, y+1) and its
// centre is (x + 0.5, y + 0.5). Tiles hold float RGBA with alpha premultiplied, in the context's
// working colour space.
//
// A node's output pixel must depend only on its position and its inputs, never on the tile that
// happens to contain it: that is what makes renders bit-identical for every tile size and thread
// count.

#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CIRecipeNode;
class CIRenderScratch;
using CIRecipeNodePtr = std::shared_ptr<const CIRecipeNode>;

// A rectangle of whole pixels in working space.
struct CIPixelRect {
    int64_t x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int64_t maxX() const { return x + width; }
    int64_t maxY() const { return y + height; }
    bool operator==(const CIPixelRect&) const = default;

    // The smallest pixel rectangle holding r, clipped to `bounds` (r may be infinite); empty when
    // r is null, empty or not a number.
    static CIPixelRect covering(const CGRect& r, const CIPixelRect& bounds);
    CIPixelRect intersection(const CIPixelRect& other) const;
    CGRect toCGRect() const { return CGRectMake(double(x), double(y), double(width), double(height)); }
};

// A float RGBA tile. Row j holds working y = rect.y + j (the bottom row first); pixel (x, y) is
// at pixels + (y - rect.y) * rowStride + (x - rect.x) * 4. A view onto memory it does not own.
struct CITile {
    CIPixelRect rect;
    float* pixels = nullptr;
    size_t rowStride = 0; // in floats

    float* row(int64_t y) const { return pixels + size_t(y - rect.y) * rowStride; }
    float* at(int64_t x, int64_t y) const { return row(y) + size_t(x - rect.x) * 4; }
    bool contains(int64_t x, int64_t y) const
    {
        return x >= rect.x && x < rect.maxX() && y >= rect.y && y < rect.maxY();
    }
    // The same memory seen through a smaller rectangle inside this one.
    CITile subTile(const CIPixelRect& inner) const { return {inner, at(inner.x, inner.y), rowStride}; }
    void clear() const;
};

// What a node's render may use beyond its inputs.
struct CIRenderState {
    bool linearWorkingSpace = true; // sources undo the sRGB transfer into linear light
    CIRenderScratch& scratch;       // this thread's scratch memory
};

class CIRecipeNode {
public:
    virtual ~CIRecipeNode() = default;
    CIRecipeNode(const CIRecipeNode&) = delete;
    CIRecipeNode& operator=(const CIRecipeNode&) = delete;

    // Where the output may be non-transparent (CGRectInfinite for unbounded output). Outside it the
    // renderer supplies transparent pixels and never asks the node.
    CGRect extent() const { return m_extent; }
    CIPixelRect pixelExtent() const { return m_pixelExtent; }

    virtual size_t inputCount() const { return 0; }
    virtual const CIRecipeNodePtr& input(size_t index) const;
    // Forward: the part of this node's output that a region of input `index` can change.
    virtual CGRect regionAffected(size_t index, const CGRect& inputRegion) const { return inputRegion; }
    // Reverse: the region of input `index` that computing `outputRegion` reads.
    virtual CGRect regionOfInterest(size_t index, const CGRect& outputRegion) const { return outputRegion; }

    // Writes every pixel of `output` (a rectangle inside the pixel extent). inputs[i] covers the
    // region of interest of input i clipped to that input's extent; anything a node reads outside
    // an input tile is transparent.
    virtual void render(std::span<const CITile> inputs, const CITile& output, CIRenderState& state) const = 0;

    // A node that is nothing but a stored bitmap at the origin returns it, so the renderer can
    // copy 8-bit pixels straight through instead of going through float.
    virtual const CGImage* sourceBitmap() const { return nullptr; }

protected:
    explicit CIRecipeNode(CGRect extent);

private:
    CGRect m_extent;
    CIPixelRect m_pixelExtent;
};
