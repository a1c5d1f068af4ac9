// Applying kernels: colour, general (samplers) and warp kernels through real renders, with small
// programs written here against the compiled-program interface.

#include "coreimage/CIContext.h"
#include "coreimage/CIKernel.h"
#include "coreimage/CIKernelProgram.h"
#include "coreimage/CIColorTransfer.h"
#include "coreimage/CISamplerSources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "CoreImageTestSupport.h"

namespace {

using Run = std::function<void(const CIKernelRow&)>;

class TestProgram final : public CIKernelProgram {
public:
    TestProgram(std::string name, CIKernelKind kind, std::vector<CIKernelParam> params, Dependencies deps, Run run)
        : m_name(std::move(name)), m_kind(kind), m_params(std::move(params)), m_deps(deps), m_run(std::move(run))
    {
    }
    const std::string& name() const override { return m_name; }
    CIKernelKind kind() const override { return m_kind; }
    const std::vector<CIKernelParam>& params() const override { return m_params; }
    const Dependencies& dependencies() const override { return m_deps; }
    void runRow(const CIKernelRow& row, CIKernelScratch&) const override
    {
        pixelsRun += row.count;
        m_run(row);
    }
    mutable std::atomic<size_t> pixelsRun{0};

private:
    std::string m_name;
    CIKernelKind m_kind;
    std::vector<CIKernelParam> m_params;
    Dependencies m_deps;
    Run m_run;
};

CIKernelProgram::Dependencies ownChannels()
{
    CIKernelProgram::Dependencies d;
    for (int c = 0; c < 4; ++c)
        d.sampleComponents[size_t(c)] = (1u << c) | 0x8u;
    return d;
}

// contrast: c' = (c - 0.5) * k + c on the straight colour, as the adjustment does.
std::shared_ptr<TestProgram> contrastProgram(CIKernelProgram::Dependencies deps = ownChannels())
{
    return std::make_shared<TestProgram>(
        "contrast", CIKernelKind::Color,
        std::vector<CIKernelParam>{{"pixel", CIKernelParamType::Sample}, {"contrast", CIKernelParamType::Float}}, deps,
        [](const CIKernelRow& row) {
            const float k = row.uniforms[0];
            for (size_t i = 0; i < row.count; ++i) {
                const float* p = row.samples[0] + 4 * i;
                float* o = row.output + 4 * i;
                float a = p[3];
                for (int c = 0; c < 3; ++c) {
                    float s = a > 0 ? p[c] / a : 0.0f;
                    o[c] = ((s - 0.5f) * k + s) * a;
                }
                o[3] = a;
            }
        });
}

// Darkens with the distance from the origin: depends on destCoord.
std::shared_ptr<TestProgram> shadeProgram()
{
    CIKernelProgram::Dependencies deps = ownChannels();
    deps.destX = deps.destY = true;
    return std::make_shared<TestProgram>("shade", CIKernelKind::Color,
                                         std::vector<CIKernelParam>{{"pixel", CIKernelParamType::Sample}}, deps,
                                         [](const CIKernelRow& row) {
                                             for (size_t i = 0; i < row.count; ++i) {
                                                 float x = float(row.x + int64_t(i)) + 0.5f, y = float(row.y) + 0.5f;
                                                 float f = 1.0f / (1.0f + 0.01f * (x + y));
                                                 for (int c = 0; c < 4; ++c)
                                                     row.output[4 * i + c] = row.samples[0][4 * i + c] * (c < 3 ? f : 1);
                                             }
                                         });
}

// The frame overlay: the frame sampled at destCoord / ratios where its alpha is not 0, else the photo.
std::shared_ptr<TestProgram> frameProgram()
{
    CIKernelProgram::Dependencies deps;
    deps.destX = deps.destY = deps.samplers = true;
    return std::make_shared<TestProgram>(
        "frameKernel", CIKernelKind::General,
        std::vector<CIKernelParam>{{"image", CIKernelParamType::Sampler},
                                   {"frameImage", CIKernelParamType::Sampler},
                                   {"widthRatio", CIKernelParamType::Float},
                                   {"heightRatio", CIKernelParamType::Float}},
        deps, [](const CIKernelRow& row) {
            std::vector<float> xs(row.count), ys(row.count), fx(row.count), fy(row.count);
            std::vector<float> f(4 * row.count), p(4 * row.count);
            for (size_t i = 0; i < row.count; ++i) {
                xs[i] = float(row.x + int64_t(i)) + 0.5f;
                ys[i] = float(row.y) + 0.5f;
                fx[i] = xs[i] / row.uniforms[0];
                fy[i] = ys[i] / row.uniforms[1];
            }
            size_t n = row.count;
            row.samplers[1]->sample(fx.data(), fy.data(), n, &f[0], &f[n], &f[2 * n], &f[3 * n]);
            row.samplers[0]->sample(xs.data(), ys.data(), n, &p[0], &p[n], &p[2 * n], &p[3 * n]);
            for (size_t i = 0; i < n; ++i) {
                bool frame = f[3 * n + i] != 0.0f;
                for (int c = 0; c < 4; ++c)
                    row.output[4 * i + c] = frame ? f[c * n + i] : p[c * n + i];
            }
        });
}

// Pixelate: the centre of the cell of side 2r holding the pixel.
std::shared_ptr<TestProgram> pixelateProgram()
{
    CIKernelProgram::Dependencies deps;
    deps.destX = deps.destY = true;
    return std::make_shared<TestProgram>(
        "pixellateKernel", CIKernelKind::Warp, std::vector<CIKernelParam>{{"radius", CIKernelParamType::Float}}, deps,
        [](const CIKernelRow& row) {
            const float r = row.uniforms[0];
            for (size_t i = 0; i < row.count; ++i) {
                float x = float(row.x + int64_t(i)) + 0.5f, y = float(row.y) + 0.5f;
                if (r > 0) {
                    float d = r * 2.0f;
                    x = x - (x - d * std::floor(x / d)) + r;
                    y = y - (y - d * std::floor(y / d)) + r;
                }
                row.output[2 * i] = x;
                row.output[2 * i + 1] = y;
            }
        });
}

// A warp that scatters its points a thousand times wider than the picture.
std::shared_ptr<TestProgram> scatterProgram()
{
    CIKernelProgram::Dependencies deps;
    deps.destX = deps.destY = true;
    return std::make_shared<TestProgram>("scatter", CIKernelKind::Warp, std::vector<CIKernelParam>{}, deps,
                                         [](const CIKernelRow& row) {
                                             for (size_t i = 0; i < row.count; ++i) {
                                                 row.output[2 * i] = (float(row.x + int64_t(i)) + 0.5f) * 1000.0f;
                                                 row.output[2 * i + 1] = (float(row.y) + 0.5f) * 1000.0f;
                                             }
                                         });
}

// A general kernel without inputs: a gradient over its extent.
std::shared_ptr<TestProgram> gradientProgram()
{
    CIKernelProgram::Dependencies deps;
    deps.destX = deps.destY = true;
    return std::make_shared<TestProgram>("gradient", CIKernelKind::General, std::vector<CIKernelParam>{}, deps,
                                         [](const CIKernelRow& row) {
                                             for (size_t i = 0; i < row.count; ++i) {
                                                 float* o = row.output + 4 * i;
                                                 o[0] = std::fmod(float(row.x + int64_t(i)) * 0.01f, 1.0f);
                                                 o[1] = std::fmod(float(row.y) * 0.013f, 1.0f);
                                                 o[2] = 0.5f;
                                                 o[3] = 1.0f;
                                             }
                                         });
}

template<class K>
std::shared_ptr<const K> kernelOf(std::shared_ptr<TestProgram> program)
{
    return std::make_shared<const K>(std::move(program));
}

CIImagePtr contrast(const CIImagePtr& image, double k, std::shared_ptr<TestProgram> program = contrastProgram())
{
    return kernelOf<CIColorKernel>(std::move(program))->applyWithExtent(image->extent(), {image, k});
}

CIImagePtr pixelate(const CIImagePtr& image, double radius)
{
    auto wholeRequest = [](int, CGRect r) { return r; };
    return kernelOf<CIWarpKernel>(pixelateProgram())->applyWithExtent(image->extent(), wholeRequest, image, {radius});
}

CIImagePtr frame(const CIImagePtr& photo, const CIImagePtr& frameImage)
{
    const CGRect p = photo->extent(), f = frameImage->extent();
    const CGRect photoExtent = p;
    return kernelOf<CIKernel>(frameProgram())
        ->applyWithExtent(p, [photoExtent](int, CGRect) { return photoExtent; },
                          {CISampler::samplerWithImage(photo), CISampler::samplerWithImage(frameImage),
                           double(float(p.size.width) / float(f.size.width)),
                           double(float(p.size.height) / float(f.size.height))});
}

std::vector<uint32_t> render(const CIImagePtr& image, bool linear = false, int64_t tile = 256, int64_t threads = 0)
{
    return wordsOf(makeContext(linear, tile, threads)->createCGImage(image, image->extent()));
}

size_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        n += a[i] != b[i];
    return n + std::max(a.size(), b.size()) - std::min(a.size(), b.size());
}

} // namespace

