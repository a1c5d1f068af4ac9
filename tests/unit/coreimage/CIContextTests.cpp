/*
 * Renders images through contexts and compares the output bytes exactly. The tests cover lossless
 * round trips in the linear and device working spaces, the y-up reading of sub-rectangles, and
 * results that stay the same whatever the tile size and thread count. They also check a
 * neighbourhood node's arithmetic across tiles, rejection of unusable requests with a log line,
 * and agreement of the row colour transfer with its per-pixel reference on each SIMD target. Two
 * local recipe nodes, a float copy and a 3 x 3 mean, wrap the bitmap source so the renderer goes
 * through its float path.
 */
#include "coreimage/CIColorTransfer.h"
#include "coreimage/CIContext.h"
#include "coreimage/CIImage.h"
#include "coreimage/CIPointwiseEvaluator.h"
#include "coreimage/CIRecipeNode.h"

#include "CoreImageTestSupport.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Hands its input through unchanged, in float: makes the renderer take the float path.
class PassThroughNode final : public CIRecipeNode {
public:
    // The extent is taken from the input, so the copy covers exactly the same area.
    explicit PassThroughNode(CIRecipeNodePtr in) : CIRecipeNode(in->extent()), m_in(std::move(in)) {}
    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_in; }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan&, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        struct Copy final : CIPointwiseEvaluator {
            Copy(const CIPixelRect& e, const CIEvaluator* in) : CIPointwiseEvaluator(e, {in}) {}
            void compute(int64_t, int64_t, size_t count, const float* const* in, float* out,
                         CIRenderThread&) const override
            {
                // Each pixel is four floats, 16 bytes.
                std::memcpy(out, in[0], count * 16);
            }
        };
        return std::make_unique<Copy>(pixelExtent(), inputs[0]);
    }

private:
    CIRecipeNodePtr m_in;
};

// Mean of the 3 x 3 neighbourhood, transparent outside the input: reads one pixel around every
// output pixel, and its extent grows by one pixel on each side.
class BoxMeanNode final : public CIRecipeNode {
public:
    explicit BoxMeanNode(CIRecipeNodePtr in)
        : CIRecipeNode(CGRectInset(in->extent(), -1, -1)), m_in(std::move(in)) {}
    size_t inputCount() const override { return 1; }
    const CIRecipeNodePtr& input(size_t) const override { return m_in; }
    // Every output rectangle needs its input grown by one pixel, so neighbours lying across a tile
    // border are fetched as well.
    CIPixelRect inputRegion(size_t, const CIPixelRect& r) const override { return r.outset(1); }
    std::unique_ptr<CIEvaluator> makeEvaluator(CIRenderPlan&, const CIPixelRect&,
                                               std::span<const CIEvaluator* const> inputs) const override
    {
        struct Mean final : CIEvaluator {
            Mean(const CIPixelRect& e, const CIEvaluator* in) : CIEvaluator(e, false), input(in) {}
            bool tile(const CITile& out, CIRenderThread& thread) const override
            {
                // The input tile is the output tile grown by one pixel on every side, with a row
                // stride of that width times four floats.
                CIPixelRect r = out.rect.outset(1);
                std::vector<float> pixels(size_t(r.area()) * 4);
                CITile in{r, pixels.data(), size_t(r.width) * 4};
                // A failed read of the input fails this tile too.
                if (!input->tileClipped(in, thread))
                    return false;
                for (int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
                    for (int64_t x = out.rect.x; x < out.rect.maxX(); ++x) {
                        float sum[4] = {0, 0, 0, 0};
                        for (int64_t dy = -1; dy <= 1; ++dy)
                            for (int64_t dx = -1; dx <= 1; ++dx)
                                for (int k = 0; k < 4; ++k)
                                    sum[k] += in.at(x + dx, y + dy)[k];
                        for (int k = 0; k < 4; ++k)
                            out.at(x, y)[k] = sum[k] / 9.0f;
                    }
                }
                return true;
            }
            const CIEvaluator* input;
        };
        return std::make_unique<Mean>(pixelExtent(), inputs[0]);
    }

private:
    CIRecipeNodePtr m_in;
};

