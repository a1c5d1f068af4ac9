// Compiled kernel programs run row by row on one thread: the editor's adjustment kernels and its
// frame kernel over a 4032 x 3024 picture (ns per pixel), and the fixed cost of one short row.
//   bench_kernel_programs [--benchmark_filter=...]
#include "coreimage/CIKernelProgram.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "EditorKernelTexts.h"

namespace {

const std::string kKernels = std::string(editor_kernels::kAdjustmentKernels) + editor_kernels::kFrameKernel;

constexpr int64_t kWidth = 3024, kHeight = 4032;
constexpr size_t kInputRows = 64; // distinct input rows, cycled: a few megabytes, as a tile band

// Costs nothing, so that the frame kernel's figure is the program's own: a frame that is opaque
// in a border 100 wide and transparent inside.
class BorderSampler final : public CISamplerSource {
public:
    explicit BorderSampler(bool frame) : m_frame(frame) {}
    void sample(const float* xs, const float* ys, size_t count, float* r, float* g, float* b,
                float* a) const override
    {
        for (size_t i = 0; i < count; ++i) {
            bool border = xs[i] < 100 || ys[i] < 100 || xs[i] > 2924 || ys[i] > 3932;
            float alpha = m_frame ? (border ? 1.0f : 0.0f) : 1.0f;
            r[i] = 0.5f * alpha;
            g[i] = 0.25f * alpha;
            b[i] = 0.125f * alpha;
            a[i] = alpha;
        }
    }
    std::array<float, 4> extent() const override { return {0, 0, float(kWidth), float(kHeight)}; }
    std::array<float, 6> transform() const override { return {1, 0, 0, 1, 0, 0}; }

private:
    bool m_frame;
};

struct Setup {
    std::vector<CIKernelProgramPtr> programs;
    std::vector<float> input; // kInputRows rows of premultiplied RGBA
    std::vector<float> output;
    BorderSampler photo{false}, frame{true};

    Setup() : programs(CIKernelCompiler::compile(kKernels)), input(kInputRows * kWidth * 4), output(kWidth * 4)
    {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (size_t i = 0; i < input.size(); i += 4) {
            float a = unit(rng) < 0.8f ? 1.0f : unit(rng);
            input[i + 3] = a;
            for (int c = 0; c < 3; ++c)
                input[i + size_t(c)] = unit(rng) * a;
        }
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

std::vector<float> uniformsFor(size_t index)
{
    switch (index) {
    case 0: return {40.0f, float(kWidth), float(kHeight)};
    case 1: return {180.0f / 255.0f};
    case 2: return {-0.6f, float(kWidth), float(kHeight)};
    case 3: return {0.3f};
    case 4: return {0.4f};
    case 5: return {10.0f};
    default: return {1.0f, 1.0f};
    }
}

void runRows(const CIKernelProgram& program, size_t index, int64_t rows, int64_t width, CIKernelScratch& scratch)
{
    Setup& s = setup();
    const std::vector<float> uniforms = uniformsFor(index);
    const CISamplerSource* samplers[] = {&s.photo, &s.frame};
    for (int64_t y = 0; y < rows; ++y) {
        const float* sample = s.input.data() + size_t(y % int64_t(kInputRows)) * kWidth * 4;
        CIKernelRow row;
        row.x = 0;
        row.y = y;
        row.count = size_t(width);
        row.uniforms = uniforms;
        row.samples = {&sample, program.kind() == CIKernelKind::Color ? 1u : 0u};
        row.samplers = {samplers, program.kind() == CIKernelKind::General ? 2u : 0u};
        row.output = s.output.data();
        program.runRow(row, scratch);
    }
    benchmark::DoNotOptimize(s.output.data());
}

void BM_Picture(benchmark::State& state)
{
    const size_t index = size_t(state.range(0));
    const CIKernelProgram& program = *setup().programs[index];
    state.SetLabel(program.name());
    CIKernelScratch scratch;
    for (auto _ : state)
        runRows(program, index, kHeight, kWidth, scratch);
    // Seconds per pixel, shown with its SI prefix (n: nanoseconds).
    state.counters["per_px"] = benchmark::Counter(double(kWidth * kHeight),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One 256-pixel row of contrast, many times: the fixed cost per row shows against the per-pixel
// cost of the long rows above.
void BM_ShortRow(benchmark::State& state)
{
    const size_t index = size_t(state.range(0));
    const CIKernelProgram& program = *setup().programs[index];
    state.SetLabel(program.name());
    CIKernelScratch scratch;
    for (auto _ : state)
        runRows(program, index, 1, 256, scratch);
}

} // namespace

BENCHMARK(BM_Picture)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShortRow)->Arg(1)->Arg(3)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv)
{
    if (setup().programs.size() != 7) {
        std::fprintf(stderr, "the kernels did not compile\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
