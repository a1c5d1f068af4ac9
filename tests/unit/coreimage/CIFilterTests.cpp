/*
 * Tests the four built-in filters and the CIFilter key and value machinery. Pixel tests run a
 * filter through a real render and compare the result with a reference computed here in doubles
 * from the same random pixels, allowing one step per 8-bit component. The other tests cover
 * defaults, rejected values logged to stderr, subclass init, and bit-identical output across tile
 * sizes, thread counts and instruction sets. The helpers `render`, `at` and `encodeDevice` convert
 * between rendered words (top row first) and unit premultiplied components, so results and
 * references can be compared word for word.
 */
#include "coreimage/CIContext.h"
#include "coreimage/CIFilter.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CoreImageTestSupport.h"

namespace {

// Builds the float table with r varying fastest, then g, then b, four floats per entry, so entry
// (r, g, b) starts at float 4 * ((b * n + g) * n + r). For n = 2 that gives 8 entries and 128
// bytes.
NSDataPtr cubeData(int n, const std::function<std::array<float, 4>(int r, int g, int b)>& entry)
{
    std::vector<float> cube;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                auto e = entry(r, g, b);
                cube.insert(cube.end(), e.begin(), e.end());
            }
    return NSData::dataWithBytes(cube.data(), cube.size() * sizeof(float));
}

// A cube that is neither symmetric in its axes nor linear, so a wrong layout or interpolation shows.
std::array<float, 4> oddEntry(int n, int r, int g, int b)
{
    // Maps grid indices onto [0, 1]; with n = 5, r = 2 gives x = 0.5. This divides by n - 1, so it
    // is only called with n of 2 or more.
    double x = double(r) / (n - 1), y = double(g) / (n - 1), z = double(b) / (n - 1);
    // At n = 2, entry (1, 0, 1) is {1.0, 0.5, 0.3, 1}. Alpha is always 1, so the cube itself never
    // changes coverage.
    return {float(x * x * 0.9 + 0.1 * z), float(0.5 * y + 0.5 * x * z), float(1.0 - z * 0.7 - 0.2 * y), 1.0f};
}

CIImagePtr applyCube(const CIImagePtr& image, int n)
{
    // Image, dimension and data are all passed at creation, so the filter is complete without any
    // further setValue call.
    auto filter = CIFilter::filterWithName("CIColorCube", {{kCIInputImageKey, image},
                                                           {"inputCubeDimension", n},
                                                           {"inputCubeData", cubeData(n, [n](int r, int g, int b) {
                                                                return oddEntry(n, r, g, b);
                                                            })}});
    return filter->outputImage();
}

CIImagePtr applyFilter(const std::string& name, const CIImagePtr& image,
                       std::initializer_list<std::pair<std::string, CIFilterValue>> values)
{
    // The named values are applied first and the image is set afterwards, which checks that the
    // input image can be supplied after construction.
    auto filter = CIFilter::filterWithName(name, values);
    filter->setValue(image, kCIInputImageKey);
    return filter->outputImage();
}

// Renders the whole extent with a context made by `makeContext`. A tile of 256 and threads 0 are
// the defaults every test compares against unless it passes its own.
std::vector<uint32_t> render(const CIImagePtr& image, bool linear = false, int64_t tile = 256, int64_t threads = 0)
{
    return wordsOf(makeContext(linear, tile, threads)->createCGImage(image, image->extent()));
}

// The pixel of `words` (top row first, `width` wide, `height` high) at working (x, y), as unit
// premultiplied components; transparent outside.
std::array<double, 4> at(const std::vector<uint32_t>& words, int64_t width, int64_t height, int64_t x, int64_t y)
{
    // Out-of-range points read as transparent, which is the zero padding the box blur reference
    // sums over beyond the picture.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 0};
    // Rows are stored top first while working y counts up from the bottom, so with height 17, y =
    // 0 reads row 16.
    return unitComponents(words[size_t((height - 1 - y) * width + x)]);
}

