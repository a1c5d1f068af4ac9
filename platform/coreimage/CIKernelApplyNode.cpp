/*
 * Turns kernels and their arguments into recipe nodes and evaluates those nodes when rendering.
 * The apply methods check the program, the extent and the arguments. CIKernelPackArguments splits
 * the arguments into input recipes, each flagged when it feeds a sampler parameter, and float
 * uniforms. At render time a colour or general node becomes a KernelEvaluator, which runs the
 * program row by row. For one __sample read straight from a bitmap, it can instead look opaque
 * rows up in tables built once by running the same program. A warp node becomes a WarpEvaluator,
 * which runs the program to get a point for each pixel and interpolates the input there.
 */
#include "coreimage/CIKernelApplyNode.h"

#include "coreimage/CIBitmapNode.h"
#include "coreimage/CIColorTransfer.h"
#include "coreimage/CIPixelOps.h"
#include "coreimage/CIPointwiseEvaluator.h"
#include "coreimage/CIRenderer.h"
#include "coreimage/CISamplerSources.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Names a parameter type in argument-mismatch log lines.
const char* paramTypeName(CIKernelParamType type)
{
    switch (type) {
    case CIKernelParamType::Sample: return "__sample";
    case CIKernelParamType::Sampler: return "sampler";
    case CIKernelParamType::Float: return "float";
    case CIKernelParamType::Vec2: return "vec2";
    case CIKernelParamType::Vec3: return "vec3";
    case CIKernelParamType::Vec4: return "vec4";
    case CIKernelParamType::Bool: return "bool";
    }
    return "?";
}

// Indexed by CIKernelArgument's alternative order: image, sampler, number, vector.
const char* argumentKindName(const CIKernelArgument& a)
{
    static const char* const names[] = {"an image", "a sampler", "a number", "a vector"};
    return names[a.index()];
}

// The number of floats a vector parameter adds to the uniforms; 0 for any other type.
size_t vectorWidth(CIKernelParamType type)
{
    switch (type) {
    case CIKernelParamType::Vec2: return 2;
    case CIKernelParamType::Vec3: return 3;
    case CIKernelParamType::Vec4: return 4;
    default: return 0;
    }
}

// Besides null, empty and infinite rectangles, this also rejects a NaN or infinite component.
bool usableExtent(const CGRect& extent)
{
    if (CGRectIsNull(extent) || CGRectIsEmpty(extent) || CGRectIsInfinite(extent))
        return false;
    return std::isfinite(extent.origin.x) && std::isfinite(extent.origin.y) && std::isfinite(extent.size.width)
        && std::isfinite(extent.size.height);
}

// ------------------------------------------------------------------------------------------------
// Colour and general kernels

// For a colour kernel over a stored bitmap whose every output component depends on at most one
// colour component of its one sample (plus its alpha and the uniforms): the program's own results
// for the 256 values of an opaque pixel's byte, computed once per render by running the program
// over a row of those pixels. Opaque rows then read the results instead of running the program:
// the same numbers by construction. When the output's alpha depends on no colour component, the
// encoded bytes are tabulated too, and an output row of the render skips float entirely.
struct OpaqueTables {
    // The one sample's bitmap, whose words opaque rows are read from directly.
    const CGImage* bitmap = nullptr;
    // Each entry is a right shift into 0xAARRGGBB. 16 selects red.
    int shift[4] = {16, 16, 16, 16}; // where in the input word each output component's byte lies
    // Row c holds output component c for each of the 256 values of its source byte.
    float values[4][256];
    // Set only when the output alpha byte is the same for all 256 table inputs, so byte tables
    // alone can produce whole words.
    bool encoded = false;
    CIByteTables bytes; // the output's bytes
};

// True when the `count` pixels from (x, y) all lie on the bitmap.
bool onBitmap(const CGImage& bitmap, int64_t x, int64_t y, size_t count)
{
    // Checks that the row lies within the bitmap's height and that its last pixel stays inside the
    // width.
    return x >= 0 && y >= 0 && y < int64_t(bitmap.height()) && x + int64_t(count) <= int64_t(bitmap.width());
}

