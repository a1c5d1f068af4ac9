/*
 * Tests the photo editor's image helpers: downscaling to a preview size derived from the main
 * screen, copying a bitmap, squeezing a picture into a rectangle, and building a colour from a
 * packed integer. Each test builds a picture from the fixtures, runs one helper, and reads back
 * its pixel size, scale, orientation and sample pixels. The fixture sets the screen before every
 * test because the preview limits are derived from it.
 */
#include "QPPhotoEditorImageUtils.h"

#include "ImageFixtures.h"
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Fixes the main screen at 390 x 844 points at scale 3 before each test, so the preview limits are
// the same in every run.
class ImageUtils : public testing::Test {
protected:
    // 1170 x 2532 pixels: previews of at most 1053 (landscape width) and 1519 (portrait height).
    void SetUp() override { UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3); }
};

// Both helpers measure the backing bitmap, so they give pixels rather than points.
size_t widthOf(const UIImagePtr& image) { return CGImageGetWidth(image->CGImage()); }
size_t heightOf(const UIImagePtr& image) { return CGImageGetHeight(image->CGImage()); }

} // namespace

TEST_F(ImageUtils, PreviewSizeFollowsTheScreen)
{
    struct Case {
        size_t width, height;
        size_t previewWidth, previewHeight;
    };
    // Worked cases: 4032 x 3024 is landscape, so its width goes to 1053 and its height to 3024 *
    // 1053 / 4032 = 789.75, kept as 789. 3024 x 4032 is portrait, so its height goes to 1519 and
    // its width to 3024 * 1519 / 4032 = 1139.25, kept as 1139.
    const Case cases[] = {
        {1000, 800, 1000, 800},  // fits: copied
        {1054, 700, 1053, 699},  // landscape: limited by its width
        {1519, 1519, 1519, 1519}, // squares follow the portrait rule
        {1520, 1520, 1519, 1519},
        {1000, 5, 1000, 5},      // never limited by the height
        {4032, 3024, 1053, 789},
        {3024, 4032, 1139, 1519},
        {5000, 2, 1053, 1},      // a side that would round to nothing keeps one pixel
    };
    const uint32_t colour = word(12, 34, 56);
    for (const Case& c : cases) {
        UIImagePtr image = solid(c.width, c.height, colour);
        UIImagePtr preview = QPPhotoEditorImageUtils::downscaleHdImage(image);
        ASSERT_TRUE(preview) << c.width << "x" << c.height;
        // The preview must be a new object even when the size is unchanged, as in the 1000 x 800
        // case.
        EXPECT_NE(preview, image);
        EXPECT_EQ(widthOf(preview), c.previewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(heightOf(preview), c.previewHeight) << c.width << "x" << c.height;
        EXPECT_EQ(preview->scale(), 1.0);
        EXPECT_EQ(preview->imageOrientation(), UIImageOrientationUp);
        // The centre pixel shows that the solid colour survives resampling.
        EXPECT_EQ(pixelAt(preview, c.previewWidth / 2, c.previewHeight / 2), colour);
    }
    // Sizes are measured in pixels: 800 x 600 points at scale 2 are 1600 x 1200 pixels.
    UIImagePtr retina = UIImage::imageWithCGImage(solid(1600, 1200, colour)->CGImage(), 2.0, UIImageOrientationUp);
    // 1600 x 1200 pixels is landscape, so the width goes to 1053 and the height to 1200 * 1053 /
    // 1600 = 789.75, kept as 789.
    UIImagePtr preview = QPPhotoEditorImageUtils::downscaleHdImage(retina);
    ASSERT_TRUE(preview);
    EXPECT_EQ(widthOf(preview), 1053u);
    EXPECT_EQ(heightOf(preview), 789u);

    EXPECT_FALSE(QPPhotoEditorImageUtils::downscaleHdImage(nullptr));
    // A UIImage with no bitmap behaves like a null pointer and gives nothing.
    EXPECT_FALSE(QPPhotoEditorImageUtils::downscaleHdImage(std::make_shared<UIImage>(nullptr, 1.0, UIImageOrientationUp)));
}

TEST_F(ImageUtils, CopyIsANewPictureWithTheSamePixels)
{
    // Column 3 is translucent, with alpha 60, so the pixel comparison also checks that alpha comes
    // through the copy unchanged.
    UIImagePtr image = picture(7, 5, [](size_t c, size_t r) { return c == 3 ? word(20, 10, 5, 60) : word(c * 30, r * 50, 99); });
    UIImagePtr copy = QPPhotoEditorImageUtils::copyImage(image);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, image);
    EXPECT_EQ(pixelsOf(copy->CGImage()), pixelsOf(image->CGImage()));
    EXPECT_EQ(copy->scale(), 1.0);
    EXPECT_EQ(copy->imageOrientation(), UIImageOrientationUp);
    // The stored bitmap as it is: a flag and a scale are not carried over.
    UIImagePtr turned = UIImage::imageWithCGImage(image->CGImage(), 2.0, UIImageOrientationRight);
    UIImagePtr plain = QPPhotoEditorImageUtils::copyImage(turned);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1.0);
    EXPECT_EQ(plain->imageOrientation(), UIImageOrientationUp);
    EXPECT_EQ(pixelsOf(plain->CGImage()), pixelsOf(image->CGImage()));
    EXPECT_FALSE(QPPhotoEditorImageUtils::copyImage(nullptr));
}

TEST_F(ImageUtils, ScaleImageSqueezesIntoTheRectangle)
{
    const uint32_t red = word(255, 0, 0), blue = word(0, 0, 255);
    UIImagePtr image = picture(100, 50, [&](size_t c, size_t) { return c < 50 ? red : blue; });
    // 100 x 50 into 40 x 40: the width halves to 40 columns and the height stretches to 40 rows.
    UIImagePtr out = QPPhotoEditorImageUtils::scaleImage(image, CGRectMake(0, 0, 40, 40));
    ASSERT_TRUE(out);
    EXPECT_EQ(widthOf(out), 40u);
    EXPECT_EQ(heightOf(out), 40u);
    EXPECT_EQ(out->scale(), 1.0);
    // Squeezed, not cropped: both halves span the full height.
    for (size_t row : {0u, 20u, 39u}) {
        EXPECT_EQ(pixelAt(out, 2, row), red);
        EXPECT_EQ(pixelAt(out, 37, row), blue);
    }
}

TEST_F(ImageUtils, ColourFromRGBIgnoresTheHighBits)
{
    struct Case {
        int32_t value;
        double red, green, blue;
    };
    // Only the low 24 bits count, so 0xFFFFFFFF and 0x00FFFFFF both give white. Each channel byte
    // is divided by 255, so 0x80 gives 128 / 255.
    const Case cases[] = {
        {0x00FFFFFF, 1, 1, 1},
        {int32_t(0xFFFFFFFF), 1, 1, 1},
        {0x7F804020, 128 / 255.0, 64 / 255.0, 32 / 255.0},
        {0x00804020, 128 / 255.0, 64 / 255.0, 32 / 255.0},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UIColorPtr colour = QPPhotoEditorImageUtils::UIColorFromRGB(c.value);
        ASSERT_TRUE(colour);
        EXPECT_EQ(colour->red(), c.red) << std::hex << c.value;
        EXPECT_EQ(colour->green(), c.green) << std::hex << c.value;
        EXPECT_EQ(colour->blue(), c.blue) << std::hex << c.value;
        EXPECT_EQ(colour->alpha(), 1.0);
    }
}
