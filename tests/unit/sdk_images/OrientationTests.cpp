/*
 * Tests the orientation fix, cropping, turning, mirroring, proportional scaling and angle
 * conversion. A 4 x 2 picture whose pixels all differ lets each expected layout be written as a
 * Source that maps an output row and column to a stored pixel. expected() expands a Source into a
 * Pixels grid and swaps the sides for quarter turns. Separate tests use odd sizes and a per-thread
 * draw tally to check whole pictures byte for byte and count how often pixels are moved. Others
 * check scale, orientation and the empty input of each operation.
 */
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"

#include "ImageFixtures.h"
#include "coregraphics/CGImageResampler.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace fixtures;

namespace {

// The sides differ, so a quarter turn shows up as a swapped shape.
constexpr size_t W = 4, H = 2;

// 4 x 2 stored pixels, all different; one is translucent.
uint32_t storedPixel(size_t c, size_t r)
{
    // This is the single translucent pixel, so every layout test also checks that alpha is carried
    // along.
    if (c == 3 && r == 1)
        return word(40, 20, 10, 128);
    // Red rises with the column (30, 70, 110, 150) and green falls with the row (200, 110). For
    // example, storedPixel(2, 1) is word(110, 110, 30, 255).
    return word(30 + 40 * c, 200 - 90 * r, 10 * (c + r), 255);
}

UIImagePtr fixture(UIImageOrientation flag = UIImageOrientationUp, CGFloat scale = 1)
{
    return picture(W, H, storedPixel, scale, flag);
}

// Where out[r][c] comes from in the stored bitmap.
using Source = std::function<uint32_t(size_t r, size_t c)>;
const Source kTurned180 = [](size_t r, size_t c) { return storedPixel(W - 1 - c, H - 1 - r); };
// Output is 2 wide and 4 tall. For example, out[0][1] is storedPixel(3, 1), the stored right
// column read from the top.
const Source kQuarterLeft = [](size_t r, size_t c) { return storedPixel(W - 1 - r, c); };  // counter-clockwise
const Source kQuarterRight = [](size_t r, size_t c) { return storedPixel(r, H - 1 - c); }; // clockwise
const Source kMirrorX = [](size_t r, size_t c) { return storedPixel(W - 1 - c, r); };
const Source kMirrorY = [](size_t r, size_t c) { return storedPixel(c, H - 1 - r); };
// Stored column r and row c become output row r and column c, so out[r][c] = stored(c = r, r = c).
const Source kTranspose = [](size_t r, size_t c) { return storedPixel(r, c); };
const Source kTransverse = [](size_t r, size_t c) { return storedPixel(W - 1 - r, H - 1 - c); };
const Source kSame = [](size_t r, size_t c) { return storedPixel(c, r); };

// Builds the grid a correct result must equal. With swapped set, the grid has W rows of H columns,
// which is the shape after a quarter turn.
Pixels expected(const Source& source, bool swapped)
{
    size_t rows = swapped ? W : H, cols = swapped ? H : W;
    Pixels out(rows, std::vector<uint32_t>(cols));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            out[r][c] = source(r, c);
    return out;
}

} // namespace