// True when the `count` words from (x, y) all lie on the bitmap and are opaque.
bool opaqueRun(const CGImage& bitmap, int64_t x, int64_t y, size_t count, const uint32_t*& words)
{
    if (!onBitmap(bitmap, x, y, count))
        return false;
    words = CIBitmapWords(bitmap, x, y);
    // ANDing every word leaves the top byte 0xFF only if every alpha is 0xFF. One word of alpha
    // 0x80 caps the result's alpha at 0x80.
    uint32_t all = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        all &= words[i];
    return (all >> 24) == 0xFF;
}

class KernelEvaluator final : public CIPointwiseEvaluator {
public:
    KernelEvaluator(const CIPixelRect& extent, std::vector<const CIEvaluator*> samples, CIKernelProgramPtr program,
                    const std::vector<float>& uniforms, std::vector<const CISamplerSource*> samplers)
        : CIPointwiseEvaluator(extent, std::move(samples)), m_program(std::move(program)), m_uniforms(uniforms),
          m_samplers(std::move(samplers))
    {
    }

    void setTables(std::unique_ptr<OpaqueTables> tables) { m_tables = std::move(tables); }

    // Goes from input words to output words through byte tables, with no float step. Returning
    // false leaves the row to the caller's other paths.
    bool encodedRow(int64_t x, int64_t y, size_t count, uint32_t* out, CIRenderThread&) const override
    {
        if (!m_tables || !m_tables->encoded || !onBitmap(*m_tables->bitmap, x, y, count))
            return false;
        // A row that turns out not to be opaque is done again through float by the caller.
        return CIPixelOps::tableRow(CIBitmapWords(*m_tables->bitmap, x, y), count, out, m_tables->bytes);
    }

    // Runs the program once over a row. `inputs` holds one decoded row per __sample evaluator, and
    // each thread uses its own kernel scratch.
    void compute(int64_t x, int64_t y, size_t count, const float* const* inputs, float* out,
                 CIRenderThread&) const override
    {
        CIKernelRow row;
        row.x = x;
        row.y = y;
        row.count = count;
        row.uniforms = m_uniforms;
        row.samples = std::span<const float* const>(inputs, this->inputs().size());
        row.samplers = m_samplers;
        row.output = out;
        m_program->runRow(row, CIKernelScratchForThisThread());
    }

protected:
    // Opaque runs on the bitmap read the tables. Anything else, including any row touching a
    // non-opaque pixel, goes through the base class.
    bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const override
    {
        const uint32_t* words;
        if (!m_tables || !opaqueRun(*m_tables->bitmap, x, y, count, words))
            return CIPointwiseEvaluator::row(x, y, count, out, thread);
        const OpaqueTables& t = *m_tables;
        // Example: with red output following input green, shift[0] is 8. Word 0xFF204060 then
        // reads values[0][0x40].
        for (size_t i = 0; i < count; ++i) {
            const uint32_t w = words[i];
            for (int c = 0; c < 4; ++c)
                out[4 * i + c] = t.values[c][(w >> t.shift[c]) & 0xFF];
        }
        return true;
    }

private:
    CIKernelProgramPtr m_program;
    std::vector<float> m_uniforms;
    std::vector<const CISamplerSource*> m_samplers;
    std::unique_ptr<OpaqueTables> m_tables;
};