TEST(CIKernelApply, EveryKindGivesTheSameBitsForEveryTileSizeAndThreadCount)
{
    auto image = randomImage(67, 53, 31);
    auto opaque = randomImage(67, 53, 32, 0);
    auto frameImage = randomImage(31, 29, 33, 2);
    struct Case {
        const char* what;
        CIImagePtr image;
    };
    const Case cases[] = {
        {"colour kernel", contrast(image, 0.7)},
        {"colour kernel, opaque source", contrast(opaque, -0.4)},
        {"colour kernel reading destCoord",
         kernelOf<CIColorKernel>(shadeProgram())->applyWithExtent(image->extent(), {image})},
        {"general kernel, two bitmap samplers", frame(image, frameImage)},
        {"general kernel, samplers of computed images", frame(contrast(image, 0.3), contrast(frameImage, 0.2))},
        {"warp over a bitmap", pixelate(image, 3.5)},
        {"warp over a computed image", pixelate(contrast(opaque, 0.5), 4)},
        {"colour kernel over a warp", contrast(pixelate(image, 2), 0.5)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.image) << c.what;
        for (bool linear : {false, true}) {
            auto reference = render(c.image, linear, 4096, 1);
            ASSERT_EQ(reference.size(), 67u * 53) << c.what;
            for (int64_t tile : {1, 7, 64, 256, 4096})
                for (int64_t threads : {1, 2, 0})
                    ASSERT_EQ(render(c.image, linear, tile, threads), reference)
                        << c.what << (linear ? " linear" : " device") << " tile " << tile << " threads " << threads;
        }
    }
}

