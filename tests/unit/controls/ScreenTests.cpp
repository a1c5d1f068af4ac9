// A small screen built from the controls, drawn the way the screen draws it. The picture is saved
// in the test's temporary folder for a person to look at.

#include "ControlsTestSupport.h"

#include "uikit/CALayer.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Colour shared by the top and bottom bars so both bands are painted alike.
UIColorPtr header() { return UIColor::colorWithRed(0.153, 0.196, 0.224, 1); }

// Builds a test picture in a context at scale 2, so the bitmap has twice the point size in pixels.
// Six vertical bands are each one point wider than a sixth, so neighbours overlap and fractional
// edges leave no unpainted seam. For a width of 300, band i starts at i * 50 and is 51 wide. A
// translucent white ellipse then covers the middle.
UIImagePtr swatch(CGSize size)
{
    UIGraphicsBeginImageContextWithOptions(size, false, 2);
    CGContextRef c = UIGraphicsGetCurrentContext();
    for (int i = 0; i < 6; ++i) {
        CGContextSetRGBFillColor(c, 0.9 - i * 0.12, 0.4 + i * 0.08, 0.3 + i * 0.1, 1);
        CGContextFillRect(c, CGRectMake(i * size.width / 6, 0, size.width / 6 + 1, size.height));
    }
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.85);
    CGContextFillEllipseInRect(c, CGRectMake(size.width * 0.35, size.height * 0.25, size.width * 0.3, size.height * 0.5));
    // The image is read while the context is still current. Ending the context first would leave
    // nothing to read it from.
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A 40 by 40 point image at scale 2 holding a 32-point disc inset by 4 on every side, so a
// transparent margin rings the colour.
UIImagePtr dot(CGFloat r, CGFloat g, CGFloat b)
{
    UIGraphicsBeginImageContextWithOptions({40, 40}, false, 2);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillEllipseInRect(c, CGRectMake(4, 4, 32, 32));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Label helper: sets text, font and colour in one call and leaves every other property at its
// default.
std::shared_ptr<UILabel> label(CGRect frame, const std::string& text, const UIFontPtr& font, const UIColorPtr& colour)
{
    auto l = UIView::make<UILabel>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(colour);
    return l;
}

} // namespace