// The tables for `evaluator`, or null when the program does not allow them.
std::unique_ptr<OpaqueTables> makeTables(const CIKernelProgram& program, const CIKernelInputs& inputs,
                                         const CIEvaluator& sample, const KernelEvaluator& evaluator, bool linear)
{
    // The tables index by one byte alone. So the output may depend on nothing else: one image read
    // as __sample, no destination coordinates and no samplers.
    const auto& deps = program.dependencies();
    if (inputs.images.size() != 1 || inputs.sampled[0] || deps.destX || deps.destY || deps.samplers
        || !sample.bitmap())
        return nullptr;
    auto tables = std::make_unique<OpaqueTables>();
    tables->bitmap = sample.bitmap();
    constexpr uint64_t colour = 0x7; // r, g, b of the one sample
    for (int c = 0; c < 4; ++c) {
        // Only the colour bits are checked; every table input has alpha 255, like the opaque rows
        // the tables stand for.
        const uint64_t mask = deps.sampleComponents[size_t(c)] & colour;
        // Two colour inputs feeding one output component cannot be indexed by a single byte.
        if (std::popcount(mask) > 1)
            return nullptr;
        // Component k of a word lies at bit 16 - 8k (0xAARRGGBB); with no colour dependency any will do.
        tables->shift[c] = mask ? 16 - 8 * std::countr_zero(mask) : 16;
    }

    // Pixel i of the row is (i, i, i, 255): every component the output depends on takes value i.
    uint32_t words[256];
    // All three colour bytes equal i, so whichever byte an output follows, pixel i supplies value
    // i.
    for (uint32_t i = 0; i < 256; ++i)
        words[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    std::vector<float> decoded(256 * 4), results(256 * 4);
    // Decoding uses the same transfer as a render, so the table values are the very floats the
    // program would see.
    CIColorTransfer::decodeRow(words, 256, decoded.data(), linear);
    const float* rows[] = {decoded.data()};
    CIRenderThread thread{CIRenderScratch::forThisThread()};
    // Computing at (0, 0) is valid because the program was checked not to read destination
    // coordinates.
    evaluator.compute(0, 0, 256, rows, results.data(), thread);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            tables->values[c][i] = results[size_t(4 * i + c)];

    // Byte tables need an alpha byte that no colour input changes, and then the same alpha for all
    // 256 entries.
    if ((deps.sampleComponents[3] & colour) == 0) {
        uint32_t encoded[256];
        CIColorTransfer::encodeRow(results.data(), 256, encoded, linear);
        bool sameAlpha = true;
        for (int i = 1; i < 256; ++i)
            sameAlpha = sameAlpha && (encoded[i] >> 24) == (encoded[0] >> 24);
        if (sameAlpha) {
            tables->encoded = true;
            tables->bytes.alpha = uint8_t(encoded[0] >> 24);
            for (int c = 0; c < 3; ++c) {
                // Output component c (red first) is byte 2 - c of the word, read from the byte of
                // the input component it follows.
                const int position = 2 - c;
                // The input byte index is shift / 8; a shift of 16 reads byte 2, red.
                tables->bytes.source[position] = tables->shift[c] / 8;
                for (int i = 0; i < 256; ++i)
                    tables->bytes.table[position][i] = uint8_t(encoded[i] >> (8 * position));
            }
            tables->bytes.prepare();
        }
    }
    return tables;
}

// ------------------------------------------------------------------------------------------------
// Warp kernels

// The last row a thread warped: a warp often maps row after row to the very same points (every
// row of a pixelation cell), and the same points give the same pixels.
template<class Value>
struct WarpedRow {
    // The serial number keeps a cached row from being reused by a different evaluator sharing the
    // thread's cache. The counter is pre-incremented, so no evaluator gets 0.
    uint64_t owner = 0; // the evaluator's serial number; 0 for none
    int64_t x = 0;
    std::vector<float> points;
    std::vector<Value> values;

    bool matches(uint64_t evaluator, int64_t atX, const float* p, size_t count) const
    {
        // A match needs the same evaluator, the same x and bitwise-identical points. y is not
        // compared: equal points sample equal pixels.
        return owner == evaluator && x == atX && points.size() == count * 2
            && std::memcmp(points.data(), p, count * 2 * sizeof(float)) == 0;
    }
    // valueCount is count words for the encoded cache, or count * 4 floats for the float cache.
    void keep(uint64_t evaluator, int64_t atX, const float* p, size_t count, const Value* v, size_t valueCount)
    {
        owner = evaluator;
        x = atX;
        points.assign(p, p + count * 2);
        values.assign(v, v + valueCount);
    }
};

std::atomic<uint64_t> g_warpSerial{0};

class WarpEvaluator final : public CIEvaluator {
public:
    WarpEvaluator(const CIPixelRect& extent, CIKernelProgramPtr program, const std::vector<float>& uniforms,
                  const CIEvaluator* input, CGRect inputExtent, bool linear)
        : CIEvaluator(extent, input->bitmap() != nullptr), m_program(std::move(program)), m_uniforms(uniforms),
          m_input(input), m_inputExtent(inputExtent), m_linear(linear), m_serial(++g_warpSerial)
    {
        // With a bitmap input, rows sample the bitmap directly rather than rendering an input
        // tile.
        if (const CGImage* bitmap = input->bitmap())
            m_bitmapSource = std::make_unique<CIBitmapSamplerSource>(*bitmap, linear);
    }

    bool encodedRow(int64_t x, int64_t y, size_t count, uint32_t* out, CIRenderThread& thread) const override
    {
        if (!m_bitmapSource)
            return false;
        thread_local WarpedRow<uint32_t> last;
        CIRenderScratch::Buffer points(thread.scratch, count * 2);
        CIRenderScratch::Buffer pixels(thread.scratch, count * 4);
        // When scratch runs out, returning false lets the caller fall back.
        if (!points || !pixels)
            return false;
        warpRow(x, y, count, points.data());
        // A row whose warped points equal the previous row's reuses its encoded words without
        // sampling.
        if (last.matches(m_serial, x, points.data(), count)) {
            std::memcpy(out, last.values.data(), count * sizeof(uint32_t));
            return true;
        }
        if (!sampleRow(*m_bitmapSource, points.data(), count, pixels.data(), thread))
            return false;
        CIColorTransfer::encodeRow(pixels.data(), count, out, m_linear);
        last.keep(m_serial, x, points.data(), count, out, count);
        return true;
    }

protected:
    bool row(int64_t x, int64_t y, size_t count, float* out, CIRenderThread& thread) const override
    {
        thread_local WarpedRow<float> last;
        CIRenderScratch::Buffer points(thread.scratch, count * 2);
        if (!points)
            return false;
        warpRow(x, y, count, points.data());
        // Same reuse as encodedRow, copying four floats per pixel.
        if (last.matches(m_serial, x, points.data(), count)) {
            std::memcpy(out, last.values.data(), count * 4 * sizeof(float));
            return true;
        }
        if (!sampleRow(*m_bitmapSource, points.data(), count, out, thread))
            return false;
        last.keep(m_serial, x, points.data(), count, out, count * 4);
        return true;
    }

    // Without a streaming input, the whole tile is warped first. Only the input region its finite
    // points reach is rendered, once, into scratch, and every row samples from that.
    bool tile(const CITile& t, CIRenderThread& thread) const override
    {
        if (streams())
            return CIEvaluator::tile(t, thread);
        const size_t width = size_t(t.rect.width);
        CIRenderScratch::Buffer points(thread.scratch, size_t(t.rect.area()) * 2);
        if (!points)
            return false;
        // Starting min at +infinity and max at -infinity means the first finite point sets both.
        // With no finite point, minX > maxX and the region stays empty.
        float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        for (int64_t y = t.rect.y; y < t.rect.maxY(); ++y) {
            float* p = points.data() + size_t(y - t.rect.y) * width * 2;
            warpRow(t.rect.x, y, width, p);
            for (size_t i = 0; i < width; ++i) {
                const float px = p[2 * i], py = p[2 * i + 1];
                if (std::isfinite(px) && std::isfinite(py)) {
                    minX = std::min(minX, px);
                    maxX = std::max(maxX, px);
                    minY = std::min(minY, py);
                    maxY = std::max(maxY, py);
                }
            }
        }
        // What the points sample: the pixels around them, one more on each side for the
        // interpolation.
        CIPixelRect region;
        // Example: x points from 10.3 to 20.7 give a rectangle from 9.3, width 12.4. Covering
        // rounds this out to whole pixels, clipped to the input's extent.
        if (minX <= maxX)
            region = CIPixelRect::covering(CGRectMake(double(minX) - 1, double(minY) - 1, double(maxX - minX) + 2,
                                                      double(maxY - minY) + 2),
                                           m_input->extent());
        // Over the cap the tile fails; exchange makes the log appear once per evaluator.
        if (region.area() > CIRenderPlan::kMaxBufferPixels) {
            if (!m_loggedTooLarge.exchange(true))
                NSLog("CIContext: a warp samples %lld x %lld pixels of its input for one tile (at most %lld)",
                      (long long)region.width, (long long)region.height, (long long)CIRenderPlan::kMaxBufferPixels);
            return false;
        }
        // The buffer gets at least one pixel, so an empty region still has a valid allocation.
        CIRenderScratch::Buffer input(thread.scratch, std::max<size_t>(size_t(region.area()), 1) * 4);
        if (!input)
            return false;
        CITile inputTile{region, input.data(), size_t(region.width) * 4};
        // An empty region renders nothing; the sampler is still given the empty tile and the input
        // extent.
        if (!region.isEmpty() && !m_input->tileClipped(inputTile, thread))
            return false;
        CITileSamplerSource source(inputTile, m_inputExtent);
        for (int64_t y = t.rect.y; y < t.rect.maxY(); ++y)
            if (!sampleRow(source, points.data() + size_t(y - t.rect.y) * width * 2, width, t.row(y), thread))
                return false;
        return true;
    }

private:
    // A warp program reads no samples or samplers. It writes two floats, x then y, for each pixel.
    void warpRow(int64_t x, int64_t y, size_t count, float* points) const
    {
        CIKernelRow row;
        row.x = x;
        row.y = y;
        row.count = count;
        row.uniforms = m_uniforms;
        row.output = points;
        m_program->runRow(row, CIKernelScratchForThisThread());
    }

    // Splits the interleaved points into xs and ys, samples into four channel planes, then
    // interleaves RGBA back. That takes 6 floats per pixel of scratch.
    static bool sampleRow(const CISamplerSource& source, const float* points, size_t count, float* out,
                          CIRenderThread& thread)
    {
        CIRenderScratch::Buffer planar(thread.scratch, count * 6);
        if (!planar)
            return false;
        float* xs = planar.data();
        float* ys = xs + count;
        for (size_t i = 0; i < count; ++i) {
            xs[i] = points[2 * i];
            ys[i] = points[2 * i + 1];
        }
        float* r = ys + count;
        float* g = r + count;
        float* b = g + count;
        float* a = b + count;
        source.sample(xs, ys, count, r, g, b, a);
        for (size_t i = 0; i < count; ++i) {
            out[4 * i] = r[i];
            out[4 * i + 1] = g[i];
            out[4 * i + 2] = b[i];
            out[4 * i + 3] = a[i];
        }
        return true;
    }

    CIKernelProgramPtr m_program;
    std::vector<float> m_uniforms;
    const CIEvaluator* m_input;
    CGRect m_inputExtent;
    bool m_linear;
    uint64_t m_serial;
    std::unique_ptr<CIBitmapSamplerSource> m_bitmapSource;
    mutable std::atomic<bool> m_loggedTooLarge{false};
};

} // namespace