uint32_t encodeDevice(std::array<double, 4> c)
{
    // Alpha is clamped to [0, 1] and each colour to [0, a], so over- and undershoots from the
    // formulas still encode as valid premultiplied pixels.
    double a = std::clamp(c[3], 0.0, 1.0);
    uint32_t A = uint32_t(a * 255 + 0.5);
    uint32_t out = A << 24;
    for (int k = 0; k < 3; ++k)
        out |= uint32_t(std::clamp(c[k], 0.0, a) * 255 + 0.5) << (16 - 8 * k);
    return out;
}

} // namespace

TEST(CIFilter, BuiltInsHaveTheirKeysAndDefaults)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, double>> numbers;
    };
    // Expected defaults for each built-in. Only numeric inputs are listed; the cube's data is
    // checked separately below.
    const Case cases[] = {
        {"CIColorCube", {{"inputCubeDimension", 2}}},
        {"CIColorControls", {{"inputSaturation", 1}, {"inputBrightness", 0}, {"inputContrast", 1}}},
        {"CIBoxBlur", {{"inputRadius", 10}}},
        {"CISharpenLuminance", {{"inputSharpness", 0.4}, {"inputRadius", 1.69}}},
    };
    for (const Case& c : cases) {
        auto filter = CIFilter::filterWithName(c.name);
        ASSERT_TRUE(filter) << c.name;
        EXPECT_EQ(filter->name(), c.name);
        auto keys = filter->inputKeys();
        // Every built-in must list the input image key among its inputs.
        EXPECT_NE(std::find(keys.begin(), keys.end(), kCIInputImageKey), keys.end());
        for (const auto& [key, value] : c.numbers) {
            // Asserts that the value is a number before dereferencing it in the next check.
            ASSERT_TRUE(filter->valueForKey(key).number()) << c.name << " " << key;
            EXPECT_DOUBLE_EQ(*filter->valueForKey(key).number(), value) << c.name << " " << key;
        }
        // No image, no output.
        EXPECT_FALSE(filter->outputImage());
    }
    // The default cube is the identity of dimension 2: 8 entries of 4 floats.
    auto cube = CIFilter::filterWithName("CIColorCube");
    ASSERT_TRUE(cube->valueForKey("inputCubeData").data());
    // 8 entries × 4 floats × 4 bytes = 128.
    EXPECT_EQ((*cube->valueForKey("inputCubeData").data())->length(), 8u * 16);
}