TEST(CIKernelApply, OpaqueTablesGiveTheProgramsOwnResults)
{
    // The same program once with its true dependencies (8-bit tables on opaque rows) and once
    // claiming to read destCoord (always run per pixel): the renders must agree bit for bit.
    auto everywhere = ownChannels();
    everywhere.destX = true;
    for (unsigned translucentEvery : {0u, 3u}) {
        auto image = randomImage(45, 31, 40 + translucentEvery, translucentEvery);
        for (bool linear : {false, true}) {
            for (double k : {0.0, 0.7, -0.7, 2.5}) {
                auto tabled = contrastProgram();
                auto direct = contrastProgram(everywhere);
                auto viaTables = render(contrast(image, k, tabled), linear);
                EXPECT_EQ(viaTables, render(contrast(image, k, direct), linear)) << k;
                // Also when the kernel's output feeds another step (float tables, not bytes).
                EXPECT_EQ(render(contrast(contrast(image, k, contrastProgram()), 0.1), linear),
                          render(contrast(contrast(image, k, contrastProgram(everywhere)), 0.1), linear));
                if (translucentEvery == 0)
                    EXPECT_EQ(tabled->pixelsRun.load(), 256u) << "opaque rows run the program only to make the tables";
            }
        }
    }
}

TEST(CIKernelApply, AnInputReadWholeIsComputedOncePerRender)
{
    // The frame kernel's callback asks for the whole photo for every rectangle; the photo is itself
    // computed (a colour kernel), and its own callback would ask for everything too.
    auto photoSource = randomImage(200, 150, 50, 0);
    auto inner = contrastProgram(shadeProgram()->dependencies());
    auto photo = kernelOf<CIKernel>(inner)->applyWithExtent(
        photoSource->extent(), [&](int, CGRect) { return photoSource->extent(); }, {photoSource, 0.5});
    auto framed = frame(photo, randomImage(50, 40, 51, 2));
    for (int64_t tile : {16, 256}) {
        inner->pixelsRun = 0;
        ASSERT_TRUE(makeContext(false, tile)->createCGImage(framed, framed->extent()));
        EXPECT_EQ(inner->pixelsRun.load(), 200u * 150) << "tile " << tile;
    }

    // The callback is asked once per render, with every pixel the render needs.
    std::vector<CGRect> asked;
    auto source = randomImage(40, 30, 52);
    auto general = kernelOf<CIKernel>(frameProgram())
                       ->applyWithExtent(source->extent(),
                                         [&](int index, CGRect r) {
                                             asked.push_back(r);
                                             return source->extent();
                                         },
                                         {contrast(source, 0.2), contrast(source, 0.3), 1.0, 1.0});
    ASSERT_TRUE(makeContext(false, 8)->createCGImage(general, CGRectMake(5, 5, 20, 10)));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], CGRectMake(5, 5, 20, 10));
}

