// Arbitrary text into the kernel compiler: it must refuse or compile, never crash, hang or trip a
// sanitizer. Whatever compiles is also run over a short row with every kind of input, whole and in
// two pieces: every pixel must come out with the same bits either way.
#include "coreimage/CIKernelProgram.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads anywhere, answers with a smooth function of the point (transparent far away).
class WaveSampler final : public CISamplerSource {
public:
    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override
    {
        for (size_t i = 0; i < count; ++i) {
            bool inside = std::fabs(xs[i]) < 1e6f && std::fabs(ys[i]) < 1e6f;
            r[i] = inside ? 0.5f + 0.5f * std::sin(xs[i] * 0.1f) : 0.0f;
            g[i] = inside ? 0.5f + 0.5f * std::cos(ys[i] * 0.1f) : 0.0f;
            b[i] = inside ? 0.25f : 0.0f;
            a[i] = inside ? 1.0f : 0.0f;
        }
    }
    std::array<float, 4> extent() const override { return {0, 0, 64, 48}; }
    std::array<float, 6> transform() const override { return {1, 0, 0, 1, 0.5f, -2}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto programs = CIKernelCompiler::compile(text);
    if (programs.empty())
        return 0;

    constexpr size_t kCount = 37; // not a whole number of vectors
    std::vector<float> pixels(kCount * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 17) / 16.0f - (i % 29 == 0 ? 2.0f : 0.0f);
    WaveSampler wave;
    CIKernelScratch scratch;
    for (const auto& program : programs) {
        std::vector<float> uniforms;
        std::vector<const float*> samples;
        std::vector<const CISamplerSource*> samplers;
        for (const auto& param : program->params()) {
            for (size_t k = 0; k < CIKernelParamUniformWidth(param.type); ++k)
                uniforms.push_back(param.type == CIKernelParamType::Bool ? 1.0f : 0.75f * float(uniforms.size() + 1));
            if (param.type == CIKernelParamType::Sample)
                samples.push_back(pixels.data());
            if (param.type == CIKernelParamType::Sampler)
                samplers.push_back(&wave);
        }
        const size_t width = program->kind() == CIKernelKind::Warp ? 2 : 4;
        auto run = [&](size_t first, size_t count, float* out) {
            std::vector<const float*> shifted = samples;
            for (auto& s : shifted)
                s += 4 * first;
            CIKernelRow row;
            row.x = -5 + int64_t(first);
            row.y = 3;
            row.count = count;
            row.uniforms = uniforms;
            row.samples = shifted;
            row.samplers = samplers;
            row.output = out + width * first;
            program->runRow(row, scratch);
        };
        std::vector<float> whole(kCount * 4), pieces(kCount * 4);
        run(0, kCount, whole.data());
        run(0, 20, pieces.data());
        run(20, kCount - 20, pieces.data());
        if (std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(float)) != 0)
            __builtin_trap(); // a pixel's value depended on the row it was computed in
        program->dependencies();
    }
    return 0;
}
