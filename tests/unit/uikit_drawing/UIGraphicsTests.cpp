/*
 * Checks the UIGraphics context stack: the pixel size and scale of image contexts, and how refused
 * sizes and pushed non-image contexts keep begin and end balanced. It also checks y-down drawing
 * in points and that each thread has its own stack. Each test begins contexts, draws or not, takes
 * the image and ends the context, then checks what is current.
 */
#include "uikit/UIGraphics.h"
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(UIGraphics, ImageContextPixelSizeAndScale)
{
    // Fixes the screen scale at 3 so that the scale-0 case has a known outcome.
    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    struct Case {
        CGSize size;
        CGFloat scale;
        size_t pixelWidth, pixelHeight;
        CGFloat imageScale;
    };
    // The pixel size is points times scale rounded to nearest, at least 1: 353.553 gives 354,
    // 100.4 gives 100, 50.6 gives 51 and 0.2 gives 1. Scale 0 takes the screen's 3, so 10 points
    // become 30 pixels.
    const Case cases[] = {
        {{353.553, 353.553}, 1, 354, 354, 1},
        {{10, 20}, 2, 20, 40, 2},
        {{10, 10}, 0, 30, 30, 3}, // the screen's scale
        {{0.2, 0.2}, 1, 1, 1, 1},
        {{100.4, 50.6}, 1, 100, 51, 1},
    };
    for (const Case& k : cases) {
        UIGraphicsBeginImageContextWithOptions(k.size, false, k.scale);
        UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(image) << k.size.width;
        EXPECT_EQ(image->CGImage()->width(), k.pixelWidth);
        EXPECT_EQ(image->CGImage()->height(), k.pixelHeight);
        EXPECT_EQ(image->scale(), k.imageScale);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
        EXPECT_EQ(image->CGImage()->pixelAt(0, 0).a, 0); // transparent where nothing was drawn
    }
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
}

TEST(UIGraphics, UnusableSizeGivesNoImageButKeepsTheStackBalanced)
{
    UIGraphicsBeginImageContext(CGSizeMake(8, 8));
    CGContextRef outer = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(outer);
    struct Case {
        CGSize size;
        CGFloat scale;
    };
    // Zero, negative, NaN and infinite sizes, a negative scale and a 1e6 x 1e6 size are all
    // refused.
    const Case cases[] = {{{0, 10}, 1}, {{10, -1}, 1}, {{NAN, 3}, 1}, {{INFINITY, 3}, 1}, {{5, 5}, -1}, {{1e6, 1e6}, 1}};
    for (const Case& k : cases) {
        // A refused begin still leaves an entry with no current context, and the matching end
        // removes it, making the outer context current again.
        UIGraphicsBeginImageContextWithOptions(k.size, false, k.scale);
        EXPECT_FALSE(UIGraphicsGetCurrentContext());
        EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
        EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    }
    UIGraphicsEndImageContext();
    EXPECT_FALSE(UIGraphicsGetCurrentContext());
    UIGraphicsEndImageContext(); // nothing to end: logged, harmless
}

TEST(UIGraphics, PushedContextsAreCurrentButGiveNoImage)
{
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, 4, 4, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    // The pushed bitmap sits above the image context, and both getting the image and ending act
    // only when an image context is on top.
    UIGraphicsBeginImageContext(CGSizeMake(4, 4));
    UIGraphicsPushContext(bitmap);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), bitmap);
    EXPECT_FALSE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext(); // not an image context on top: refused
    EXPECT_EQ(UIGraphicsGetCurrentContext(), bitmap);
    UIGraphicsPopContext();
    EXPECT_TRUE(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();
    UIGraphicsPopContext(); // empty: logged, harmless
}

TEST(UIGraphics, ImageContextIsYDownInPointsAndStacksArePerThread)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 3), true, 2);
    CGContextRef context = UIGraphicsGetCurrentContext();
    // The CTM is a plain scale of 2 with no flip, so y grows downward and point (0, 0) is the
    // top-left pixel.
    EXPECT_EQ(CGContextGetCTM(context), (CGAffineTransform{2, 0, 0, 2, 0, 0}));
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    // The 4 x 1 point rectangle covers pixel columns 0 to 7 of rows 0 and 1 at scale 2.
    CGContextFillRect(context, CGRectMake(0, 0, 4, 1));

    CGContextRef seenByOtherThread = context;
    // A new thread starts with an empty stack and sees no current context.
    std::thread([&] { seenByOtherThread = UIGraphicsGetCurrentContext(); }).join();
    EXPECT_FALSE(seenByOtherThread);

    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    const CGImage& px = *image->CGImage();
    EXPECT_EQ(px.pixelAt(7, 1), (CGImage::RGBA{255, 255, 255, 255})); // top rows
    EXPECT_EQ(px.pixelAt(0, 2), (CGImage::RGBA{0, 0, 0, 255}));       // opaque: black, not clear
}