TEST(FixOrientation, EveryFlagGivesTheUprightLayout)
{
    struct Case {
        UIImageOrientation flag;
        Source source;
        bool swapped;
    };
    // Covers the seven flags other than Up; Up is checked separately because it returns the input
    // itself.
    const Case cases[] = {
        {UIImageOrientationDown, kTurned180, false},      {UIImageOrientationLeft, kQuarterLeft, true},
        {UIImageOrientationRight, kQuarterRight, true},    {UIImageOrientationUpMirrored, kMirrorX, false},
        {UIImageOrientationDownMirrored, kMirrorY, false}, {UIImageOrientationLeftMirrored, kTranspose, true},
        {UIImageOrientationRightMirrored, kTransverse, true},
    };
    for (const Case& c : cases) {
        UIImagePtr input = fixture(c.flag);
        UIImagePtr out = fixOrientation(input);
        ASSERT_TRUE(out) << "flag " << c.flag;
        EXPECT_NE(out, input);
        EXPECT_EQ(out->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(out->scale(), 1.0);
        // The whole pixel grid must match the expected layout, including the translucent pixel in
        // its new place.
        EXPECT_EQ(pixelsOf(out->CGImage()), expected(c.source, c.swapped)) << "flag " << c.flag;
        // The receiver is left as it was.
        EXPECT_EQ(input->imageOrientation(), c.flag);
        // The input's bitmap still has the stored layout after the call.
        EXPECT_EQ(pixelsOf(input->CGImage()), expected(kSame, false));
    }
    // Flag 3: the top row is the stored left column read bottom to top; flag 2: the right column
    // read top to bottom.
    auto right = pixelsOf(fixOrientation(fixture(UIImageOrientationRight))->CGImage());
    // After a quarter turn the output is 2 wide, so its top row holds exactly two pixels.
    EXPECT_EQ(right[0], (std::vector<uint32_t>{storedPixel(0, 1), storedPixel(0, 0)}));
    auto left = pixelsOf(fixOrientation(fixture(UIImageOrientationLeft))->CGImage());
    EXPECT_EQ(left[0], (std::vector<uint32_t>{storedPixel(3, 0), storedPixel(3, 1)}));
}

TEST(FixOrientation, OddSizesComeOutByteExactThroughThePixelMover)
{
    // Odd sides leave partial blocks and tiles at every edge; the largest is split across threads.
    // Every pixel differs from its neighbours, and some are translucent.
    auto stored = [](size_t c, size_t r) {
        // Every fifth pixel along this pattern has alpha 90. Each channel is reduced modulo the
        // alpha, so no channel exceeds its pixel's alpha.
        const uint32_t a = (c * 7 + r * 3) % 5 == 0 ? 90 : 255;
        return word((c * 5 + r) % a, (c + r * 11) % a, (c * r) % a, a);
    };
    // Where out[r][c] comes from, for a stored picture of w x h pixels.
    using Map = std::pair<size_t, size_t> (*)(size_t r, size_t c, size_t w, size_t h);
    struct Case {
        UIImageOrientation flag;
        Map from; // (column, row) in the stored picture
        bool swapped;
    };
    const Case cases[] = {
        {UIImageOrientationUpMirrored, [](size_t r, size_t c, size_t w, size_t) { return std::pair{w - 1 - c, r}; }, false},
        {UIImageOrientationDown, [](size_t r, size_t c, size_t w, size_t h) { return std::pair{w - 1 - c, h - 1 - r}; }, false},
        {UIImageOrientationDownMirrored, [](size_t r, size_t c, size_t, size_t h) { return std::pair{c, h - 1 - r}; }, false},
        {UIImageOrientationLeftMirrored, [](size_t r, size_t c, size_t, size_t) { return std::pair{r, c}; }, true},
        {UIImageOrientationRight, [](size_t r, size_t c, size_t, size_t h) { return std::pair{r, h - 1 - c}; }, true},
        {UIImageOrientationRightMirrored,
         [](size_t r, size_t c, size_t w, size_t h) { return std::pair{w - 1 - r, h - 1 - c}; }, true},
        {UIImageOrientationLeft, [](size_t r, size_t c, size_t w, size_t) { return std::pair{w - 1 - r, c}; }, true},
    };
    // 5 x 3 is smaller than any block, 131 x 67 is medium, and 1031 x 1029 is the largest size,
    // the one the existing comment says is split across threads.
    for (auto [w, h] : {std::pair<size_t, size_t>{5, 3}, {131, 67}, {1031, 1029}}) {
        // One stored bitmap is shared by all seven flags and compared against directly.
        const CGImageRef bits = bitmap(w, h, stored);
        for (const Case& k : cases) {
            // The tally is per thread, so the count taken before the call isolates this call's
            // moves.
            const size_t movesBefore = CGImageDrawTallyOfThisThread().moved;
            UIImagePtr out = fixOrientation(UIImage::imageWithCGImage(bits, 1, k.flag));
            ASSERT_TRUE(out) << w << "x" << h << " flag " << k.flag;
            // Each fix must move the pixels in exactly one pass.
            EXPECT_EQ(CGImageDrawTallyOfThisThread().moved, movesBefore + 1) << "flag " << k.flag;
            const CGImageRef& got = out->CGImage();
            ASSERT_EQ(got->width(), k.swapped ? h : w);
            ASSERT_EQ(got->height(), k.swapped ? w : h);
            // The test counts mismatches instead of asserting per pixel, which keeps a failure of
            // a million-pixel picture to a single message.
            size_t wrong = 0;
            for (size_t r = 0; r < got->height(); ++r) {
                // Rows are read as raw 32-bit words, so the comparison is byte exact with no
                // conversion in between.
                const uint32_t* row = reinterpret_cast<const uint32_t*>(got->row(r));
                for (size_t c = 0; c < got->width(); ++c) {
                    auto [sc, sr] = k.from(r, c, w, h);
                    wrong += row[c] != reinterpret_cast<const uint32_t*>(bits->row(sr))[sc];
                }
            }
            EXPECT_EQ(wrong, 0u) << w << "x" << h << " flag " << k.flag;
        }
    }
}

TEST(FixOrientation, UprightPictureIsReturnedItselfAndOthersComeOutInPixels)
{
    UIImagePtr up = fixture();
    // Up returns the same object rather than a copy.
    EXPECT_EQ(fixOrientation(up), up);
    EXPECT_FALSE(fixOrientation(nullptr));
    // A picture with no bitmap gives nothing even when its flag needs turning.
    EXPECT_FALSE(fixOrientation(std::make_shared<UIImage>(nullptr, 1.0, UIImageOrientationDown)));

    // 200 x 100 stored pixels at scale 2 (100 x 50 points), left half red, right half blue, turned
    // 180 degrees: 100 x 50 pixels at scale 1, blue on the left.
    const uint32_t red = word(255, 0, 0), blue = word(0, 0, 255);
    UIImagePtr big = picture(200, 100, [&](size_t c, size_t) { return c < 100 ? red : blue; }, 2.0, UIImageOrientationDown);
    UIImagePtr out = fixOrientation(big);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->scale(), 1.0);
    EXPECT_EQ(out->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(CGImageGetWidth(out->CGImage()), 100u);
    EXPECT_EQ(CGImageGetHeight(out->CGImage()), 50u);
    // After the 180-degree turn, column 10 of the 100-pixel-wide result comes from the stored
    // right half, which is blue.
    EXPECT_EQ(pixelAt(out, 10, 25), blue);
    EXPECT_EQ(pixelAt(out, 90, 25), red);
}

TEST(ImageAtRect, CutsStoredPixelsAtScaleOne)
{
    UIImagePtr image = fixture(UIImageOrientationLeft, 2.0); // flag and scale are not consulted
    // The rectangle (1, 0, 2, 2) takes stored columns 1 and 2 of rows 0 and 1, read in stored
    // order regardless of the Left flag.
    UIImagePtr cut = imageAtRect(image, CGRectMake(1, 0, 2, 2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->scale(), 1.0);
    EXPECT_EQ(cut->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(pixelsOf(cut->CGImage()),
              (Pixels{{storedPixel(1, 0), storedPixel(2, 0)}, {storedPixel(1, 1), storedPixel(2, 1)}}));
    // Clipped to the bitmap, and nothing when it misses.
    EXPECT_EQ(CGImageGetWidth(imageAtRect(image, CGRectMake(3, -5, 10, 10))->CGImage()), 1u);
    EXPECT_FALSE(imageAtRect(image, CGRectMake(10, 10, 2, 2)));
    EXPECT_FALSE(imageAtRect(nullptr, CGRectMake(0, 0, 1, 1)));
}

TEST(TurnAndMirror, GiveTheExpectedLayouts)
{
    struct Case {
        const char* name;
        std::function<UIImagePtr(const UIImagePtr&)> operation;
        Source source;
        bool swapped;
    };
    // A positive angle gives the clockwise layout, and pi / 2 radians must match 90 degrees.
    const Case cases[] = {
        {"90", [](auto& i) { return imageRotatedByDegrees(i, 90); }, kQuarterRight, true},
        {"-90", [](auto& i) { return imageRotatedByDegrees(i, -90); }, kQuarterLeft, true},
        {"180", [](auto& i) { return imageRotatedByDegrees(i, 180); }, kTurned180, false},
        {"0", [](auto& i) { return imageRotatedByDegrees(i, 0); }, kSame, false},
        {"pi/2", [](auto& i) { return imageRotatedByRadians(i, std::numbers::pi / 2); }, kQuarterRight, true},
        {"flipH", [](auto& i) { return flipImageHorizontally(i); }, kMirrorX, false},
        {"flipV", [](auto& i) { return flipImageVertically(i); }, kMirrorY, false},
    };
    for (const Case& c : cases) {
        UIImagePtr input = fixture();
        UIImagePtr out = c.operation(input);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->imageOrientation(), UIImageOrientationUp) << c.name;
        EXPECT_EQ(pixelsOf(out->CGImage()), expected(c.source, c.swapped)) << c.name;
        EXPECT_EQ(pixelsOf(input->CGImage()), expected(kSame, false)) << c.name;
        // The receiver's scale is kept: at scale 2 the same pixels come out.
        UIImagePtr atTwo = c.operation(fixture(UIImageOrientationUp, 2.0));
        ASSERT_TRUE(atTwo) << c.name;
        EXPECT_EQ(atTwo->scale(), 2.0) << c.name;
        EXPECT_EQ(pixelsOf(atTwo->CGImage()), expected(c.source, c.swapped)) << c.name;
    }
}

TEST(TurnAndMirror, ComposeBackToTheStart)
{
    const Pixels start = expected(kSame, false);
    UIImagePtr image = fixture();
    for (int i = 0; i < 4; ++i)
        image = imageRotatedByDegrees(image, 90);
    EXPECT_EQ(pixelsOf(image->CGImage()), start);
    EXPECT_EQ(pixelsOf(flipImageHorizontally(flipImageHorizontally(fixture()))->CGImage()), start);
    EXPECT_EQ(pixelsOf(flipImageVertically(flipImageVertically(fixture()))->CGImage()), start);
}

TEST(TurnAndMirror, FortyFiveDegreesGrowsTheCanvasWithClearCorners)
{
    const uint32_t green = word(0, 255, 0);
    // Turning 300 x 200 by 45 degrees gives a square of side (300 + 200) * cos 45, about 353.55.
    UIImagePtr out = imageRotatedByDegrees(solid(300, 200, green), 45);
    ASSERT_TRUE(out);
    EXPECT_NEAR(out->size().width, 353.55, 0.5);
    EXPECT_NEAR(out->size().height, 353.55, 0.5);
    size_t n = CGImageGetWidth(out->CGImage());
    for (auto [c, r] : {std::pair<size_t, size_t>{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}})
        EXPECT_EQ(pixelAt(out, c, r) >> 24, 0u) << c << "," << r;
    EXPECT_EQ(pixelAt(out, n / 2, n / 2), green);
}

TEST(TurnAndMirror, ZeroSizedPictureGivesNothing)
{
    UIImagePtr empty = std::make_shared<UIImage>(nullptr, 1.0, UIImageOrientationUp);
    EXPECT_FALSE(imageRotatedByDegrees(empty, 90));
    EXPECT_FALSE(flipImageHorizontally(empty));
    EXPECT_FALSE(flipImageVertically(empty));
    EXPECT_FALSE(imageRotatedByRadians(nullptr, 1));
}

TEST(Scaling, DrawsIntoTheComputedRectangle)
{
    // 200 x 100 in four 50-point bands.
    const uint32_t bands[] = {word(255, 0, 0), word(0, 255, 0), word(0, 0, 255), word(255, 255, 0)};
    // Each 50-column band has its own colour, so a sample's colour shows which part of the source
    // was drawn there.
    UIImagePtr image = picture(200, 100, [&](size_t c, size_t) { return bands[c / 50]; });
    // All bytes zero, which the fit case expects where nothing is drawn.
    const uint32_t clear = 0;

    struct Sample {
        size_t column, row;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        UIImagePtr out;
        CGSize size;
        std::vector<Sample> samples;
    };
    // Fit: scale 0.5 gives 100 x 50, centred vertically at y 25. Cover: scale 1 keeps 200 x 100,
    // centred horizontally, so only bands 1 and 2 remain. Stretch: each band becomes 10 columns
    // wide.
    const Case cases[] = {
        // Fit: drawn at (0, 25, 100, 50), transparent bands above and below.
        {"fit", imageByScalingProportionallyToSize(image, {100, 100}), {100, 100},
         {{5, 10, clear}, {5, 50, bands[0]}, {37, 50, bands[1]}, {62, 50, bands[2]}, {95, 50, bands[3]}, {95, 90, clear}}},
        // Cover: drawn at (-50, 0, 200, 100), 50 points cut off each side.
        {"cover", imageByScalingProportionallyToMinimumSize(image, {100, 100}), {100, 100},
         {{5, 5, bands[1]}, {45, 95, bands[1]}, {55, 5, bands[2]}, {95, 95, bands[2]}}},
        // Its own size: drawn at (0, 0) at full size.
        {"same", imageByScalingProportionallyToSize(image, {200, 100}), {200, 100},
         {{0, 0, bands[0]}, {199, 99, bands[3]}, {120, 50, bands[2]}}},
        // Stretched, proportions not kept.
        {"stretch", imageByScalingToSize(image, {40, 100}), {40, 100},
         {{2, 0, bands[0]}, {15, 99, bands[1]}, {25, 50, bands[2]}, {38, 50, bands[3]}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.out) << c.name;
        EXPECT_EQ(c.out->scale(), 1.0);
        EXPECT_EQ(c.out->size(), c.size) << c.name;
        for (const Sample& s : c.samples)
            EXPECT_EQ(pixelAt(c.out, s.column, s.row), s.colour) << c.name << " at " << s.column << "," << s.row;
    }
}

TEST(Scaling, ZeroTargetGivesNothingAndALogLine)
{
    UIImagePtr image = solid(20, 10, word(1, 2, 3));
    const std::function<UIImagePtr(CGSize)> methods[] = {
        [&](CGSize s) { return imageByScalingProportionallyToMinimumSize(image, s); },
        [&](CGSize s) { return imageByScalingProportionallyToSize(image, s); },
        [&](CGSize s) { return imageByScalingToSize(image, s); },
    };
    for (const auto& method : methods) {
        // A zero width and a zero height are each tried on all three methods.
        for (CGSize target : {CGSizeMake(0, 10), CGSizeMake(10, 0)}) {
            // Standard error is captured around each call so the test can look for the log line.
            testing::internal::CaptureStderr();
            EXPECT_FALSE(method(target));
            EXPECT_NE(testing::internal::GetCapturedStderr().find("could not scale image"), std::string::npos);
        }
    }
}

TEST(AngleConversion, HalfTurnIsPi)
{
    // Exact equality is expected, so both conversions must give exactly pi for a half turn.
    EXPECT_EQ(DegreesToRadians(180), std::numbers::pi);
    EXPECT_EQ(RadiansToDegrees(std::numbers::pi), 180.0);
    EXPECT_EQ(DegreesToRadians(-90), -std::numbers::pi / 2);
}