// --------------------------------------------------------------------------------------------------

CIKernelScratch& CIKernelScratchForThisThread()
{
    // One per thread, so rows run on different threads never share kernel scratch.
    thread_local CIKernelScratch scratch;
    return scratch;
}

// Uniforms are appended in parameter order: one float per float or bool parameter, and 2, 3 or 4
// per vector parameter. Images are appended in order too.
bool CIKernelPackArguments(const CIKernelProgram& program, const std::vector<CIKernelArgument>& arguments,
                           CIKernelInputs& out)
{
    const auto& params = program.params();
    const char* name = program.name().c_str();
    if (arguments.size() != params.size()) {
        NSLog("CIKernel %s: %zu arguments given, the kernel takes %zu", name, arguments.size(), params.size());
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        const CIKernelParam& param = params[i];
        const CIKernelArgument& argument = arguments[i];
        bool fits = false;
        switch (param.type) {
        case CIKernelParamType::Sample:
        case CIKernelParamType::Sampler: {
            CIImagePtr image;
            // A sampler argument contributes its image. A __sample parameter given a sampler is
            // accepted the same way.
            if (auto p = std::get_if<CIImagePtr>(&argument))
                image = *p;
            else if (auto s = std::get_if<CISamplerPtr>(&argument); s && *s)
                image = (*s)->image();
            if (image) {
                fits = true;
                out.images.push_back(image->recipe());
                out.sampled.push_back(param.type == CIKernelParamType::Sampler);
            } else if (argument.index() <= 1) {
                NSLog("CIKernel %s: argument %zu (%s) is a null image", name, i, param.name.c_str());
                return false;
            }
            break;
        }
        case CIKernelParamType::Float:
        case CIKernelParamType::Bool:
            if (auto n = std::get_if<double>(&argument)) {
                fits = true;
                // Bools become exactly 1 or 0; for example, 0.5 becomes 1.0.
                out.uniforms.push_back(param.type == CIKernelParamType::Bool ? (*n != 0.0 ? 1.0f : 0.0f) : float(*n));
            }
            break;
        case CIKernelParamType::Vec2:
        case CIKernelParamType::Vec3:
        case CIKernelParamType::Vec4:
            if (auto v = std::get_if<CIVector>(&argument)) {
                fits = true;
                // A vec3 parameter pushes components 0 to 2 of the vector.
                for (size_t k = 0; k < vectorWidth(param.type); ++k)
                    out.uniforms.push_back(float(v->valueAtIndex(k)));
            }
            break;
        }
        if (!fits) {
            NSLog("CIKernel %s: argument %zu (%s) is %s; the parameter is a %s", name, i, param.name.c_str(),
                  argumentKindName(argument), paramTypeName(param.type));
            return false;
        }
    }
    return true;
}

