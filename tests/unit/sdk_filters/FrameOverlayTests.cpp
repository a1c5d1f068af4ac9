// Frame overlays: the kernel's replace-where-not-transparent rule and its stretching, the choice
// of the portrait or landscape frame, the result's size, and the frame bar.

#include "FilterTestSupport.h"
#include "QPPhotoEditorFrameFilters.h"
#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIButton.h"
#include "uikit/UIScrollView.h"

#include <gtest/gtest.h>

#include <string>

using namespace filtertest;

namespace {

// The photo under every frame: each pixel told apart by its colour.
Pixel photoPixel(size_t x, size_t y) { return {uint8_t(x * 5), uint8_t(y * 7), uint8_t(200 - x)}; }

// The frame laid over the photo with the filter, rendered as the frame tool renders it.
CGImageRef overlay(const CGImageRef& photo, const CGImageRef& frame)
{
    auto filter = CIFilter::create<QPPhotoEditorFrameFilters>();
    EXPECT_TRUE(filter);
    filter->setInputImage(CIImage::initWithImage(UIImage::imageWithCGImage(photo)));
    filter->setFrameImage(CIImage::initWithImage(UIImage::imageWithCGImage(frame)));
    CIImagePtr output = filter->outputImage();
    EXPECT_TRUE(output);
    if (!output)
        return nullptr;
    EXPECT_EQ(output->extent(), CGRectMake(0, 0, photo->width(), photo->height()));
    return QPPhotoEditorFrameUtils::getContext()->createCGImage(output, output->extent());
}

} // namespace

TEST(FrameOverlay, AnyAlphaAboveZeroReplacesThePhotoPixelWithoutBlending)
{
    // A frame of the photo's size maps pixel for pixel: columns 0-9 fully transparent, 10-19 of
    // the smallest alpha, 20-29 half transparent, 30-39 opaque.
    const CGImageRef photo = bitmapOf(40, 30, photoPixel);
    const CGImageRef frame = bitmapOf(40, 30, [](size_t x, size_t y) -> Pixel {
        const uint8_t alphas[] = {0, 1, 128, 255};
        return {uint8_t(250 - x), uint8_t(100 + y), 60, alphas[x / 10]};
    });
    CGImageRef result = overlay(photo, frame);
    ASSERT_TRUE(result);
    for (size_t y = 0; y < 30; ++y)
        for (size_t x = 0; x < 40; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            const uint32_t expected = x < 10 ? storedWord(photo, x, y) : storedWord(frame, x, y);
            ASSERT_EQ(storedWord(result, x, y), expected);
        }
}

TEST(FrameOverlay, ASmallerFrameIsStretchedOverThePhotoByTheTwoRatios)
{
    // A 20 x 20 frame over a 40 x 30 photo: ratios 2 across and 1.5 up. The frame's left half is
    // opaque red and its top four rows opaque blue; the rest is clear.
    const CGImageRef photo = bitmapOf(40, 30, photoPixel);
    const CGImageRef frame = bitmapOf(20, 20, [](size_t x, size_t y) -> Pixel {
        if (y < 4)
            return {0, 0, 255, 255};
        return x < 10 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 0, 0};
    });
    CGImageRef result = overlay(photo, frame);
    ASSERT_TRUE(result);
    // Across: frame column 9.5 (the last red centre) is output column 18.5, 10.5 (the first clear
    // one) is 20.5 after stretching by 2; between them the frame is partly transparent.
    // Down: the four blue rows cover 6 photo rows (ratio 1.5).
    // Rows and columns whose samples fall within the frame's outermost pixel centres only, so
    // that nothing depends on what lies beyond its edge.
    for (size_t y = 1; y <= 28; ++y) {
        SCOPED_TRACE(y);
        for (size_t x : {2, 10, 18}) {
            const uint32_t expected = y < 5 ? 0xFF0000FFu : y > 6 ? 0xFFFF0000u : storedWord(result, x, y);
            EXPECT_EQ(storedWord(result, x, y), expected) << x;
        }
        for (size_t x : {21, 30, 38}) {
            if (y > 6) {
                EXPECT_EQ(storedWord(result, x, y), storedWord(photo, x, y)) << x;
            }
        }
        if (y > 6) { // the seam: the frame's own partly transparent red, never the photo
            EXPECT_EQ(storedWord(result, 19, y) & 0x0000FFFFu, 0u);
            EXPECT_GT(storedWord(result, 19, y) >> 24, 0u);
            EXPECT_LT(storedWord(result, 20, y) >> 24, 255u);
        }
    }
}

