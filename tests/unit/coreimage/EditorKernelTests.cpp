// The editor's adjustment kernels and its frame kernel, written in the kernel language the way the
// editor describes them: they compile, get their kinds and give the documented numbers.

#include "EditorKernelTexts.h"
#include "KernelTestSupport.h"

#include <cmath>

namespace {

using editor_kernels::kAdjustmentKernels;
using editor_kernels::kFrameKernel;


class EditorKernels : public testing::Test {
protected:
    void SetUp() override
    {
        CompiledText compiled = compileCapturing(kAdjustmentKernels);
        ASSERT_EQ(compiled.programs.size(), 6u) << compiled.log;
        kernels = compiled.programs;
    }
    const CIKernelProgram& kernel(size_t i) { return *kernels[i]; }

    std::vector<CIKernelProgramPtr> kernels;
};

TEST_F(EditorKernels, CompileInOrderWithTheirKinds)
{
    const char* names[] = {"roundCorner", "contrast", "vignette", "exposure", "warmth", "pixellateKernel"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kernel(i).name(), names[i]);
        EXPECT_EQ(kernel(i).kind(), i == 5 ? CIKernelKind::Warp : CIKernelKind::Color);
    }
    auto frame = compileOne(kFrameKernel);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind(), CIKernelKind::General);
    EXPECT_EQ(frame->params().size(), 4u);
}

TEST_F(EditorKernels, ZeroParametersLeaveTheInputUnchanged)
{
    const std::array<float, 4> px{0.2f, 0.4f, 0.1f, 0.8f};
    EXPECT_EQ(runPixel(kernel(0), px, {0, 100, 50}, 3, 7), px);
    EXPECT_EQ(runPixel(kernel(1), px, {0}), px);
    EXPECT_EQ(runPixel(kernel(2), px, {0, 100, 50}, 3, 7), px);
    EXPECT_EQ(runPixel(kernel(3), px, {0}), px);
    EXPECT_EQ(runPixel(kernel(4), px, {0}), px);
    RowInputs in;
    in.x = 3;
    in.y = 7;
    in.uniforms = {0};
    EXPECT_EQ(runRow(kernel(5), in), (std::vector<float>{3.5f, 7.5f}));
}

TEST_F(EditorKernels, Contrast)
{
    auto out = runPixel(kernel(1), {0.25f, 0.5f, 0.75f, 1.0f}, {180.0f / 255.0f});
    EXPECT_NEAR(out[0], 0.25f - 0.25f * 0.7059f, 1e-4f);
    EXPECT_NEAR(out[0], 0.0735f, 1e-4f);
    EXPECT_EQ(out[1], 0.5f); // one half never moves
    EXPECT_EQ(out[3], 1.0f);
    // Translucent: the colour is unpremultiplied first, so a half-grey at alpha 0.5 stays put too.
    out = runPixel(kernel(1), {0.25f, 0.1f, 0.0f, 0.5f}, {2.0f});
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_NEAR(out[1], ((0.2f - 0.5f) * 2.0f + 0.2f) * 0.5f, 1e-6f);
    // Transparent stays transparent.
    EXPECT_EQ(runPixel(kernel(1), {0, 0, 0, 0}, {2.0f}), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(EditorKernels, Vignette)
{
    // 200 x 100: the pixel centre (0.5, 0.5) maps to (0.5, 1.0) on the 200 x 200 square.
    auto corner = runPixel(kernel(2), {0.5f, 0.5f, 0.5f, 1.0f}, {-1.0f, 200.0f, 100.0f}, 0, 0);
    EXPECT_NEAR(corner[0] - 0.5f, -19701.25f / 20000.0f, 1e-5f);
    EXPECT_NEAR(corner[0] - 0.5f, -0.985f, 1e-3f);
    EXPECT_EQ(corner[3], 1.0f);
    auto centre = runPixel(kernel(2), {0.5f, 0.5f, 0.5f, 1.0f}, {-1.0f, 200.0f, 100.0f}, 99, 49);
    EXPECT_NEAR(centre[0], 0.5f, 1e-3f);
    EXPECT_LE(centre[0], 0.5f);
    auto lighter = runPixel(kernel(2), {0.5f, 0.5f, 0.5f, 1.0f}, {1.0f, 200.0f, 100.0f}, 199, 99);
    EXPECT_NEAR(lighter[0] - 0.5f, 0.985f, 1e-3f);
}

TEST_F(EditorKernels, Exposure)
{
    auto out = runPixel(kernel(3), {0.0f, 1.0f, 0.5f, 1.0f}, {0.3f});
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);
    EXPECT_NEAR(out[2], 0.8f, 1e-6f); // 0.5 moves by the whole exposure
    EXPECT_EQ(out[3], 1.0f);
}

TEST_F(EditorKernels, Warmth)
{
    auto warm = runPixel(kernel(4), {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f});
    EXPECT_FLOAT_EQ(warm[0], 0.75f);
    EXPECT_NEAR(warm[1], 0.5f + 0.1667f, 1e-4f);
    EXPECT_EQ(warm[2], 0.5f);
    auto cool = runPixel(kernel(4), {0.5f, 0.5f, 0.5f, 1.0f}, {-0.5f});
    EXPECT_EQ(cool, (std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f})); // above 1 is left for the 8-bit clamp
}