TEST(CIFilter, SettingValuesChecksKeysAndKinds)
{
    auto image = randomImage(3, 2, 1);
    auto filter = CIFilter::filterWithName("CIBoxBlur", {{"inputRadius", 3}, {kCIInputImageKey, image}});
    ASSERT_TRUE(filter);
    // Shows that both values passed at creation were stored.
    EXPECT_EQ(*filter->valueForKey("inputRadius").number(), 3.0);
    EXPECT_EQ(*filter->valueForKey(kCIInputImageKey).image(), image);

    struct Case {
        std::string key;
        CIFilterValue value;
        const char* logged; // empty: accepted
    };
    // Each case has the wrong kind for a known key, or an unknown key; each must be refused with a
    // log naming the key.
    const Case cases[] = {
        {"inputRadius", CIVector::vectorWithX(2), "inputRadius"},
        {"inputRadius", image, "inputRadius"},
        {"inputAngle", 1.0, "inputAngle"},
        {kCIInputImageKey, 5, kCIInputImageKey},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        filter->setValue(c.value, c.key);
        // Only the log is checked here; the checks after the loop confirm that no stored value
        // changed.
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.logged), std::string::npos) << c.key;
    }
    // Nothing changed.
    EXPECT_EQ(*filter->valueForKey("inputRadius").number(), 3.0);
    EXPECT_EQ(*filter->valueForKey(kCIInputImageKey).image(), image);
    // A key the built-in does not declare is never stored, so it reads back empty.
    EXPECT_TRUE(filter->valueForKey("inputAngle").isEmpty());

    // An empty value brings the default back.
    filter->setValue(nullptr, "inputRadius");
    // 10 is the same default as in the defaults test.
    EXPECT_EQ(*filter->valueForKey("inputRadius").number(), 10.0);
    filter->setDefaults();
    // setDefaults also clears the image, so the filter has no output again.
    EXPECT_FALSE(filter->outputImage());

    testing::internal::CaptureStderr();
    // An unknown name gives null whether or not values are passed, and the log names it.
    EXPECT_FALSE(CIFilter::filterWithName("CINoSuchFilter"));
    EXPECT_FALSE(CIFilter::filterWithName("CINoSuchFilter", {{"inputRadius", 1}}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CINoSuchFilter"), std::string::npos);
}

namespace {
// A test subclass: the protected constructor together with the friend declaration lets
// `CIFilter::create` construct it.
class OwnFilter : public CIFilter {
public:
    // Passes its input straight through, so output equality shows the image key was stored.
    CIImagePtr outputImage() const override { return imageForKey(kCIInputImageKey); }
    bool initRan = false;

protected:
    explicit OwnFilter(bool succeed) : m_succeed(succeed) {}
    // Records that init ran; its return value decides whether `create` hands back the filter
    // (true) or null (false).
    bool init() override
    {
        initRan = true;
        return m_succeed;
    }
    friend class CIFilter;

private:
    bool m_succeed;
};
} // namespace

TEST(CIFilter, SubclassesRunInitAndTakeAnyKey)
{
    // `create` forwards its arguments to the constructor and then runs init.
    auto filter = CIFilter::create<OwnFilter>(true);
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->initRan);
    // A subclass made this way has no registered name.
    EXPECT_TRUE(filter->name().empty());
    auto image = randomImage(2, 2, 3);
    filter->setValue(image, kCIInputImageKey);
    // Unlike built-ins, which reject unknown keys, the subclass stores an arbitrary key.
    filter->setValue(4.5, "sliderValue");
    EXPECT_EQ(filter->outputImage(), image);
    EXPECT_EQ(*filter->valueForKey("sliderValue").number(), 4.5);

    EXPECT_FALSE(CIFilter::create<OwnFilter>(false));
}

TEST(CIColorCube, MatchesAnIndependentTrilinearLookup)
{
    const int64_t w = 41, h = 23;
    auto pixels = randomPixels(size_t(w * h), 11);
    auto image = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    // Covers the smallest dimension and two others.
    for (int n : {2, 5, 17}) {
        auto out = render(applyCube(image, n));
        ASSERT_EQ(out.size(), pixels.size());
        std::vector<uint32_t> expected;
        for (uint32_t p : pixels) {
            auto c = unitComponents(p);
            // Fully transparent pixels are expected to come out as 0.
            if (c[3] == 0) {
                expected.push_back(0);
                continue;
            }
            double pos[3], frac[3];
            int index[3];
            for (int k = 0; k < 3; ++k) {
                // Unpremultiplies, clamps and scales onto the grid: with n = 5, a component of 0.6
                // gives pos 2.4, index 2 and frac 0.4.
                pos[k] = std::clamp(c[k] / c[3], 0.0, 1.0) * (n - 1);
                // Capping at n - 2 sends a component of exactly 1 into the last cell with frac 1,
                // so index + 1 stays inside the cube.
                index[k] = std::min(int(pos[k]), n - 2);
                frac[k] = pos[k] - index[k];
            }
            std::array<double, 4> v{};
            for (int corner = 0; corner < 8; ++corner) {
                // Bit 0 of the corner steps in r, bit 1 in g and bit 2 in b; the weights of all 8
                // corners sum to 1.
                int di = corner & 1, dj = (corner >> 1) & 1, dk = corner >> 2;
                double weight = (di ? frac[0] : 1 - frac[0]) * (dj ? frac[1] : 1 - frac[1]) * (dk ? frac[2] : 1 - frac[2]);
                auto e = oddEntry(n, index[0] + di, index[1] + dj, index[2] + dk);
                for (int k = 0; k < 4; ++k)
                    v[k] += weight * e[k];
            }
            // Premultiplies by the source alpha; since every entry has alpha 1, the result keeps
            // the source's alpha.
            for (auto& x : v)
                x *= c[3];
            expected.push_back(encodeDevice(v));
        }
        // A difference of at most one 8-bit step per component absorbs float rounding in the
        // filter.
        EXPECT_LE(largestDifference(out, expected), 1) << "dimension " << n;
    }
}

