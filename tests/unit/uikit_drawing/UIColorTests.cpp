/*
 * Checks UIColor's named colours against their RGBA components, both through getRed and through
 * the CGColor each produces. It then checks that colorWithAlphaComponent gives a new colour and
 * leaves the original unchanged.
 */
#include "uikit/UIColor.h"

#include <gtest/gtest.h>

TEST(UIColor, NamedColoursAndComponents)
{
    struct Case {
        UIColorPtr color;
        CGFloat r, g, b, a;
    };
    // The greys are a half and thirds of white, and systemBlue's green is 122 out of 255.
    const Case cases[] = {
        {UIColor::blackColor(), 0, 0, 0, 1},          {UIColor::whiteColor(), 1, 1, 1, 1},
        {UIColor::clearColor(), 0, 0, 0, 0},          {UIColor::grayColor(), 0.5, 0.5, 0.5, 1},
        {UIColor::lightGrayColor(), 2. / 3, 2. / 3, 2. / 3, 1},
        {UIColor::darkGrayColor(), 1. / 3, 1. / 3, 1. / 3, 1},
        {UIColor::redColor(), 1, 0, 0, 1},            {UIColor::greenColor(), 0, 1, 0, 1},
        {UIColor::blueColor(), 0, 0, 1, 1},           {UIColor::yellowColor(), 1, 1, 0, 1},
        {UIColor::orangeColor(), 1, 0.5, 0, 1},       {UIColor::systemBlueColor(), 0, 122. / 255, 1, 1},
        {UIColor::labelColor(), 0, 0, 0, 1},          {UIColor::colorWithWhite(0.25, 0.75), 0.25, 0.25, 0.25, 0.75},
    };
    for (const Case& k : cases) {
        CGFloat r, g, b, a;
        ASSERT_TRUE(k.color->getRed(&r, &g, &b, &a));
        EXPECT_DOUBLE_EQ(r, k.r);
        EXPECT_DOUBLE_EQ(g, k.g);
        EXPECT_DOUBLE_EQ(b, k.b);
        EXPECT_DOUBLE_EQ(a, k.a);
        EXPECT_EQ(*k.color->CGColor(), (CGColor{k.r, k.g, k.b, k.a}));
    }
    UIColorPtr faded = UIColor::orangeColor()->colorWithAlphaComponent(0.3);
    EXPECT_TRUE(faded->isEqual(*UIColor::colorWithRed(1, 0.5, 0, 0.3)));
    EXPECT_EQ(UIColor::orangeColor()->alpha(), 1); // the original is unchanged
    EXPECT_FALSE(faded->isEqual(*UIColor::orangeColor()));
    CGFloat onlyAlpha = 0;
    // getRed accepts null for any component the caller does not want.
    EXPECT_TRUE(faded->getRed(nullptr, nullptr, nullptr, &onlyAlpha));
    // Compared exactly, so the alpha must come back as the very 0.3 passed in.
    EXPECT_EQ(onlyAlpha, 0.3);
}