TEST_F(EditorKernels, RoundCorner)
{
    // 20 x 10, radius 4. Left and lower corner centres lie 4 from their edges, right and upper
    // ones 5 (width - 1 - radius): the right side is cut one pixel further in.
    const std::array<float, 4> px{0.2f, 0.4f, 0.6f, 1.0f};
    auto at = [&](int x, int y) { return runPixel(kernel(0), px, {4, 20, 10}, x, y); };
    EXPECT_EQ(at(0, 0), (std::array<float, 4>{0.2f, 0.4f, 0.6f, 0.0f})); // cut: colour kept, alpha 0
    EXPECT_EQ(at(1, 1)[3], 1.0f); // distance from (4, 4): 3.54
    EXPECT_EQ(at(0, 1)[3], 0.0f); // 4.30
    EXPECT_EQ(at(19, 0)[3], 0.0f);
    EXPECT_EQ(at(18, 1)[3], 0.0f); // from (15, 4): 4.30: one pixel further in than its mirror (1, 1)
    EXPECT_EQ(at(17, 2)[3], 1.0f);
    EXPECT_EQ(at(0, 9)[3], 0.0f);
    EXPECT_EQ(at(1, 8)[3], 0.0f); // from (4, 5): 4.30
    EXPECT_EQ(at(19, 9)[3], 0.0f);
    EXPECT_EQ(at(10, 0)[3], 1.0f); // an edge away from the corners
    EXPECT_EQ(at(0, 5)[3], 1.0f);
}

TEST_F(EditorKernels, Pixellate)
{
    auto pointsAt = [&](float radius, int64_t y, size_t count) {
        RowInputs in;
        in.y = y;
        in.count = count;
        in.uniforms = {radius};
        return runRow(kernel(5), in);
    };
    // Radius 10 on a picture 105 wide: cells of 20 from x = 0; the last one (100 to 105) samples
    // at x = 110, outside the picture.
    auto row = pointsAt(10, 3, 105);
    for (size_t x = 0; x < 105; ++x) {
        EXPECT_EQ(row[2 * x], float(x / 20 * 20 + 10)) << x;
        EXPECT_EQ(row[2 * x + 1], 10.0f);
    }
    EXPECT_EQ(row[2 * 104], 110.0f);
    // A fractional radius: cells of 5 pixels.
    row = pointsAt(2.5f, 7, 12);
    for (size_t x = 0; x < 12; ++x)
        EXPECT_EQ(row[2 * x], float(x / 5 * 5) + 2.5f) << x;
    EXPECT_EQ(row[1], 7.5f);
}

// Kernels of exact arithmetic give the same bits on every instruction set.
TEST_F(EditorKernels, ExactKernelsAgreeOnEveryInstructionSet)
{
    std::vector<float> pixels;
    for (int i = 0; i < 203; ++i) {
        float a = i % 5 == 0 ? 0.0f : float(i % 11) / 10.0f;
        pixels.insert(pixels.end(), {a * float(i % 7) / 6.0f, a * 0.5f, a * float(i % 3) / 2.0f, a});
    }
    const std::vector<std::vector<float>> uniforms = {
        {9.0f, 203.0f, 40.0f}, {0.7f}, {-0.8f, 203.0f, 40.0f}, {}, {0.3f}, {2.5f}};
    auto runAll = [&] {
        std::vector<std::vector<float>> out;
        for (size_t k : {0, 1, 2, 4, 5}) {
            for (int64_t y : {0, 5, 20, 39}) {
                RowInputs in;
                in.x = 0;
                in.y = y;
                in.count = 203;
                in.uniforms = uniforms[k];
                if (k != 5)
                    in.samples = {pixels.data()};
                out.push_back(runRow(kernel(k), in));
            }
        }
        return out;
    };
    const auto best = runAll();
    forEachTarget([&] { EXPECT_EQ(runAll(), best); });
}

TEST(FrameKernel, FrameReplacesThePhotoWhereverItIsNotFullyTransparent)
{
    auto frame = compileOne(kFrameKernel);
    ASSERT_TRUE(frame);
    // 3 x 1 photo and 3 x 1 frame: transparent, the smallest non-zero alpha, opaque.
    FakeImageSampler photo(3, 1, {0.1f, 0.2f, 0.3f, 1.0f, 0.4f, 0.5f, 0.6f, 1.0f, 0.7f, 0.8f, 0.9f, 1.0f});
    const float tiny = 1.0f / 255.0f;
    FakeImageSampler frameImage(3, 1, {0, 0, 0, 0, tiny, 0, 0, tiny, 1, 0, 0, 1});
    RowInputs in;
    in.count = 3;
    in.uniforms = {1.0f, 1.0f};
    in.samplers = {&photo, &frameImage};
    auto out = runRow(*frame, in);
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 4)), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ((std::vector<float>(out.begin() + 4, out.begin() + 8)), (std::vector<float>{tiny, 0, 0, tiny}));
    EXPECT_EQ((std::vector<float>(out.begin() + 8, out.end())), (std::vector<float>{1, 0, 0, 1}));
}

TEST(FrameKernel, TheFrameIsStretchedByTheRatios)
{
    auto frame = compileOne(kFrameKernel);
    ASSERT_TRUE(frame);
    PointSampler photo, frameImage; // opaque everywhere: the output is where the frame was read
    RowInputs in;
    in.x = 10;
    in.y = 30;
    in.count = 2;
    in.uniforms = {2.0f, 1.5f}; // a 500 x 400 frame over a 1000 x 600 photo
    in.samplers = {&photo, &frameImage};
    auto out = runRow(*frame, in);
    EXPECT_EQ(out[0], 10.5f / 2.0f);
    EXPECT_EQ(out[1], 30.5f / 1.5f);
    EXPECT_EQ(out[4], 11.5f / 2.0f);
}

} // namespace