TEST(FrameOverlay, ThePortraitFrameUnlessThePhotoIsWiderThanTall)
{
    // Frame 4 (the instant print) has a much deeper bottom band in its landscape picture than its
    // portrait one gives a photo that is nearly square: 200 rows up from the bottom shows the
    // print's paper in the landscape frame and the photo in the portrait one.
    struct Case {
        size_t width, height;
        bool landscape;
    };
    for (const Case& c : {Case{1000, 999, true}, Case{1000, 1000, false}, Case{999, 1000, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const UIImagePtr photo = pictureOf(c.width, c.height, [](size_t, size_t) { return Pixel{0, 0, 255}; });
        const UIImagePtr framed = QPPhotoEditorFrameUtils::outputImageWithFrameId(4, photo);
        ASSERT_TRUE(framed);
        const CGImage::RGBA probe = framed->CGImage()->pixelAt(c.width / 2, c.height - 200);
        EXPECT_EQ(probe.b == 255 && probe.r == 0, !c.landscape) << int(probe.r) << " " << int(probe.b);
        // The middle always shows the photo.
        EXPECT_EQ(storedWord(framed->CGImage(), c.width / 2, c.height / 2), 0xFF0000FFu);
    }
}

TEST(FrameOverlay, TheResultHasTheInputsPixelSizeAtScaleOne)
{
    // Smaller than the frame pictures (redrawn to the photo's size), larger (stretched by the
    // kernel), larger in one direction only, and a picture at scale 2.
    struct Case {
        size_t width, height;
        CGFloat scale;
    };
    for (const Case& c : {Case{30, 20, 1}, Case{1500, 1100, 1}, Case{1000, 1500, 1}, Case{300, 200, 2}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " @" + std::to_string(c.scale));
        const UIImagePtr photo = UIImage::imageWithCGImage(bitmapOf(c.width, c.height, photoPixel), c.scale, UIImageOrientationUp);
        for (int32_t frame : {1, 19}) {
            const UIImagePtr framed = QPPhotoEditorFrameUtils::outputImageWithFrameId(frame, photo);
            ASSERT_TRUE(framed);
            EXPECT_EQ(framed->scale(), 1);
            EXPECT_EQ(framed->CGImage()->width(), c.width);
            EXPECT_EQ(framed->CGImage()->height(), c.height);
            // Frame 19's oval window and frame 1's thin border both leave the middle to the photo;
            // both cover the corner.
            EXPECT_EQ(storedWord(framed->CGImage(), c.width / 2, c.height / 2), storedWord(photo->CGImage(), c.width / 2, c.height / 2));
            EXPECT_NE(storedWord(framed->CGImage(), 0, 0), storedWord(photo->CGImage(), 0, 0));
        }
    }
}

TEST(FrameOverlay, NoFramePictureLeavesThePhotoAsItIs)
{
    const UIImagePtr photo = pictureOf(40, 30, photoPixel);
    for (int32_t frame : {0, 20, -1})
        EXPECT_EQ(QPPhotoEditorFrameUtils::outputImageWithFrameId(frame, photo), photo) << frame;
    EXPECT_FALSE(QPPhotoEditorFrameUtils::outputImageWithFrameId(3, nullptr));
}

TEST(FrameBar, NineteenIconsAtTheirPitchAndTheSameWidthOnEveryScreen)
{
    for (CGFloat screenWidth : {320.0, 1024.0}) {
        SCOPED_TRACE(screenWidth);
        auto editor = std::make_shared<QPPhotoEditorViewController>();
        auto scrollView = UIView::make<UIScrollView>(CGRectMake(0, 700, screenWidth, 100));
        auto content = UIView::make(CGRectMake(0, 10, screenWidth, 80)); // centre y 50
        scrollView->addSubview(content);
        scrollView->setContentSize(CGSizeMake(screenWidth, 80));
        scrollView->setContentOffset(CGPointMake(100, 0), false);
        editor->qpBottomScrollView = scrollView;
        editor->qpBottomContentView = content;

        const auto buttons = QPPhotoEditorUIUtils::createFrameButtons(editor);
        ASSERT_EQ(buttons.size(), 19u);
        for (int32_t i = 1; i <= 19; ++i) {
            SCOPED_TRACE(i);
            const auto& button = buttons[size_t(i - 1)];
            EXPECT_EQ(button->tag(), i);
            EXPECT_EQ(button->frame(), CGRectMake(25 + 85 * (i - 1), 50 - 30, 60, 60));
            const UIImagePtr icon = button->imageForState(UIControlStateNormal);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->size(), CGSizeMake(60, 60));
        }
        EXPECT_EQ(buttons.back()->frame().origin.x, 1555);
        EXPECT_EQ(scrollView->contentSize(), CGSizeMake(1635, 80));
        EXPECT_EQ(content->frame(), CGRectMake(0, 0, 1635, 80));
        EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
        EXPECT_TRUE(content->subviews().empty());
    }
    // A frame without its icon still makes a working button, just without an image.
    EXPECT_FALSE(QPPhotoEditorFrameUtils::createFrameButtoWithFrameId(20, 60)->imageForState(UIControlStateNormal));
}