CIKernelApplyNode::CIKernelApplyNode(CIKernelProgramPtr program, CGRect extent, CIKernelROICallback callback,
                           CIKernelInputs inputs)
    : CIRecipeNode(extent), m_program(std::move(program)), m_callback(std::move(callback)), m_inputs(std::move(inputs))
{
}

CIPixelRect CIKernelApplyNode::inputRegion(size_t index, const CIPixelRect& region) const
{
    // `index` counts image inputs only, the same numbering as m_inputs.sampled and the callback's.
    if (!m_inputs.sampled[index])
        return region; // a __sample reads the pixel at its own place
    // With no callback, a sampler may read anywhere, so its whole input is planned.
    if (!m_callback)
        return CIPixelRect::everywhere();
    // The callback's index counts the image and sampler arguments only, as ours do.
    return CIPixelRect::covering(m_callback(int(index), region.toCGRect()), CIPixelRect::everywhere());
}

std::unique_ptr<CIEvaluator> CIKernelApplyNode::makeEvaluator(CIRenderPlan& plan, const CIPixelRect&,
                                                         std::span<const CIEvaluator* const> inputs) const
{
    // __sample inputs stay evaluators read row by row. Sampler inputs become sample sources: a
    // bitmap directly, or else the input materialized over its planned region, with the plan
    // keeping it alive.
    std::vector<const CIEvaluator*> samples;
    std::vector<const CISamplerSource*> samplers;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!m_inputs.sampled[i]) {
            samples.push_back(inputs[i]);
            continue;
        }
        if (const CGImage* bitmap = inputs[i]->bitmap()) {
            samplers.push_back(plan.keep(std::make_unique<CIBitmapSamplerSource>(*bitmap, plan.linear())));
            continue;
        }
        const CITile* whole = plan.materialize(*inputs[i], plan.plannedRegion(*m_inputs.images[i]));
        // If the input cannot be materialized, no evaluator is made.
        if (!whole)
            return nullptr;
        samplers.push_back(plan.keep(std::make_unique<CITileSamplerSource>(*whole, m_inputs.images[i]->extent())));
    }
    auto evaluator = std::make_unique<KernelEvaluator>(pixelExtent(), samples, m_program, m_inputs.uniforms,
                                                       std::move(samplers));
    // Tables are tried only for a single __sample; makeTables checks the remaining conditions.
    if (samples.size() == 1)
        evaluator->setTables(makeTables(*m_program, m_inputs, *samples[0], *evaluator, plan.linear()));
    return evaluator;
}

