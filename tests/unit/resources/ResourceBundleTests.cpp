/*
 * Checks the editor's resource bundle. The library must find it from its own code, and its string
 * table must hold exactly the editor's keys with usable text. Every icon must load at scales 3 and
 * 2 with one size in points and a clear background, and the colour dots must match the text tool's
 * colours. The forty lookup images must be opaque 512 by 512 bitmaps that differ from one another.
 * SetUp opens the bundle at QP_RESOURCE_BUNDLE_DIR, and TearDown puts the main screen back to 390
 * by 844 at scale 3 after the icon test has switched scales.
 */
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"

#include "foundation/NSBundle.h"
#include "foundation/NSStringsFile.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Used both as the table name for lookups and to build the path en.lproj/<table>.strings when the
// file is read whole.
const char* const kTable = "QPPhotoEditorSDKLocalizable";

// Every key the editor looks up in its string table.
const std::set<std::string> kStringKeys = {
    "qp_photo_editor_main_title",
    "qp_photo_editor_main_reset_menu",
    "qp_text_dialog_cancel",
    "qp_text_dialog_title",
    "qp_text_dialog_ok",
    "qp_text_dialog_hint",
    "qp_photo_editor_main_bottom_bar_filter",
    "qp_photo_editor_main_bottom_bar_frame",
    "qp_photo_editor_main_bottom_bar_round",
    "qp_photo_editor_main_bottom_bar_exposure",
    "qp_photo_editor_main_bottom_bar_contrast",
    "qp_photo_editor_main_bottom_bar_vignette",
    "qp_photo_editor_main_bottom_bar_orientation",
    "qp_photo_editor_main_bottom_bar_saturation",
    "qp_photo_editor_main_bottom_bar_sharpness",
    "qp_photo_editor_main_bottom_bar_warmth",
    "qp_photo_editor_main_bottom_bar_pixelate",
    "qp_photo_editor_main_bottom_bar_draw",
    "qp_photo_editor_main_bottom_bar_sticker",
    "qp_photo_editor_main_bottom_bar_text",
    "qp_crop_cancel",
    "qp_crop_original",
    "qp_crop_square",
    "qp_crop_done",
};

// The text tool's colours, button 1 first.
const uint32_t kTextColors[15] = {
    0xFFFFFF, 0x000000, 0x0D00FF, 0x037FFF, 0x02FFFF, 0xA6A6A6, 0x04AA02, 0x80FF01,
    0xFFFF3A, 0xFF800A, 0xFF00FF, 0x8000FF, 0x7494CD, 0xFF0000, 0xFF0080,
};

// Twenty fixed names, then qp_orientation_1 to 4 and qp_color_dot_0 to 15, forty names in all. The
// dots run from 0 here, while the colour test checks only 1 to 15.
std::vector<std::string> iconNames()
{
    std::vector<std::string> names = {
        "qp_icon_filter", "qp_icon_frame", "qp_icon_round", "qp_icon_exposure",
        "qp_icon_contrast", "qp_icon_vignette", "qp_icon_crop", "qp_icon_circle",
        "qp_icon_orientation", "qp_icon_saturation", "qp_icon_sharpness", "qp_icon_warmth",
        "qp_icon_pixelate", "qp_icon_draw", "qp_icon_sticker", "qp_icon_text",
        "qp_icon_apply", "qp_icon_cancel", "qp_sticker_close", "qp_sticker_rotate",
    };
    for (int n = 1; n <= 4; ++n)
        names.push_back("qp_orientation_" + std::to_string(n));
    for (int n = 0; n <= 15; ++n)
        names.push_back("qp_color_dot_" + std::to_string(n));
    return names;
}

class ResourceBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        bundle = NSBundle::bundleWithPath(QP_RESOURCE_BUNDLE_DIR);
        // An assertion in SetUp ends the test before any test body can use a null bundle.
        ASSERT_TRUE(bundle) << QP_RESOURCE_BUNDLE_DIR;
    }
    void TearDown() override { UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3); }

    NSBundlePtr bundle;
};

TEST_F(ResourceBundle, IsFoundFromTheLibrarysOwnLocation)
{
    // As the editor finds it: the bundle of the library's code, then the resource inside it.
    NSBundlePtr library = NSBundle::bundleForAddress(reinterpret_cast<const void*>(&DegreesToRadians));
    ASSERT_TRUE(library);
    NSURLPtr url = library->URLForResource("QPPhotoEditorSDKResourceBundle", "bundle");
    ASSERT_TRUE(url);
    // The bundle reached through the library's location must be the same one SetUp opened by path.
    EXPECT_EQ(NSBundle::bundleWithURL(url), bundle);
}

TEST_F(ResourceBundle, StringTableHoldsExactlyTheEditorsKeysEachWithText)
{
    for (const std::string& key : kStringKeys) {
        SCOPED_TRACE(key);
        // A missing key would come back as the key itself.
        const std::string text = bundle->localizedStringForKey(key, "", kTable);
        EXPECT_NE(text, key);
        EXPECT_FALSE(text.empty());
        // The text must stay on one line, with no newline or tab in it.
        EXPECT_EQ(text.find_first_of("\n\t"), std::string::npos);
    }

    // Read whole: a syntax fault would drop every key after it, and a misspelt key would sit
    // unused while the real one is missing.
    auto table = NSStringsFile::tableWithContentsOfFile(bundle->pathForResource("en.lproj/" + std::string(kTable), "strings"));
    ASSERT_TRUE(table);
    std::set<std::string> keys;
    for (const auto& [key, value] : *table)
        keys.insert(key);
    // Equality fails on a key the editor uses but the file lacks, and also on a key the file has
    // but the editor never asks for.
    EXPECT_EQ(keys, kStringKeys);
}

