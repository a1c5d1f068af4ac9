// Colour lookup images: which sizes make a cube, where each pixel lands in the cube, the
// thumbnail square, and a filtered picture against a trilinear lookup written here.

#include "FilterTestSupport.h"
#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorLUTFilters.h"
#include "QPPhotoEditorSDKClasses.h"

#include "coreimage/CIFilter.h"
#include "uikit/UIGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <string>

using namespace filtertest;

namespace {

// Every pixel of a lookup image of up to 4096 x 4096 pixels told apart by its colour: red and
// green the low bytes of x and y, blue their high nibbles.
Pixel codedPixel(size_t x, size_t y) { return {uint8_t(x & 0xFF), uint8_t(y & 0xFF), uint8_t((x >> 8) << 4 | (y >> 8))}; }

// The filter's cube entries (four floats each); empty when it holds no data.
std::vector<float> cubeOf(const CIFilterPtr& filter)
{
    const CIFilterValue value = filter->valueForKey("inputCubeData");
    const NSDataPtr* data = value.data();
    if (!data || !*data)
        return {};
    std::vector<float> cube((*data)->length() / sizeof(float));
    std::memcpy(cube.data(), (*data)->bytes(), cube.size() * sizeof(float));
    return cube;
}

} // namespace

TEST(LookupImage, OnlyAGridOfDimensionTilesMakesACube)
{
    struct Case {
        size_t width, height;
        bool accepted;
    };
    const Case cases[] = {
        {512, 512, true},   {4096, 64, true},  {64, 4096, true},  {128, 2048, true},
        {1024, 1024, false}, // 256 tiles
        {500, 512, false},   // not whole tiles
        {512, 576, false},   // 72 tiles
        {0, 0, false},       // no image at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        UIImagePtr lookup = c.width ? pictureOf(c.width, c.height, codedPixel) : nullptr;
        testing::internal::CaptureStderr();
        CIFilterPtr filter = QPPhotoEditorLUTFilters::filterWithLUT(lookup, 64);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bool(filter), c.accepted);
        EXPECT_EQ(log.find("Invalid colorLUT") != std::string::npos, !c.accepted) << log;
        if (filter) {
            EXPECT_EQ(filter->name(), "CIColorCube");
            EXPECT_EQ(*filter->valueForKey("inputCubeDimension").number(), 64);
        }
    }
    // A dimension that no cube has is refused the same way, never divided by.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(QPPhotoEditorLUTFilters::filterWithLUT(pictureOf(8, 8, codedPixel), 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid colorLUT"), std::string::npos);
}