TEST(CIKernelApply, PixelateIsTheSameForEveryTileSizeAndSamplesCellCentres)
{
    // 200 x 150, radius 10: tiles of 16 against one tile; the warp over a bitmap and over a
    // computed image.
    const int64_t w = 200, h = 150;
    auto pixels = randomPixels(size_t(w * h), 60, 0);
    auto source = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    for (const CIImagePtr& input : {source, contrast(source, 0.0)}) {
        auto image = pixelate(input, 10);
        auto small = render(image, false, 16), whole = render(image, false, 4096);
        EXPECT_EQ(differingPixels(small, whole), 0u);
        // Centres fall on pixel corners: the mean of the four pixels around (20i + 10, 20j + 10);
        // the last column of cells samples outside the picture's right edge.
        for (int64_t y : {0, 37, 149})
            for (int64_t x : {0, 19, 20, 133, 199}) {
                int64_t cx = x - x % 20 + 10, cy = y - y % 20 + 10;
                std::array<double, 4> mean{};
                for (int64_t dy : {-1, 0})
                    for (int64_t dx : {-1, 0}) {
                        int64_t px = cx + dx, py = cy + dy;
                        if (px >= w || py >= h)
                            continue;
                        auto c = unitComponents(pixels[size_t((h - 1 - py) * w + px)]);
                        for (int k = 0; k < 4; ++k)
                            mean[k] += c[k] / 4;
                    }
                uint32_t got = whole[size_t((h - 1 - y) * w + x)];
                auto g = unitComponents(got);
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(g[k], mean[k], 1.0 / 255) << x << "," << y;
            }
    }
}

