#pragma once
// One step of an image recipe. Recipes are immutable trees (or graphs) of shared nodes. A render
// first plans: it walks the recipe once, works out which pixels of each node it needs, and asks
// every node for an evaluator for this render (tables, sampler sources, inputs read whole and
// computed once). Then tiles of the output are computed in parallel through those evaluators.
//
// Working space: y up, origin at the lower left, pixel (x, y) covers [x, x+1) x [y, y+1) and its
// centre is (x + 0.5, y + 0.5). Pixels are float RGBA with alpha premultiplied, in the context's
// working colour space.
//
// An evaluator's output pixel depends only on its position and the render's inputs, never on
// the tile or row that happens to contain it: that is what makes renders bit-identical for every
// tile size and thread count.

#include "coregraphics/CGGeometry.h"
#include "coregraphics/CGImage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CIRecipeNode;
class CIRenderScratch;
class CIRenderPlan;
class CIEvaluator;
using CIRecipeNodePtr = std::shared_ptr<const CIRecipeNode>;

// A rectangle of whole pixels in working space.
struct CIPixelRect {
    int64_t x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int64_t maxX() const { return x + width; }
    int64_t maxY() const { return y + height; }
    int64_t area() const { return isEmpty() ? 0 : width * height; }
    bool operator==(const CIPixelRect&) const = default;

    // The smallest pixel rectangle holding r, clipped to `bounds` (r may be infinite); empty when
    // r is null, empty or not a number.
    static CIPixelRect covering(const CGRect& r, const CIPixelRect& bounds);
    // Every pixel any recipe can have; far beyond anything that could be allocated, small enough
    // that sums of two coordinates never overflow.
    static const CIPixelRect& everywhere();
    CIPixelRect intersection(const CIPixelRect& other) const;
    // The smallest rectangle holding both (an empty one counts as nothing).
    CIPixelRect unionWith(const CIPixelRect& other) const;
    // Grown by `by` pixels on every side (clamped to everywhere()).
    CIPixelRect outset(int64_t by) const;
    bool contains(const CIPixelRect& inner) const
    {
        return inner.isEmpty() || (inner.x >= x && inner.y >= y && inner.maxX() <= maxX() && inner.maxY() <= maxY());
    }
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
    // Clears every pixel outside `inside` (which may be empty).
    void clearOutside(const CIPixelRect& inside) const;
};

// What one thread has while it computes part of a render.
struct CIRenderThread {
    CIRenderScratch& scratch;
};

// One node's work in one render, made by the node while the render is planned. Shared by every
// thread of the render and never changed after planning.
class CIEvaluator {
public:
    virtual ~CIEvaluator() = default;
    CIEvaluator(const CIEvaluator&) = delete;
    CIEvaluator& operator=(const CIEvaluator&) = delete;

    // Where the output may be non-transparent.
    const CIPixelRect& extent() const { return m_extent; }
    // True when any row can be computed alone, from the inputs' rows at the same places (or from
    // memory read whole): a chain of such evaluators streams row by row without tiles.
    bool streams() const { return m_streams; }

    // `count` pixels of row y from column x into out (premultiplied RGBA): transparent outside
    // the extent. Only for evaluators that stream. False when scratch memory runs out.
    bool rowClipped(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const;
    // Every pixel of the tile: transparent outside the extent. False when memory runs out or an
    // input region is beyond the render's limits (logged).
    bool tileClipped(const CITile& tile, CIRenderThread& thread) const;

    // The 8-bit output words of a row segment inside the extent, computed without float when the
    // evaluator can do so exactly (the words the float path and the encoder would give). False:
    // nothing written, use rowClipped and encode.
    virtual bool encodedRow(int64_t x, int64_t y, size_t count, uint32_t* out, CIRenderThread& thread) const
    {
        return false;
    }
    // A stored bitmap read as it is, with the context's transfer.
    virtual const CGImage* bitmap() const { return nullptr; }

protected:
    CIEvaluator(const CIPixelRect& extent, bool streams) : m_extent(extent), m_streams(streams) {}

    // Inside the extent only.
    virtual bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const;
    // Inside the extent only. By default row by row (streaming evaluators).
    virtual bool tile(const CITile& tile, CIRenderThread& thread) const;

private:
    CIPixelRect m_extent;
    bool m_streams;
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
    // The pixels of input `index` that computing `region` of this node reads (the renderer clips
    // them to the input's extent). Asked while a render is planned, on the rendering thread.
    virtual CIPixelRect inputRegion(size_t index, const CIPixelRect& region) const { return region; }

    // This node's evaluator for one render: `region` is every pixel of it the render needs (inside
    // the pixel extent), `inputs` the evaluators of the inputs. Null when the render cannot be
    // done (with a log line).
    virtual std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan& plan, const CIPixelRect& region,
                                                       std::span<const CIEvaluator* const> inputs) const = 0;

    // A node that is nothing but a stored bitmap at the origin returns it, so the renderer can
    // copy 8-bit pixels straight through instead of going through float.
    virtual const CGImage* sourceBitmap() const { return nullptr; }

protected:
    explicit CIRecipeNode(CGRect extent);

private:
    CGRect m_extent;
    CIPixelRect m_pixelExtent;
};