TEST(CIColorCube, OnlyWholeCubesOfTheRightSizeGiveAnImage)
{
    auto image = randomImage(4, 4, 2);
    struct Case {
        double dimension;
        size_t bytes;
        bool output;
    };
    // Valid cases are dimensions 2 and 64 with exactly n³ × 16 bytes. The others are data short by
    // 4 or long by 16 bytes, dimensions 1 and 65, a fractional dimension and NaN, each of which
    // must give no image.
    const Case cases[] = {
        {2, 8 * 16, true},       {64, size_t(64) * 64 * 64 * 16, true}, {4, 64 * 16 - 4, false},
        {4, 64 * 16 + 16, false}, {1, 16, false},                        {65, size_t(65) * 65 * 65 * 16, false},
        {2.5, 8 * 16, false},     {std::nan(""), 8 * 16, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.bytes, 0);
        auto filter = CIFilter::filterWithName("CIColorCube", {{kCIInputImageKey, image},
                                                               {"inputCubeDimension", c.dimension},
                                                               {"inputCubeData", NSData::dataWithVector(bytes)}});
        // The cube is validated when the output is asked for, so stderr is captured around
        // outputImage rather than around creation.
        testing::internal::CaptureStderr();
        auto out = filter->outputImage();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bool(out), c.output) << c.dimension << " " << c.bytes;
        if (!c.output)
            EXPECT_NE(log.find("CIColorCube"), std::string::npos);
        else
            EXPECT_EQ(out->extent(), image->extent());
    }
}

TEST(CIColorControls, MatchesItsFormula)
{
    const int64_t w = 19, h = 13;
    auto pixels = randomPixels(size_t(w * h), 5);
    auto image = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    struct Case {
        double saturation, brightness, contrast;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{0, 0, 1}, Case{2.5, 0, 1}, Case{0.6, 0.1, 1.4}, Case{1, -0.2, 0.5}}) {
        auto out = render(applyFilter("CIColorControls", image,
                                      {{"inputSaturation", c.saturation},
                                       {"inputBrightness", c.brightness},
                                       {"inputContrast", c.contrast}}));
        std::vector<uint32_t> expected;
        for (uint32_t p : pixels) {
            auto v = unitComponents(p);
            double a = v[3];
            std::array<double, 3> s{};
            for (int k = 0; k < 3; ++k)
                s[k] = a > 0 ? v[k] / a : 0;
            // Rec. 709 luma weights on the straight colour.
            double luma = 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
            for (int k = 0; k < 3; ++k) {
                // Saturation scales the distance from luma and brightness is then added. Contrast
                // scales around 0.5 before premultiplying again; s = 0.8 with luma 0.5 and
                // saturation 2 gives 1.1, which encodeDevice clamps.
                double x = luma + (s[k] - luma) * c.saturation + c.brightness;
                v[k] = ((x - 0.5) * c.contrast + 0.5) * a;
            }
            expected.push_back(encodeDevice(v));
        }
        EXPECT_LE(largestDifference(out, expected), 1) << c.saturation << " " << c.brightness << " " << c.contrast;
        // The identity settings must reproduce the source bit for bit, not just within one step.
        if (c.saturation == 1 && c.brightness == 0 && c.contrast == 1)
            EXPECT_EQ(out, pixels);
    }
}