TEST(LookupImage, TilesAreBlueRowsAreGreenColumnsAreRed)
{
    // Every entry of the cube, for each grid shape: entry (t * 64 + y) * 64 + x is pixel (x, y)
    // of tile t, tiles counted row by row from the top left.
    for (auto [width, height] : {std::pair{512, 512}, std::pair{4096, 64}, std::pair{64, 4096}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        CIFilterPtr filter = QPPhotoEditorLUTFilters::filterWithLUT(pictureOf(width, height, codedPixel), 64);
        ASSERT_TRUE(filter);
        const std::vector<float> cube = cubeOf(filter);
        const size_t entries = cube.size() / 4;
        ASSERT_EQ(entries, 262144u);
        const size_t columns = size_t(width) / 64;
        size_t wrong = 0;
        for (size_t e = 0; e < entries; ++e) {
            const size_t x = e % 64, y = e / 64 % 64, t = e / 4096;
            const Pixel p = codedPixel(t % columns * 64 + x, t / columns * 64 + y);
            const float* entry = cube.data() + 4 * e;
            wrong += entry[0] != float(p.r) / 255.0f || entry[1] != float(p.g) / 255.0f || entry[2] != float(p.b) / 255.0f ||
                     entry[3] != 1.0f;
        }
        EXPECT_EQ(wrong, 0u);
    }

    // The two worked examples, with a translucent pixel: entries hold premultiplied components.
    const CGImageRef lookup = bitmapOf(512, 512, [](size_t x, size_t y) -> Pixel {
        if (x == 70 && y == 5)
            return {10, 20, 30};
        if (x == 10 && y == 130)
            return {200, 100, 50, 51};
        return {0, 0, 0};
    });
    CIFilterPtr filter = QPPhotoEditorLUTFilters::filterWithLUT(UIImage::imageWithCGImage(lookup), 64);
    ASSERT_TRUE(filter);
    const std::vector<float> cube = cubeOf(filter);
    ASSERT_EQ(cube.size(), 4u * 262144u);
    EXPECT_EQ(cube[4 * 4422 + 0], 10.0f / 255.0f); // tile 1, x 6, y 5
    EXPECT_EQ(cube[4 * 4422 + 2], 30.0f / 255.0f);
    const uint32_t stored = storedWord(lookup, 10, 130); // tile 16, x 10, y 2
    EXPECT_EQ(cube[4 * 65674 + 0], float((stored >> 16) & 0xFF) / 255.0f);
    EXPECT_EQ(cube[4 * 65674 + 1], float((stored >> 8) & 0xFF) / 255.0f);
    EXPECT_EQ(cube[4 * 65674 + 3], 51.0f / 255.0f);
    EXPECT_LT(cube[4 * 65674 + 0], 200.0f / 255.0f * 0.25f);
}

TEST(LookupImage, RGBABitmapHoldsThePixelsInPlaceRedFirst)
{
    const CGImageRef image = bitmapOf(3, 2, [](size_t x, size_t y) -> Pixel {
        return {uint8_t(10 + x), uint8_t(20 + y), uint8_t(30 + x + y), uint8_t(x == 2 ? 128 : 255)};
    });
    const auto bitmap = QPPhotoEditorLUTFilters::createRGBABitmapFromImage(image);
    ASSERT_TRUE(bitmap);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 3; ++x) {
            const uint32_t w = storedWord(image, x, y);
            const uint8_t* p = bitmap.get() + (y * 3 + x) * 4;
            EXPECT_EQ(p[0], (w >> 16) & 0xFF);
            EXPECT_EQ(p[1], (w >> 8) & 0xFF);
            EXPECT_EQ(p[2], w & 0xFF);
            EXPECT_EQ(p[3], w >> 24);
        }
    EXPECT_FALSE(QPPhotoEditorLUTFilters::createRGBABitmapFromImage(nullptr));
}

TEST(FilterThumbnail, IsTheCentredSquareAt64By64)
{
    // Inside the expected square the picture is green, outside it red: a square one pixel off
    // would bring red into the thumbnail's edge.
    struct Case {
        size_t width, height;
        CGRect square;
    };
    const Case cases[] = {
        {1000, 600, CGRectMake(200, 0, 600, 600)},
        {600, 1000, CGRectMake(0, 200, 600, 600)},
        {601, 1000, CGRectMake(0, 199, 601, 601)},
        {30, 20, CGRectMake(5, 0, 20, 20)}, // smaller than a thumbnail: enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        UIImagePtr picture = pictureOf(c.width, c.height, [&](size_t x, size_t y) -> Pixel {
            return CGRectContainsPoint(c.square, CGPointMake(x + 0.5, y + 0.5)) ? Pixel{0, 255, 0} : Pixel{255, 0, 0};
        });
        UIImagePtr thumbnail = QPPhotoEditorFilterUtils::centerCropImage(picture);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->scale(), 1);
        ASSERT_EQ(thumbnail->CGImage()->width(), 64u);
        ASSERT_EQ(thumbnail->CGImage()->height(), 64u);
        int reddest = 0;
        for (size_t y = 0; y < 64; ++y)
            for (size_t x = 0; x < 64; ++x)
                reddest = std::max<int>(reddest, thumbnail->CGImage()->pixelAt(x, y).r);
        EXPECT_LE(reddest, 3);
    }
    EXPECT_FALSE(QPPhotoEditorFilterUtils::centerCropImage(nullptr));

    // downscaleImage keeps the proportions, the shorter side 64.
    UIImagePtr strip = QPPhotoEditorFilterUtils::downscaleImage(pictureOf(300, 100, codedPixel));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->size().width, 192);
    EXPECT_EQ(strip->size().height, 64);
}