// Kind 0 wraps the source in the float copy; any other kind wraps it in the 3 x 3 mean.
CIImagePtr wrap(CIImagePtr source, int kind)
{
    if (kind == 0)
        return CIImage::imageWithRecipe(std::make_shared<PassThroughNode>(source->recipe()));
    return CIImage::imageWithRecipe(std::make_shared<BoxMeanNode>(source->recipe()));
}

// Builds a context with a device-RGB working space, which is not linear, unlike the default
// context.
CIContextPtr deviceContext(int64_t tileSize = 256, int64_t threads = 0)
{
    return CIContext::contextWithOptions({{kCIContextWorkingColorSpace, CGColorSpaceCreateDeviceRGB()},
                                          {kCIContextTileSize, tileSize},
                                          {kCIContextThreadCount, threads}});
}

} // namespace

TEST(CIImage, ExtentIsTheStoredBitmapAtTheOrigin)
{
    auto bitmap = makeBitmap(4, 2, std::vector<uint32_t>(8, word(1, 2, 3, 255)));
    EXPECT_EQ(CIImage::initWithCGImage(bitmap)->extent(), CGRectMake(0, 0, 4, 2));
    // A null bitmap gives no image.
    EXPECT_FALSE(CIImage::initWithCGImage(nullptr));
}

TEST(CIContext, CopyGivesBackEveryByteInBothWorkingSpaces)
{
    // Every premultiplied (alpha, component) pair occurs: row = alpha, column = component.
    std::vector<uint32_t> all(256 * 256);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            // Every component is at most the alpha, so each word is a valid premultiplied pixel.
            // For example, a = 0 forces all components to 0, and a = 5, c = 3 gives (3, 2, 21 % 6
            // = 3, 5).
            uint32_t p = std::min(c, a);
            all[a * 256 + c] = word(p, a - p, (p * 7) % (a + 1), a);
        }
    auto source = CIImage::initWithCGImage(makeBitmap(256, 256, all));
    auto linear = CIContext::contextWithOptions();
    auto device = deviceContext();
    ASSERT_TRUE(linear->workingSpaceIsLinear());
    ASSERT_FALSE(device->workingSpaceIsLinear());

    // The bitmap alone, and the same through the float path.
    for (const CIImagePtr& image : {source, wrap(source, 0)}) {
        for (const CIContextPtr& context : {linear, device}) {
            auto out = context->createCGImage(image, image->extent());
            ASSERT_TRUE(out);
            ASSERT_EQ(out->width(), 256u);
            ASSERT_EQ(out->height(), 256u);
            // Exact equality means that decoding to working floats and encoding back loses no
            // byte, in either space and on either path.
            EXPECT_EQ(wordsOf(out), all);
        }
    }
}

TEST(CIContext, SubRectangleIsReadWithYUp)
{
    // 4 x 3, each pixel names its column and stored row.
    std::vector<uint32_t> words;
    // Stored row 0 is the top of the bitmap, which is working y = 2.
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t col = 0; col < 4; ++col)
            words.push_back(word(col * 10, row * 10, 0, 255));
    auto image = CIImage::initWithCGImage(makeBitmap(4, 3, words));
    auto context = CIContext::contextWithOptions();

    struct Case {
        CGRect rect;
        size_t width, height;
        std::vector<uint32_t> expected; // top row first
    };
    const uint32_t clear = 0;
    // Case 1 covers y 0..2, stored rows 2 and 1; its top output row is y = 1, stored row 1,
    // columns 1 and 2. Case 2 rounds out to x 3..4 and y 2..3, which is stored row 0, column 3. In
    // case 3 the top row y = 3 lies above the picture and x = -1 lies left of it.
    const Case cases[] = {
        // y = 0 is the bottom (stored row 2); the output's top row is the rectangle's highest y.
        {CGRectMake(1, 0, 2, 2), 2, 2, {word(10, 10, 0, 255), word(20, 10, 0, 255), word(10, 20, 0, 255), word(20, 20, 0, 255)}},
        // Fractions round outward.
        {CGRectMake(3.5, 2.2, 0.2, 0.5), 1, 1, {word(30, 0, 0, 255)}},
        // Outside the extent is transparent.
        {CGRectMake(-1, 2, 2, 2), 2, 2, {clear, clear, clear, word(0, 0, 0, 255)}},
    };
    for (const Case& c : cases) {
        auto out = context->createCGImage(image, c.rect);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), c.width);
        EXPECT_EQ(out->height(), c.height);
        EXPECT_EQ(wordsOf(out), c.expected) << c.rect.origin.x << "," << c.rect.origin.y;
        // The float path reads the same pixels.
        EXPECT_EQ(wordsOf(context->createCGImage(wrap(image, 0), c.rect)), c.expected);
    }
}