TEST(CIBoxBlur, MatchesADirectSumAndGrowsTheExtent)
{
    const int64_t w = 23, h = 17;
    auto pixels = randomPixels(size_t(w * h), 9);
    auto image = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    for (double r : {1.0, 2.5, 12.0}) {
        auto blurred = applyFilter("CIBoxBlur", image, {{"inputRadius", r}});
        ASSERT_TRUE(blurred);
        // The extent grows by r on each side even when r is fractional: r = 2.5 gives origin -2.5
        // and width 28.
        EXPECT_EQ(blurred->extent(), CGRectMake(-r, -r, w + 2 * r, h + 2 * r));
        const int64_t K = int64_t(std::ceil(r));
        auto out = render(blurred);
        // The render covers whole pixels, K on each side: r = 2.5 gives K = 3 and a width of 29.
        const int64_t ow = w + 2 * K, oh = h + 2 * K;
        ASSERT_EQ(out.size(), size_t(ow * oh));
        // Inner taps weigh 1 and the two edge taps weigh r + 1 - K. For r = 2.5 that is 0.5, so
        // each axis sums to 5 + 2 × 0.5 = 6, which equals 2r + 1.
        auto weight = [&](int64_t k) { return std::abs(k) < K ? 1.0 : (std::abs(k) == K ? r + 1 - K : 0.0); };
        std::vector<uint32_t> expected;
        for (int64_t row = 0; row < oh; ++row) {
            // Output row 0 is the top, at working y = h + K - 1; the rows run down to y = -K.
            int64_t y = (h + K - 1) - row;
            for (int64_t x = -K; x < w + K; ++x) {
                std::array<double, 4> sum{};
                for (int64_t dy = -K; dy <= K; ++dy)
                    for (int64_t dx = -K; dx <= K; ++dx) {
                        auto p = at(pixels, w, h, x + dx, y + dy);
                        for (int k = 0; k < 4; ++k)
                            sum[k] += weight(dx) * weight(dy) * p[k];
                    }
                for (auto& s : sum)
                    s /= (2 * r + 1) * (2 * r + 1);
                expected.push_back(encodeDevice(sum));
            }
        }
        EXPECT_LE(largestDifference(out, expected), 1) << "radius " << r;
    }
    // A radius of 0 is the picture itself.
    EXPECT_EQ(applyFilter("CIBoxBlur", image, {{"inputRadius", 0}}), image);
}

TEST(CISharpenLuminance, MatchesAnUnsharpMaskOnLuminance)
{
    const int64_t w = 21, h = 15;
    auto pixels = randomPixels(size_t(w * h), 13);
    auto image = CIImage::initWithCGImage(makeBitmap(size_t(w), size_t(h), pixels));
    for (auto [sharpness, radius] : {std::pair{0.4, 1.69}, std::pair{4.8, 1.0}, std::pair{-1.0, 2.5}}) {
        auto sharpened = applyFilter("CISharpenLuminance", image,
                                     {{"inputSharpness", sharpness}, {"inputRadius", radius}});
        ASSERT_TRUE(sharpened);
        EXPECT_EQ(sharpened->extent(), image->extent());
        auto out = render(sharpened);
        // The kernel reaches 3 × radius; r = 1.69 gives T = 6.
        const int64_t T = int64_t(std::ceil(3 * radius));
        std::vector<double> weights;
        double total = 0;
        for (int64_t k = -T; k <= T; ++k)
            total += weights.emplace_back(std::exp(-double(k * k) / (2 * radius * radius)));
        auto luma = [&](int64_t x, int64_t y) {
            // Clamps coordinates to the nearest edge pixel, unlike `at`'s transparent outside, and
            // takes luma of the premultiplied components.
            auto p = at(pixels, w, h, std::clamp<int64_t>(x, 0, w - 1), std::clamp<int64_t>(y, 0, h - 1));
            return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        };
        std::vector<uint32_t> expected;
        for (int64_t row = 0; row < h; ++row) {
            int64_t y = h - 1 - row;
            for (int64_t x = 0; x < w; ++x) {
                double blurred = 0;
                for (int64_t dy = -T; dy <= T; ++dy)
                    for (int64_t dx = -T; dx <= T; ++dx)
                        blurred += weights[size_t(dx + T)] * weights[size_t(dy + T)] * luma(x + dx, y + dy);
                blurred /= total * total;
                auto p = at(pixels, w, h, x, y);
                // The same luma difference is added to all three premultiplied components, and
                // encodeDevice clamps the result into [0, a].
                double d = sharpness * (luma(x, y) - blurred);
                expected.push_back(encodeDevice({p[0] + d, p[1] + d, p[2] + d, p[3]}));
            }
        }
        EXPECT_LE(largestDifference(out, expected), 1) << sharpness << " " << radius;
    }
    // No sharpness, no change.
    auto unchanged = applyFilter("CISharpenLuminance", image, {{"inputSharpness", 0}});
    // Sharpness 0 at the default radius must give the source exactly.
    EXPECT_EQ(render(unchanged), pixels);
}