TEST(FilterRender, EveryPixelIsATrilinearLookupOfTheLookupImage)
{
    // Lookup image 7 of the editor's bundle, read here on its own.
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    ASSERT_TRUE(bundle);
    UIImagePtr lookup = UIImage::imageNamed("qp_lut_7", bundle, nullptr);
    ASSERT_TRUE(lookup);
    const CGImageRef& table = lookup->CGImage();
    auto entry = [&](int r, int g, int b, int k) {
        const CGImage::RGBA p = table->pixelAt(size_t(b % 8 * 64 + r), size_t(b / 8 * 64 + g));
        return (k == 0 ? p.r : k == 1 ? p.g : p.b) / 255.0;
    };

    // Colours from all over the cube, none on a grid point by design.
    UIImagePtr picture = pictureOf(67, 53, [](size_t x, size_t y) -> Pixel {
        return {uint8_t(x * 255 / 66), uint8_t(y * 255 / 52), uint8_t((x * 37 + y * 11) % 256)};
    });
    UIImagePtr filtered = QPPhotoEditorFilterUtils::outputImageWithFilterName(7, picture);
    ASSERT_TRUE(filtered);
    ASSERT_NE(filtered, picture);
    EXPECT_EQ(filtered->scale(), 1);
    ASSERT_EQ(filtered->CGImage()->width(), 67u);
    ASSERT_EQ(filtered->CGImage()->height(), 53u);

    int worst = 0;
    for (size_t y = 0; y < 53; ++y)
        for (size_t x = 0; x < 67; ++x) {
            const CGImage::RGBA in = picture->CGImage()->pixelAt(x, y);
            const CGImage::RGBA out = filtered->CGImage()->pixelAt(x, y);
            int index[3];
            double fraction[3];
            const uint8_t components[3] = {in.r, in.g, in.b};
            for (int k = 0; k < 3; ++k) {
                const double p = components[k] / 255.0 * 63;
                index[k] = std::min(int(p), 62);
                fraction[k] = p - index[k];
            }
            const uint8_t got[3] = {out.r, out.g, out.b};
            for (int k = 0; k < 3; ++k) {
                double expected = 0;
                for (int corner = 0; corner < 8; ++corner) {
                    const int dr = corner & 1, dg = corner >> 1 & 1, db = corner >> 2 & 1;
                    const double weight = (dr ? fraction[0] : 1 - fraction[0]) * (dg ? fraction[1] : 1 - fraction[1]) *
                                          (db ? fraction[2] : 1 - fraction[2]);
                    expected += weight * entry(index[0] + dr, index[1] + dg, index[2] + db, k);
                }
                worst = std::max(worst, int(std::lround(std::fabs(expected * 255 - got[k]))));
            }
            EXPECT_EQ(out.a, 255);
        }
    EXPECT_LE(worst, 1);
}

TEST(FilterRender, AMissingLookupImageGivesTheInputItself)
{
    // Lookup 13 is missing from this program's bundle; 0 and 41 are no filters at all.
    UIImagePtr picture = pictureOf(8, 8, codedPixel);
    for (int32_t filter : {13, 0, 41, -1}) {
        SCOPED_TRACE(filter);
        testing::internal::CaptureStderr();
        EXPECT_EQ(QPPhotoEditorFilterUtils::outputImageWithFilterName(filter, picture), picture);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid colorLUT"), std::string::npos);
    }
    // No picture: nothing to filter, and no crash.
    EXPECT_FALSE(QPPhotoEditorFilterUtils::outputImageWithFilterName(7, nullptr));
}