CIWarpApplyNode::CIWarpApplyNode(CIKernelProgramPtr program, CGRect extent, CIKernelROICallback callback, CIRecipeNodePtr image,
                       std::vector<float> uniforms)
    : CIRecipeNode(extent), m_program(std::move(program)), m_callback(std::move(callback)), m_image(std::move(image)),
      m_uniforms(std::move(uniforms))
{
}

CIPixelRect CIWarpApplyNode::inputRegion(size_t, const CIPixelRect& region) const
{
    // Asked as on the phone; what a tile needs comes from its warped points.
    if (m_callback)
        (void)m_callback(0, region.toCGRect());
    return CIPixelRect::everywhere();
}

std::unique_ptr<CIEvaluator> CIWarpApplyNode::makeEvaluator(CIRenderPlan& plan, const CIPixelRect&,
                                                       std::span<const CIEvaluator* const> inputs) const
{
    // The image is the node's only input, so inputs[0] is its evaluator.
    return std::make_unique<WarpEvaluator>(pixelExtent(), m_program, m_uniforms, inputs[0], m_image->extent(),
                                           plan.linear());
}

// --------------------------------------------------------------------------------------------------
// The kernels' apply methods.

CIImagePtr CIKernel::applyWithExtent(CGRect extent, const CIKernelROICallback& callback,
                                     const std::vector<CIKernelArgument>& arguments) const
{
    if (!m_program) {
        NSLog("CIKernel: applying a kernel that has no program");
        return nullptr;
    }
    const char* name = m_program->name().c_str();
    // Warp kernels need the CIWarpKernel overload that takes the input image.
    if (m_program->kind() == CIKernelKind::Warp) {
        NSLog("CIKernel %s: a warp kernel is applied to an input image (applyWithExtent with inputImage)", name);
        return nullptr;
    }
    if (!usableExtent(extent)) {
        NSLog("CIKernel %s: the extent must be finite and not empty", name);
        return nullptr;
    }
    CIKernelInputs inputs;
    if (!CIKernelPackArguments(*m_program, arguments, inputs))
        return nullptr;
    return CIImage::imageWithRecipe(std::make_shared<CIKernelApplyNode>(m_program, extent, callback, std::move(inputs)));
}