TEST_F(ResourceBundle, EveryIconLoadsAtBothScalesWithTheSameSizeInPoints)
{
    for (const std::string& name : iconNames()) {
        SCOPED_TRACE(name);
        CGSize sizes[2];
        for (int i = 0; i < 2; ++i) {
            // Scale 3 first, then 2; the loaded image is expected to carry the screen's current
            // scale.
            const CGFloat scale = i == 0 ? 3 : 2;
            UIScreen::setMainScreenSize(CGSizeMake(390, 844), scale);
            UIImagePtr image = UIImage::imageNamed(name, bundle, nullptr);
            ASSERT_TRUE(image) << "at scale " << scale;
            EXPECT_EQ(image->scale(), scale);
            sizes[i] = image->size();
            EXPECT_EQ(sizes[i].width, sizes[i].height);
            // Sizes are in points, so each icon must be square and between 24 and 44 points at
            // both scales.
            EXPECT_GE(sizes[i].width, 24);
            EXPECT_LE(sizes[i].width, 44);

            // Drawn on a clear ground: the corners show through, the middle holds the drawing.
            const CGImageRef& bitmap = image->CGImage();
            // w and h are the bitmap's pixel dimensions, not the point size checked above.
            const size_t w = bitmap->width(), h = bitmap->height();
            EXPECT_EQ(bitmap->pixelAt(0, 0).a, 0);
            EXPECT_EQ(bitmap->pixelAt(w - 1, h - 1).a, 0);
            size_t drawn = 0;
            for (size_t y = 0; y < h; ++y)
                for (size_t x = 0; x < w; ++x)
                    drawn += bitmap->pixelAt(x, y).a > 0;
            // At least a twentieth of the pixels must be drawn; for a 90 by 90 bitmap that means
            // more than 405 of 8100.
            EXPECT_GT(drawn, w * h / 20) << "nearly empty";
            EXPECT_LT(drawn, w * h) << "no clear ground";
        }
        // The point widths from both scales must agree, so the two variants describe one size.
        EXPECT_EQ(sizes[0].width, sizes[1].width);
    }
}

TEST_F(ResourceBundle, ColourDotsShowTheTextColoursInButtonOrder)
{
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        UIImagePtr dot = UIImage::imageNamed("qp_color_dot_" + std::to_string(n), bundle, nullptr);
        ASSERT_TRUE(dot);
        const CGImageRef& bitmap = dot->CGImage();
        const CGImage::RGBA centre = bitmap->pixelAt(bitmap->width() / 2, bitmap->height() / 2);
        EXPECT_EQ(centre.a, 255);
        // Packs the centre pixel into 0xRRGGBB to compare it with the table; r 0x12, g 0x34 and b
        // 0x56 give 0x123456.
        EXPECT_EQ(uint32_t(centre.r) << 16 | uint32_t(centre.g) << 8 | centre.b, kTextColors[n - 1]);
    }
}

TEST_F(ResourceBundle, FortyLookupImagesAreOpaqueGridsOfDistinctLooks)
{
    // Sampled every 61st pixel (a stride that walks across the tiles): enough to tell two looks apart.
    std::vector<std::vector<int>> samples;
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        UIImagePtr lookup = UIImage::imageNamed("qp_lut_" + std::to_string(n), bundle, nullptr);
        ASSERT_TRUE(lookup);
        // Lookups must load at scale 1 and be exactly 512 by 512 pixels.
        EXPECT_EQ(lookup->scale(), 1);
        const CGImageRef& bitmap = lookup->CGImage();
        ASSERT_EQ(bitmap->width(), 512u);
        ASSERT_EQ(bitmap->height(), 512u);
        std::vector<int> values;
        bool opaque = true;
        // 512 times 512 is 262144 pixels. Stepping by 61 reads 4298 of them, pixel i at column i %
        // 512 and row i / 512, giving 12894 channel values per image.
        for (size_t i = 0; i < 512 * 512; i += 61) {
            const CGImage::RGBA p = bitmap->pixelAt(i % 512, i / 512);
            opaque = opaque && p.a == 255;
            values.insert(values.end(), {p.r, p.g, p.b});
        }
        EXPECT_TRUE(opaque);
        samples.push_back(std::move(values));
    }
    for (size_t a = 0; a < samples.size(); ++a)
        for (size_t b = a + 1; b < samples.size(); ++b) {
            long sum = 0;
            for (size_t k = 0; k < samples[a].size(); ++k)
                sum += std::abs(samples[a][k] - samples[b][k]);
            // Compares each of the 780 pairs among the forty images by the mean absolute
            // difference per channel value; any two looks must differ by more than 4 on the 0 to
            // 255 scale.
            EXPECT_GT(double(sum) / double(samples[a].size()), 4.0) << "looks " << a + 1 << " and " << b + 1 << " are alike";
        }
}

} // namespace