// Builds a 390 by 600 point screen from most of the controls and renders it at scale 2. It saves
// the PNG for viewing, then checks a few pixels and one layout result.
TEST(ScreenTest, ControlsMakeAFinishedScreen)
{
    const CGFloat width = 390;
    auto screen = UIView::make<UIView>(CGRectMake(0, 0, width, 600));
    screen->setBackgroundColor(UIColor::whiteColor());

    // Top bar: cancel and apply in a stack, the title in the middle.
    auto top = UIView::make<UIView>(CGRectMake(0, 0, width, 56));
    top->setBackgroundColor(header());
    screen->addSubview(top);
    // The two buttons get no frames of their own; the stack view sizes and places them.
    auto cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    cancel->setTitle("Cancel", UIControlStateNormal);
    cancel->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    auto apply = UIButton::buttonWithType(UIButtonTypeSystem);
    apply->setTitle("Apply", UIControlStateNormal);
    apply->titleLabel()->setFont(UIFont::boldSystemFontOfSize(15));
    auto bar = UIStackView::initWithArrangedSubviews({cancel, apply});
    // With equal spacing and two views, the first sits at the bar's left edge and the last at its
    // right edge. Centre alignment puts each title in the middle of the 56-point height.
    bar->setDistribution(UIStackViewDistributionEqualSpacing);
    bar->setAlignment(UIStackViewAlignmentCenter);
    bar->setFrame(CGRectMake(16, 0, width - 32, 56));
    top->addSubview(bar);
    // The title spans 100 to 290 and is added after the bar, so it is drawn over the bar's middle
    // without covering the buttons at either end.
    auto title = label(CGRectMake(100, 0, width - 200, 56), "Photo Editor", UIFont::boldSystemFontOfSize(17),
                       UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    top->addSubview(title);

    // The picture, fitted.
    auto picture = UIImageView::initWithImage(swatch({300, 200}));
    picture->setFrame(CGRectMake(20, 68, width - 40, 170));
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    screen->addSubview(picture);

    // Labels: emoji, truncation, two lines, right aligned.
    screen->addSubview(label(CGRectMake(20, 246, 350, 30), "Add me on \U0001F47B   Settings \u2699   \U0001F4EA mail",
                             UIFont::systemFontOfSize(17), UIColor::blackColor()));
    // The text is far wider than 170 points, so the default tail truncation cuts it.
    screen->addSubview(label(CGRectMake(20, 278, 170, 24),
                             "A caption far too long to fit in its label", UIFont::fontWithName("Helvetica", 15),
                             UIColor::darkGrayColor()));
    auto two = label(CGRectMake(200, 274, 170, 44), "Two lines of Helvetica-Bold text, cut at the end of the second",
                     UIFont::fontWithName("Helvetica-Bold", 14), UIColor::blackColor());
    // Two lines at 14 points fit in the 44-point height, so the second line is the one that is
    // cut.
    two->setNumberOfLines(2);
    two->setTextAlignment(NSTextAlignmentRight);
    screen->addSubview(two);

    // A text field with its placeholder, and one with text.
    auto empty = UIView::make<UITextField>(CGRectMake(20, 326, 170, 34));
    empty->setBorderStyle(UITextBorderStyleRoundedRect);
    empty->setPlaceholder("Enter your text");
    screen->addSubview(empty);
    auto filled = UIView::make<UITextField>(CGRectMake(200, 326, 170, 34));
    filled->setBorderStyle(UITextBorderStyleRoundedRect);
    filled->setText("Hello, world");
    screen->addSubview(filled);

    // The media button as the intro leaves it, and a disabled one.
    auto media = UIButton::buttonWithType(UIButtonTypeSystem);
    media->setFrame(CGRectMake(20, 372, 170, 44));
    media->setTitle("Send Media", UIControlStateNormal);
    media->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    media->layer()->setCornerRadius(10);
    media->layer()->setBorderWidth(1);
    media->layer()->setBorderColor(UIColor::blackColor());
    screen->addSubview(media);
    auto waiting = UIButton::buttonWithType(UIButtonTypeSystem);
    waiting->setFrame(CGRectMake(200, 372, 170, 44));
    waiting->setTitle("Send Media", UIControlStateNormal);
    waiting->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    // The grey title colour is set explicitly, so the disabled look checked below rests on it and
    // on the light border.
    waiting->setEnabled(false);
    waiting->layer()->setCornerRadius(10);
    waiting->layer()->setBorderWidth(1);
    waiting->layer()->setBorderColor(UIColor::lightGrayColor());
    screen->addSubview(waiting);

    // The bottom bar: a slider over a scrolling row of picture buttons with captions.
    auto bottom = UIView::make<UIView>(CGRectMake(0, 428, width, 172));
    bottom->setBackgroundColor(header());
    screen->addSubview(bottom);
    // With a range of -180 to 180, a value of 60 puts the thumb at (60 + 180) / 360, two thirds of
    // the way along the track.
    auto slider = UIView::make<UISlider>(CGRectMake(30, 4, width - 60, 50));
    slider->setMinimumValue(-180);
    slider->setMaximumValue(180);
    slider->setValue(60);
    bottom->addSubview(slider);
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 60, width, 112));
    bottom->addSubview(scroll);
    const UIColorPtr dots[] = {UIColor::redColor(), UIColor::orangeColor(), UIColor::yellowColor(),
                               UIColor::greenColor(), UIColor::systemBlueColor(), UIColor::whiteColor()};
    const char* names[] = {"Filter", "Frame", "Round", "Exposure", "Contrast", "Vignette"};
    for (int i = 0; i < 6; ++i) {
        auto tool = UIButton::buttonWithType(UIButtonTypeCustom);
        // Only the red, green and blue components pass to dot, so every disc is drawn opaque.
        tool->setImage(dot(dots[i]->red(), dots[i]->green(), dots[i]->blue()), UIControlStateNormal);
        // Buttons start at 25, 110, … 450, and the last ends at 500. Each caption starts 10 points
        // further left and is 70 wide, so it is centred under its 50-wide button.
        tool->setFrame(CGRectMake(25 + 85 * i, 14, 50, 50));
        tool->setTag(2 * i);
        // Only the second tool is drawn in its highlighted state.
        if (i == 1)
            tool->setHighlighted(true);
        scroll->addSubview(tool);
        auto caption = label(CGRectMake(15 + 85 * i, 68, 70, 20), names[i], UIFont::systemFontOfSize(12),
                             UIColor::whiteColor());
        caption->setTextAlignment(NSTextAlignmentCenter);
        scroll->addSubview(caption);
    }
    // A content width of 535 against 390 visible makes the row scrollable. The offset of 20 shifts
    // every tool and caption 20 points left in the picture.
    scroll->setContentSize({25 + 85 * 6, 112});
    scroll->setContentOffset({20, 0});

    // Scale 2 turns the 390-point width into the 780 pixels asserted next.
    CGImageRef image = renderView(screen, 2);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 780u);

    const std::string path = testing::TempDir() + "controls_screen.png";
    // The image is wrapped at scale 2 so the saved PNG describes a 390-point screen.
    NSDataPtr png = UIImagePNGRepresentation(UIImage::imageWithCGImage(image, 2, UIImageOrientationUp));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->writeToFile(path, true));
    std::printf("controls screen: %s\n", path.c_str());

    // The emoji line has colour; the media button's border is black, the waiting one's light.
    size_t colourful = 0;
    // Pixel rows 492 to 551 are the emoji label's points 246 to 276 at scale 2. The whole width is
    // scanned, and more than 200 strongly coloured pixels are required.
    for (size_t y = 246 * 2; y < 276 * 2; ++y)
        for (size_t x = 0; x < image->width(); ++x)
            colourful += colourfulness(image->pixelAt(x, y)) > 60 ? 1 : 0;
    EXPECT_GT(colourful, 200u);
    // Pixel 41 lies just inside the 2-pixel border that starts at point 20. Row 788 is the
    // button's vertical middle (372 + 22 points), away from the rounded corners. A red channel
    // under 40 means black, and one over 150 means the light grey border.
    EXPECT_LT(image->pixelAt(20 * 2 + 1, 394 * 2).r, 40);
    EXPECT_GT(image->pixelAt(200 * 2 + 1, 394 * 2).r, 150);
    // The stack put "Apply" at the right end of the top bar.
    EXPECT_NEAR(apply->frame().origin.x + apply->frame().size.width, width - 32, 1e-9);
}