CIImagePtr CIColorKernel::applyWithExtent(CGRect extent, const std::vector<CIKernelArgument>& arguments) const
{
    // An empty callback means any sampler input is planned whole.
    return CIKernel::applyWithExtent(extent, CIKernelROICallback(), arguments);
}

CIImagePtr CIWarpKernel::applyWithExtent(CGRect extent, const CIKernelROICallback& callback, const CIImagePtr& image,
                                         const std::vector<CIKernelArgument>& arguments) const
{
    if (!program()) {
        NSLog("CIKernel: applying a kernel that has no program");
        return nullptr;
    }
    const char* name = program()->name().c_str();
    if (program()->kind() != CIKernelKind::Warp) {
        NSLog("CIKernel %s: not a warp kernel", name);
        return nullptr;
    }
    if (!image) {
        NSLog("CIKernel %s: no input image", name);
        return nullptr;
    }
    if (!usableExtent(extent)) {
        NSLog("CIKernel %s: the extent must be finite and not empty", name);
        return nullptr;
    }
    CIKernelInputs inputs;
    // Only the uniforms are kept; the image comes from the separate parameter.
    if (!CIKernelPackArguments(*program(), arguments, inputs))
        return nullptr;
    return CIImage::imageWithRecipe(
        std::make_shared<CIWarpApplyNode>(program(), extent, callback, image->recipe(), std::move(inputs.uniforms)));
}