TEST(CIKernelApply, SamplersInterpolateBetweenCentresAndAreClearOutside)
{
    // 2 x 1: black and white, opaque. Under a fully transparent frame of its size the photo shows
    // as it is: samples at pixel centres are the pixels themselves.
    auto photo = CIImage::initWithCGImage(makeBitmap(2, 1, {word(0, 0, 0, 255), word(255, 255, 255, 255)}));
    auto clear = CIImage::initWithCGImage(makeBitmap(2, 1, {0, 0}));
    EXPECT_EQ(render(frame(photo, clear)), (std::vector<uint32_t>{word(0, 0, 0, 255), word(255, 255, 255, 255)}));

    // A 1 x 1 frame of the smallest alpha over a 4 x 1 photo: ratios 4 and 1. Every point x/4 lies
    // within half a pixel of the frame's one centre, mixing it with the transparency outside; the
    // mixed alpha stays above 0, so the faint frame replaces the photo everywhere.
    auto faint = CIImage::initWithCGImage(makeBitmap(1, 1, {word(1, 0, 0, 1)}));
    auto wide = CIImage::initWithCGImage(makeBitmap(4, 1, std::vector<uint32_t>(4, word(0, 200, 0, 255))));
    auto out = render(frame(wide, faint));
    ASSERT_EQ(out.size(), 4u);
    for (uint32_t p : out)
        EXPECT_NE(p, word(0, 200, 0, 255)) << "the frame's faint alpha still replaces the photo";
}

TEST(CIKernelApply, ArgumentsMustMatchTheParameters)
{
    auto image = randomImage(4, 4, 70);
    auto colour = kernelOf<CIColorKernel>(contrastProgram());
    auto warp = kernelOf<CIWarpKernel>(pixelateProgram());
    auto general = kernelOf<CIKernel>(frameProgram());
    auto any = [](int, CGRect r) { return r; };
    struct Case {
        const char* what;
        std::function<CIImagePtr()> apply;
    };
    const Case cases[] = {
        {"too few", [&] { return colour->applyWithExtent(image->extent(), {image}); }},
        {"too many", [&] { return colour->applyWithExtent(image->extent(), {image, 1.0, 2.0}); }},
        {"number for an image", [&] { return colour->applyWithExtent(image->extent(), {1.0, 1.0}); }},
        {"vector for a number", [&] { return colour->applyWithExtent(image->extent(), {image, CIVector::vectorWithXY(1, 2)}); }},
        {"null image", [&] { return colour->applyWithExtent(image->extent(), {CIImagePtr(), 1.0}); }},
        {"empty extent", [&] { return colour->applyWithExtent(CGRectMake(0, 0, 0, 4), {image, 1.0}); }},
        {"infinite extent", [&] { return colour->applyWithExtent(CGRectInfinite, {image, 1.0}); }},
        {"not a number", [&] { return colour->applyWithExtent(CGRectMake(NAN, 0, 4, 4), {image, 1.0}); }},
        {"warp without its image", [&] { return warp->CIKernel::applyWithExtent(image->extent(), any, {1.0}); }},
        {"warp with a null image", [&] { return warp->applyWithExtent(image->extent(), any, nullptr, {1.0}); }},
        {"general kernel as a warp",
         [&] { return kernelOf<CIWarpKernel>(frameProgram())->applyWithExtent(image->extent(), any, image, {}); }},
        {"no program", [&] { return CIColorKernel(nullptr).applyWithExtent(image->extent(), {image, 1.0}); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.apply()) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("CIKernel"), std::string::npos) << c.what;
    }
    // Samplers and images are both taken for a sampler; a sampler's image for a __sample.
    EXPECT_TRUE(general->applyWithExtent(image->extent(), any, {image, CISampler::samplerWithImage(image), 1.0, 1.0}));
    EXPECT_TRUE(colour->applyWithExtent(image->extent(), {CISampler::samplerWithImage(image), 1.0}));
}

