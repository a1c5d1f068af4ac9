#pragma once
// Running compiled kernel programs in tests: compiling with the log captured, fake sampler
// sources, and one-row runs.

#include "coreimage/CIKernelProgram.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

// Runs `body` once for each instruction set that the row code is compiled for and this processor
// has (the best one first), then goes back to the best.
template <class F>
void forEachTarget(F&& body)
{
    const int64_t supported = hwy::SupportedTargets();
    for (int64_t target : {int64_t(HWY_AVX3), int64_t(HWY_AVX2), int64_t(HWY_SSE4), int64_t(HWY_SCALAR)}) {
        if (target != HWY_SCALAR && !(supported & target))
            continue;
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}

struct CompiledText {
    std::vector<CIKernelProgramPtr> programs;
    std::string log; // what the compiler wrote to the system log
};

inline CompiledText compileCapturing(const std::string& source)
{
    testing::internal::CaptureStderr();
    CompiledText out;
    out.programs = CIKernelCompiler::compile(source);
    out.log = testing::internal::GetCapturedStderr();
    return out;
}

// The only program of a text that must compile.
inline CIKernelProgramPtr compileOne(const std::string& source)
{
    CompiledText c = compileCapturing(source);
    EXPECT_EQ(c.programs.size(), 1u) << c.log;
    EXPECT_EQ(c.log, "");
    return c.programs.empty() ? nullptr : c.programs.front();
}

// An image of premultiplied RGBA floats with its extent at (x0, y0): linear interpolation between
// pixel centres, transparent outside. Row 0 is the bottom row (y up).
class FakeImageSampler : public CISamplerSource {
public:
    FakeImageSampler(int width, int height, std::vector<float> rgba, float x0 = 0, float y0 = 0)
        : m_width(width), m_height(height), m_rgba(std::move(rgba)), m_x0(x0), m_y0(y0)
    {
    }

    void setTransform(std::array<float, 6> t) { m_transform = t; }

    std::array<float, 4> pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height)
            return {0, 0, 0, 0};
        const float* p = &m_rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override
    {
        for (size_t i = 0; i < count; ++i) {
            float fx = xs[i] - m_x0 - 0.5f, fy = ys[i] - m_y0 - 0.5f;
            float x0 = std::floor(fx), y0 = std::floor(fy);
            float tx = fx - x0, ty = fy - y0;
            float out[4] = {0, 0, 0, 0};
            if (std::isfinite(fx) && std::isfinite(fy) && std::fabs(fx) < 1e7f && std::fabs(fy) < 1e7f) {
                auto p00 = pixel(int(x0), int(y0)), p10 = pixel(int(x0) + 1, int(y0));
                auto p01 = pixel(int(x0), int(y0) + 1), p11 = pixel(int(x0) + 1, int(y0) + 1);
                for (int c = 0; c < 4; ++c) {
                    float bottom = p00[c] * (1 - tx) + p10[c] * tx;
                    float top = p01[c] * (1 - tx) + p11[c] * tx;
                    out[c] = bottom * (1 - ty) + top * ty;
                }
            }
            r[i] = out[0];
            g[i] = out[1];
            b[i] = out[2];
            a[i] = out[3];
        }
    }

    std::array<float, 4> extent() const override { return {m_x0, m_y0, float(m_width), float(m_height)}; }
    std::array<float, 6> transform() const override { return m_transform; }

private:
    int m_width, m_height;
    std::vector<float> m_rgba;
    float m_x0, m_y0;
    std::array<float, 6> m_transform{1, 0, 0, 1, 0, 0};
};

// Answers every read with the point itself: (x, y, x + y, 1). Shows where a kernel samples.
class PointSampler : public CISamplerSource {
public:
    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override
    {
        for (size_t i = 0; i < count; ++i) {
            r[i] = xs[i];
            g[i] = ys[i];
            b[i] = xs[i] + ys[i];
            a[i] = 1.0f;
        }
    }
    std::array<float, 4> extent() const override { return {-3, 5, 40, 30}; }
    std::array<float, 6> transform() const override { return m_transform; }

    std::array<float, 6> m_transform{1, 0, 0, 1, 0, 0};
};

struct RowInputs {
    int64_t x = 0, y = 0;
    size_t count = 1;
    std::vector<float> uniforms;
    std::vector<const float*> samples;
    std::vector<const CISamplerSource*> samplers;
};

// Runs one row and returns its output: 4 floats per pixel (2 for warp kernels).
inline std::vector<float> runRow(const CIKernelProgram& program, const RowInputs& in, CIKernelScratch* scratch = nullptr)
{
    const size_t width = program.kind() == CIKernelKind::Warp ? 2 : 4;
    std::vector<float> out(in.count * width, -12345.0f);
    CIKernelRow row;
    row.x = in.x;
    row.y = in.y;
    row.count = in.count;
    row.uniforms = in.uniforms;
    row.samples = in.samples;
    row.samplers = in.samplers;
    row.output = out.data();
    CIKernelScratch own;
    program.runRow(row, scratch ? *scratch : own);
    return out;
}

// One colour kernel pixel: the program run on a single __sample at destCoord (x + 0.5, y + 0.5).
inline std::array<float, 4> runPixel(const CIKernelProgram& program, std::array<float, 4> sample,
                                     std::vector<float> uniforms = {}, int64_t x = 0, int64_t y = 0)
{
    RowInputs in;
    in.x = x;
    in.y = y;
    in.uniforms = std::move(uniforms);
    in.samples = {sample.data()};
    auto out = runRow(program, in);
    return {out[0], out[1], out[2], out[3]};
}