TEST(CIContext, TileSizeAndThreadCountDoNotChangeTheResult)
{
    // Odd sizes that no tile size used below divides evenly, so partial tiles occur at the right
    // and top.
    const size_t w = 61, h = 37;
    auto source = CIImage::initWithCGImage(makeBitmap(w, h, randomPixels(w * h, 7)));
    for (const CIImagePtr& image : {source, wrap(source, 1)}) {
        CGRect rect = image->extent();
        // A single 4096 tile on one thread renders the whole image in one piece, which serves as
        // the reference.
        auto reference = wordsOf(deviceContext(4096, 1)->createCGImage(image, rect));
        auto linearReference = wordsOf(CIContext::contextWithOptions({{kCIContextThreadCount, int64_t(1)}})
                                           ->createCGImage(image, rect));
        // Tile size 1 makes each pixel its own tile, so the mean reads all of its neighbours from
        // other tiles.
        for (int64_t tile : {1, 5, 16, 64}) {
            for (int64_t threads : {0, 2, 3}) {
                EXPECT_EQ(wordsOf(deviceContext(tile, threads)->createCGImage(image, rect)), reference)
                    << "tile " << tile << " threads " << threads;
                auto linear = CIContext::contextWithOptions({{kCIContextTileSize, tile}, {kCIContextThreadCount, threads}});
                EXPECT_EQ(wordsOf(linear->createCGImage(image, rect)), linearReference);
            }
        }
    }
}

TEST(CIContext, TiledNeighbourhoodMatchesOnePixelArithmetic)
{
    // 2 x 2 opaque: white, black / black, white (top row first); the 3 x 3 mean grows the extent.
    auto source = CIImage::initWithCGImage(
        makeBitmap(2, 2, {word(255, 255, 255, 255), word(0, 0, 0, 255), word(0, 0, 0, 255), word(255, 255, 255, 255)}));
    auto image = wrap(source, 1);
    EXPECT_EQ(image->extent(), CGRectMake(-1, -1, 4, 4));

    // One-pixel tiles again force every neighbourhood read to cross tiles.
    auto device = deviceContext(1, 0)->createCGImage(image, image->extent());
    ASSERT_TRUE(device);
    ASSERT_EQ(device->width(), 4u);
    // Inner pixel: 2 white + 2 black of 9 -> colour 2/9, alpha 4/9 (premultiplied).
    uint32_t inner = wordsOf(device)[1 * 4 + 1];
    EXPECT_EQ(inner >> 24, uint32_t(std::lround(4.0 / 9 * 255)));
    EXPECT_EQ((inner >> 16) & 0xFF, uint32_t(std::lround(2.0 / 9 * 255)));
    // Corner outside the picture sees one pixel: the top-left corner sees white.
    uint32_t corner = wordsOf(device)[0];
    EXPECT_EQ(corner >> 24, uint32_t(std::lround(255.0 / 9)));
    EXPECT_EQ((corner >> 16) & 0xFF, uint32_t(std::lround(255.0 / 9)));
    // Index 3 is working (2, 2), which sees only the black pixel at (1, 1), so its colour bytes
    // are zero.
    EXPECT_EQ(wordsOf(device)[3] & 0xFFFFFF, 0u); // top-right corner sees black

    // In linear light the straight mean of white and black is 0.5, which sRGB encodes as 188.
    auto linear = CIContext::contextWithOptions({{kCIContextTileSize, int64_t(1)}})->createCGImage(image, image->extent());
    uint32_t linearInner = wordsOf(linear)[1 * 4 + 1];
    EXPECT_EQ(linearInner >> 24, uint32_t(std::lround(4.0 / 9 * 255)));
    // Dividing colour by alpha removes the premultiplication, so the straight colour can be
    // compared with 188 / 255.
    EXPECT_NEAR(double((linearInner >> 16) & 0xFF) / (linearInner >> 24), 188.0 / 255, 0.01);
}

