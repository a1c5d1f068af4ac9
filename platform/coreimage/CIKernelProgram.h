#pragma once
// A compiled kernel function: what the kernel-language compiler hands to the renderer. Internal to
// coreimage (not installed).
//
// Execution model. A program runs over one row of output pixels at a time: every operation is one
// SIMD loop over the row. Values that cannot change along a row (constants, uniform arguments,
// anything computed only from them and destCoord().y) are computed once per row as scalars; the
// rest are arrays over the row. Branches are evaluated both ways and selected by mask.
//
// Determinism. The result for a pixel depends only on its coordinates, the uniforms and what it
// samples, never on the row's length, the pixel's position in the row, the tile or the thread:
// rows are processed in whole vectors over padded scratch (no scalar tail loop with other
// arithmetic), and no operation is contracted or reassociated differently from one call to the
// next. This is what makes renders bit-identical for every tile size and thread count.

#include "coregraphics/CGGeometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The kind follows the signature: a vec4 function with at least one __sample parameter and no
// sampler is a colour kernel; a vec2 function without samplers or __samples is a warp kernel;
// anything else is a general kernel.
enum class CIKernelKind { Color, Warp, General };

enum class CIKernelParamType { Sample, Sampler, Float, Vec2, Vec3, Vec4, Bool };

struct CIKernelParam {
    std::string name;
    CIKernelParamType type;
};

// Number of floats a uniform parameter takes in CIKernelRow::uniforms (Float 1, Vec2 2, Vec3 3,
// Vec4 4, Bool 1 as 0 or 1); 0 for Sample and Sampler.
size_t CIKernelParamUniformWidth(CIKernelParamType type);

// What `sample`, `samplerExtent`, `samplerSize` and `samplerTransform` read; provided by the
// renderer for each sampler argument. Sampler space is the sampled image's own working space
// transformed by `transform()` (the identity for samplerWithImage).
class CISamplerSource {
public:
    virtual ~CISamplerSource() = default;

    // Linear interpolation between pixel centres at the sampler-space points (xs[i], ys[i]),
    // i < count; transparent (all four components 0) outside the image's extent, a pixel straddling
    // the edge mixing with that transparency. Writes premultiplied components to r, g, b, a
    // (planar, `count` each). Must give the same value for the same point wherever it is called.
    virtual void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                        float* a) const = 0;

    // The sampled image's extent in working space (x, y, width, height).
    virtual std::array<float, 4> extent() const = 0;
    // Working space -> sampler space: x' = a*x + c*y + tx, y' = b*x + d*y + ty, as {a, b, c, d, tx, ty}.
    virtual std::array<float, 6> transform() const = 0;
};

// One row of work for CIKernelProgram::runRow.
struct CIKernelRow {
    int64_t x = 0;    // column of the first output pixel
    int64_t y = 0;    // the row; destCoord() of pixel i is (x + i + 0.5, y + 0.5)
    size_t count = 0; // output pixels in the row

    // Every Float/Vec/Bool parameter's components, in parameter order (see
    // CIKernelParamUniformWidth).
    std::span<const float> uniforms;
    // One entry per __sample parameter, in parameter order: `count` interleaved premultiplied RGBA
    // pixels, the input at the output pixels' own places.
    std::span<const float* const> samples;
    // One entry per sampler parameter, in parameter order.
    std::span<const CISamplerSource* const> samplers;

    // Colour and general kernels: `count` interleaved RGBA pixels. Warp kernels: `count`
    // interleaved (x, y) points in the input image's working space.
    float* output = nullptr;
};

// Per-thread memory a program runs in (row buffers, reused from row to row). Never shared between
// threads; a program may run on many threads at once, each with its own scratch.
class CIKernelScratch {
public:
    CIKernelScratch();
    ~CIKernelScratch();
    CIKernelScratch(const CIKernelScratch&) = delete;
    CIKernelScratch& operator=(const CIKernelScratch&) = delete;

    struct Storage;
    Storage& storage() { return *m_storage; }

private:
    std::unique_ptr<Storage> m_storage;
};

class CIKernelProgram {
public:
    virtual ~CIKernelProgram() = default;

    virtual const std::string& name() const = 0;
    virtual CIKernelKind kind() const = 0;
    virtual const std::vector<CIKernelParam>& params() const = 0;

    // What the program's output depends on, for the renderer's shortcuts.
    struct Dependencies {
        bool destX = false; // destCoord().x, directly or through samplerCoord
        bool destY = false; // destCoord().y, directly or through samplerCoord
        bool samplers = false; // reads any sampler
        // For each output component (r, g, b, a; for a warp x and y in the first two), a bit mask
        // of the __sample components it depends on: bit (4 * i + c) for component c of the i-th
        // __sample parameter.
        std::array<uint64_t, 4> sampleComponents{};
    };
    virtual const Dependencies& dependencies() const = 0;

    // Runs the program over one row. Never fails: a program that compiled runs.
    virtual void runRow(const CIKernelRow& row, CIKernelScratch& scratch) const = 0;
};

using CIKernelProgramPtr = std::shared_ptr<const CIKernelProgram>;

class CIKernelCompiler {
public:
    CIKernelCompiler() = delete;

    // Every `kernel` function of the source text in declaration order, each compiled with the
    // helper functions it calls. On any error: an empty list and one log line naming the line,
    // the column and what was expected or wrong. Never crashes, whatever the text.
    static std::vector<CIKernelProgramPtr> compile(const std::string& source);
};