TEST(CIKernelApply, AWarpOfItsWholeHugeInputFailsClearly)
{
    // A generated 20000 x 20000 input, scattered by a warp: one tile would need all of it.
    auto huge = kernelOf<CIKernel>(gradientProgram())->applyWithExtent(CGRectMake(0, 0, 20000, 20000), nullptr, {});
    ASSERT_TRUE(huge);
    auto scattered = kernelOf<CIWarpKernel>(scatterProgram())->applyWithExtent(CGRectMake(0, 0, 64, 64), nullptr, huge, {});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(makeContext(false)->createCGImage(scattered, scattered->extent()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CIContext"), std::string::npos);
}

TEST(CIKernelApply, ABitmapSamplerGivesEachPointsOwnBitsHoweverThePointsAreBatched)
{
    // Runs of whole-pixel centres along a row are read straight from the bitmap; every other
    // point is interpolated. Either way each point must come out as it does asked alone.
    // The second has a fully clear patch (columns 0-3 of rows 0-3), as a frame's middle is.
    std::vector<uint32_t> patched = randomPixels(35, 11);
    for (size_t y = 0; y < 4; ++y)
        std::fill_n(patched.begin() + y * 7, 4, 0u);
    std::vector<float> xs, ys;
    auto point = [&](float x, float y) { xs.push_back(x), ys.push_back(y); };
    for (float x = 0.5f; x < 7; ++x)
        point(x, 2.5f); // a whole row
    point(6.5f, 2.5f);  // the same point again
    point(2.25f, 1.5f); // between centres
    point(1.5f, 0.5f), point(2.5f, 0.5f), point(3.5f, 1.5f); // a run that changes row
    point(5.5f, 4.5f), point(6.5f, 4.5f), point(7.5f, 4.5f); // a run leaving the bitmap
    point(-0.5f, 3.5f), point(0.5f, 3.5f); // from outside into it
    point(3.5f, 3.0f), point(4.5f, 3.0f); // a row between centres
    point(1e30f, 2.5f);
    // Enlarged: several points per cell, cell after cell, out past the right edge; after a run of
    // centres, so it is interpolated on its own from a clear cell into coloured ones.
    point(0.5f, 0.5f), point(1.5f, 0.5f);
    for (float x = 1.6f; x < 7.6f; x += 0.35f)
        point(x, 1.8f);
    // A centre, then its own cell between centres, the next cell after a centre, and back.
    point(2.5f, 1.5f), point(2.75f, 1.5f), point(3.5f, 1.5f), point(4.25f, 1.5f), point(3.25f, 1.5f);
    point(4.75f, 2.25f), point(5.25f, 3.25f); // the next column, a row further down
    for (const auto& [bitmap, linear] : {std::pair{makeBitmap(7, 5, randomPixels(35, 11)), false},
                                         std::pair{makeBitmap(7, 5, randomPixels(35, 11)), true},
                                         std::pair{makeBitmap(7, 5, patched), false}}) {
        SCOPED_TRACE(linear);
        CIBitmapSamplerSource source(*bitmap, linear);
        const size_t n = xs.size();
        std::vector<float> batch(4 * n), alone(4 * n);
        source.sample(xs.data(), ys.data(), n, &batch[0], &batch[n], &batch[2 * n], &batch[3 * n]);
        for (size_t i = 0; i < n; ++i)
            source.sample(&xs[i], &ys[i], 1, &alone[i], &alone[n + i], &alone[2 * n + i], &alone[3 * n + i]);
        for (size_t i = 0; i < 4 * n; ++i)
            EXPECT_EQ(std::memcmp(&batch[i], &alone[i], sizeof(float)), 0) << "point " << i % n << " component " << i / n;
        // A centre is its pixel alone: the row's pixels, decoded.
        for (size_t x = 0; x < 7; ++x) {
            float expected[4];
            CIColorTransfer::decodePixel(wordsOf(bitmap)[2 * 7 + x], linear, expected);
            EXPECT_EQ(batch[x], expected[0]);
            EXPECT_EQ(batch[3 * n + x], expected[3]);
        }
    }
}
