/*
 * Checks how UIImage::imageNamed finds pictures in a bundle made from a temporary folder: which
 * scale variant it takes for the screen's scale, that it caches per bundle and name, and that a
 * miss is silent and not remembered. Every fixture is a square grey PNG whose side differs from
 * file to file, so the decoded width tells which file was loaded.
 */
#include "ImageFixtures.h"
#include "TempFolder.h"

#include "foundation/NSBundle.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

namespace {

Bytes greyPng(uint32_t side)
{
    return pngBytes({.width = side, .height = side, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8, .row = Bytes(side, 128)});
}

class ImageNamed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sides 3, 2 and 1 match the suffixes, so for icon the width equals the scale of the
        // variant that was chosen.
        folder.write("icon@3x.png", greyPng(3));
        folder.write("icon@2x.png", greyPng(2));
        folder.write("icon.png", greyPng(1));
        folder.write("badge@2x.png", greyPng(2));
        folder.write("plain.png", greyPng(5));
        folder.write("photo.jpg", greyPng(7));
        bundle = NSBundle::bundleWithPath(folder.path());
        ASSERT_TRUE(bundle);
    }
    // Puts the main screen back to 390 x 844 at scale 3 after each test, since useScreenScale
    // changes the shared main screen.
    void TearDown() override { UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3); }

    static void useScreenScale(CGFloat scale) { UIScreen::setMainScreenSize(CGSizeMake(390, 844), scale); }

    TempFolder folder;
    NSBundlePtr bundle;
};

TEST_F(ImageNamed, PicksTheScreenScaleFirstThenLowerOnes)
{
    struct Case {
        CGFloat screenScale;
        const char* name;
        size_t pixels;
        CGFloat scale;
    };
    // plain has no suffixed file and comes back at scale 1 even on a 3x screen; photo.jpg is asked
    // for with its extension and is matched as named.
    const Case cases[] = {
        {3, "icon", 3, 3}, {2, "icon", 2, 2}, {1, "icon", 1, 1},
        {3, "badge", 2, 2}, {1, "badge", 2, 2}, // no 1x file: the 2x one, at its own scale
        {3, "plain", 5, 1}, {3, "photo.jpg", 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at screen scale " + std::to_string(c.screenScale));
        useScreenScale(c.screenScale);
        UIImagePtr image = UIImage::imageNamed(c.name, bundle, nullptr);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), c.pixels);
        EXPECT_EQ(image->scale(), c.scale);
    }
}

TEST_F(ImageNamed, CachesPerBundleAndName)
{
    useScreenScale(3);
    UIImagePtr first = UIImage::imageNamed("icon", bundle, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(UIImage::imageNamed("icon", bundle, nullptr), first);
    // Served from the cache even once the file is gone.
    std::filesystem::remove(folder.path() + "/icon@3x.png");
    // The lookup is answered without touching the folder, so the cached image must still be
    // returned.
    EXPECT_EQ(UIImage::imageNamed("icon", bundle, nullptr), first);

    // Another bundle with the same name is another image.
    TempFolder other;
    other.write("icon.png", greyPng(4));
    NSBundlePtr otherBundle = NSBundle::bundleWithPath(other.path());
    UIImagePtr fromOther = UIImage::imageNamed("icon", otherBundle, nullptr);
    ASSERT_TRUE(fromOther);
    EXPECT_NE(fromOther, first);
    EXPECT_EQ(fromOther->CGImage()->width(), 4u);
}

TEST_F(ImageNamed, MissingImageIsQuietAndNotRemembered)
{
    {
        LogCapture log;
        EXPECT_FALSE(UIImage::imageNamed("later", bundle, nullptr));
        EXPECT_FALSE(UIImage::imageNamed("", bundle, nullptr));
        // Neither the unknown name nor the empty one writes anything to standard error while the
        // capture is live.
        EXPECT_TRUE(log.lines().empty());
    }
    folder.write("later.png", greyPng(6));
    UIImagePtr image = UIImage::imageNamed("later", bundle, nullptr);
    // Found now, so the earlier miss was not stored as an absence.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 6u);
}

} // namespace