TEST(CIContext, UnusableRequestsGiveNoImageAndALogLine)
{
    auto image = CIImage::initWithCGImage(makeBitmap(2, 2, std::vector<uint32_t>(4, word(0, 0, 0, 255))));
    auto context = CIContext::contextWithOptions();
    // A zero rect, a zero height, the null and infinite rects, a very large size, a NaN width and
    // a far-off origin: each must give no image.
    const CGRect rects[] = {CGRectZero, CGRectMake(0, 0, 5, 0), CGRectNull, CGRectInfinite,
                            CGRectMake(0, 0, 20000, 20000), CGRectMake(0, 0, NAN, 2), CGRectMake(1e300, 0, 2, 2)};
    for (const CGRect& r : rects) {
        // Stderr is captured around each call so every rejection is checked for its own line
        // naming CIContext.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(context->createCGImage(image, r));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("CIContext"), std::string::npos);
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(context->createCGImage(nullptr, CGRectMake(0, 0, 1, 1)));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // Options of the wrong kind are ignored, with a line saying so.
    testing::internal::CaptureStderr();
    // The tile size is given a colour space and the key is unknown; both must be named in the log,
    // and the context is still built with the default linear space.
    auto odd = CIContext::contextWithOptions({{kCIContextTileSize, CGColorSpaceCreateDeviceRGB()}, {"nonsense", int64_t(1)}});
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(kCIContextTileSize), std::string::npos);
    EXPECT_NE(log.find("nonsense"), std::string::npos);
    EXPECT_TRUE(odd->workingSpaceIsLinear());
}

TEST(CIColorTransfer, RowsAgreeWithOnePixelArithmeticWhateverTheirLength)
{
    // Floats of every kind a render can hand over: in range, above, below, translucent, not numbers.
    std::mt19937 rng(3);
    // The range reaches outside 0..1 on both sides.
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    std::vector<float> pixels;
    for (int i = 0; i < 997; ++i) {
        // Every fifth pixel gets a random alpha, which may be negative; the others are opaque.
        float a = i % 5 == 0 ? unit(rng) : 1.0f;
        for (int c = 0; c < 3; ++c)
            pixels.push_back(i % 7 == 0 ? unit(rng) : unit(rng) * std::max(a, 0.0f));
        pixels.push_back(a);
    }
    const float specials[][4] = {{NAN, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, NAN}, {INFINITY, -INFINITY, 0, 1},
                                 {0.2f, 0.2f, 0.2f, 0.001f}, {1, 1, 1, 0.999f}};
    for (const auto& s : specials)
        pixels.insert(pixels.end(), s, s + 4);
    // There are 997 generated pixels plus 5 special ones, 1002 in all.
    const size_t count = pixels.size() / 4;
    auto words = randomPixels(count, 4);
    // Every byte value in every component.
    for (uint32_t i = 0; i < 256; ++i)
        words[i] = word(i, i, i, i);

    // Each compiled and supported Highway target is forced in turn, so every SIMD code path is
    // compared with the scalar reference.
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    for (bool linear : {false, true}) {
        // These lengths exercise rows shorter than, equal to and longer than a vector, plus the
        // whole buffer. Only whole chunks are checked, so any pixels after the last full chunk are
        // skipped for that length.
        for (size_t length : {size_t(1), size_t(7), size_t(16), size_t(37), count}) {
            std::vector<uint32_t> encoded(length);
            std::vector<float> decoded(length * 4);
            for (size_t start = 0; start + length <= count; start += length) {
                CIColorTransfer::encodeRow(pixels.data() + 4 * start, length, encoded.data(), linear);
                CIColorTransfer::decodeRow(words.data() + start, length, decoded.data(), linear);
                for (size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(encoded[i], CIColorTransfer::encodePixelReference(pixels.data() + 4 * (start + i), linear))
                        << "pixel " << start + i << (linear ? " linear" : " device");
                    float one[4];
                    CIColorTransfer::decodePixel(words[start + i], linear, one);
                    // memcmp compares the bits, so NaN payloads and signed zeros must also match
                    // the single-pixel decode.
                    ASSERT_EQ(0, std::memcmp(one, decoded.data() + 4 * i, sizeof one)) << "pixel " << start + i;
                }
            }
        }
    }
    }
    // Target 0 restores normal target dispatch for the tests that follow.
    hwy::SetSupportedTargetsForTest(0);
}