TEST(CIFilter, BuiltInsGiveTheSameBitsForEveryTileSizeAndThreadCount)
{
    auto image = randomImage(67, 53, 21);
    auto opaque = randomImage(67, 53, 22, 0);
    auto cube = [&](const CIImagePtr& in) { return applyCube(in, 17); };
    struct Case {
        const char* what;
        CIImagePtr image;
    };
    const Case cases[] = {
        {"colour cube", cube(image)},
        {"colour cube, opaque", cube(opaque)},
        {"colour controls", applyFilter("CIColorControls", image,
                                        {{"inputSaturation", 1.7}, {"inputBrightness", 0.05}, {"inputContrast", 1.2}})},
        {"box blur 3.5", applyFilter("CIBoxBlur", image, {{"inputRadius", 3.5}})},
        {"box blur 12", applyFilter("CIBoxBlur", opaque, {{"inputRadius", 12}})},
        {"sharpen", applyFilter("CISharpenLuminance", image, {{"inputSharpness", 4.8}})},
        // Streaming steps over tiled ones and the other way round.
        {"cube over blur over controls",
         cube(applyFilter("CIBoxBlur",
                          applyFilter("CIColorControls", image, {{"inputSaturation", 0.3}}), {{"inputRadius", 2}}))},
        {"sharpen over blur", applyFilter("CISharpenLuminance", applyFilter("CIBoxBlur", opaque, {{"inputRadius", 1.5}}),
                                          {{"inputSharpness", 2}})},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.image) << c.what;
        for (bool linear : {false, true}) {
            // The reference uses one tile larger than the image and one thread.
            auto reference = render(c.image, linear, 4096, 1);
            ASSERT_FALSE(reference.empty());
            // Tiles of 1 and 7 leave partial tiles at the edges; every tile and thread combination
            // must match the reference bit for bit in both device and linear modes.
            for (int64_t tile : {1, 7, 64, 256, 4096})
                for (int64_t threads : {1, 2, 0})
                    ASSERT_EQ(render(c.image, linear, tile, threads), reference)
                        << c.what << (linear ? " linear" : " device") << " tile " << tile << " threads " << threads;
        }
    }
}

TEST(CIFilter, EveryInstructionSetGivesTheSameBits)
{
    // The pixel loops are compiled for several instruction sets and chosen at run time.
    auto image = randomImage(37, 29, 23);
    const CIImagePtr images[] = {
        applyCube(image, 9),
        applyFilter("CIColorControls", image, {{"inputSaturation", 1.7}, {"inputContrast", 1.2}}),
        applyFilter("CIBoxBlur", image, {{"inputRadius", 2.5}}),
        applyFilter("CISharpenLuminance", image, {{"inputSharpness", 3}}),
    };
    std::vector<std::vector<uint32_t>> reference;
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        // Restricts Highway's dynamic dispatch to this one target, so the renders below use its
        // code paths.
        hwy::SetSupportedTargetsForTest(target);
        for (size_t i = 0; i < std::size(images); ++i) {
            for (bool linear : {false, true}) {
                auto out = render(images[i], linear);
                // The first target fills the references, two per image at index 2 * i + linear;
                // every later target must match them exactly.
                if (reference.size() < 2 * std::size(images))
                    reference.push_back(out);
                else
                    EXPECT_EQ(out, reference[2 * i + linear]) << hwy::TargetName(target) << " image " << i;
            }
        }
    }
    // Passing 0 removes the test restriction so later tests dispatch normally.
    hwy::SetSupportedTargetsForTest(0);
}
