// Target-action, button states, slider range, text field and image view.

#include "ControlsTestSupport.h"

#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UISlider.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Stands in for a screen controller that owns actions.
struct Screen {
    // Screen is polymorphic through this virtual destructor, so at run time a Screen pointer can
    // be told apart from one to a Controller. The action test expects only the real Controller to
    // receive an action.
    virtual ~Screen() = default;
};
// Controller records each action it receives as a string in log, so the tests can compare which
// actions ran, in what order and with what sender data.
struct Controller : Screen {
    std::vector<std::string> log;
    // Takes a UIButton sender and logs its tag. A button tagged 7 logs "settings:7".
    void handleSettings(const std::shared_ptr<UIButton>& sender) { log.push_back("settings:" + std::to_string(sender->tag())); }
    // Needs a UISlider sender. It logs the value through std::to_string, so 0.5f logs
    // "slider:0.500000".
    void sliderAction(std::shared_ptr<UISlider> slider) { log.push_back("slider:" + std::to_string(slider->value())); }
    // Takes no sender, so it fits any control and any event it is registered for.
    void displayTextInputDialog() { log.push_back("dialog"); }
};

// Draws one opaque colour over the whole image at scale 1, so the image has one pixel per point.
// The image is taken before the context is ended, because ending the context discards it.
UIImagePtr solidImage(CGSize size, CGFloat r, CGFloat g, CGFloat b)
{
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(context, r, g, b, 1);
    CGContextFillRect(context, CGRectMake(0, 0, size.width, size.height));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

// The masks must keep the platform's bit values. TouchUpInside is bit 6 (64), ValueChanged is bit
// 12 (4096), and the three state flags are bits 0 to 2, which together make 7.
TEST(UIControlTest, EventMasksHaveThePlatformValues)
{
    EXPECT_EQ(UIControlEventTouchUpInside, 64u);
    EXPECT_EQ(UIControlEventValueChanged, 4096u);
    EXPECT_EQ(UIControlStateHighlighted | UIControlStateDisabled | UIControlStateSelected, 7u);
}

TEST(UIControlTest, ActionsRunForTheirEventsOnlyOnceEachAndInOrder)
{
    auto controller = std::make_shared<Controller>();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setTag(7);
    button->addTarget(controller, &Controller::handleSettings, UIControlEventTouchUpInside);
    // The dialog action is registered for two events with one mask.
    button->addTarget(controller, &Controller::displayTextInputDialog, UIControlEventTouchUpInside | UIControlEventTouchDown);
    // Registering the same pair again only widens its events.
    button->addTarget(controller, &Controller::handleSettings, UIControlEventTouchUpInside | UIControlEventTouchCancel);
    // The combined mask is the union over all registrations. The widened handleSettings entry adds
    // TouchCancel to the union.
    EXPECT_EQ(button->allControlEvents(), UIControlEventTouchUpInside | UIControlEventTouchDown | UIControlEventTouchCancel);

    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Actions run in registration order. Registering handleSettings again did not move it, so it
    // still runs before the dialog.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"settings:7", "dialog"}));
    controller->log.clear();
    // ValueChanged has no registration, TouchDown reaches only the dialog, and TouchCancel reaches
    // only the widened settings entry. The log is therefore "dialog" followed by "settings:7".
    button->sendActionsForControlEvents(UIControlEventValueChanged);
    button->sendActionsForControlEvents(UIControlEventTouchDown);
    button->sendActionsForControlEvents(UIControlEventTouchCancel);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"dialog", "settings:7"}));

    // A controller held as its base class still gets its actions; another screen does not.
    std::shared_ptr<Screen> self = controller;
    std::shared_ptr<Screen> other = std::make_shared<Screen>();
    auto media = UIButton::buttonWithType(UIButtonTypeCustom);
    media->addTarget(self, &Controller::displayTextInputDialog, UIControlEventTouchUpInside);
    // other is a plain Screen, so the Controller member cannot apply to it. Only the registration
    // through self logs.
    media->addTarget(other, &Controller::displayTextInputDialog, UIControlEventTouchUpInside);
    controller->log.clear();
    media->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(controller->log, std::vector<std::string>{"dialog"});

    // Sliders are made as views with a frame, not through a type factory like buttons.
    auto slider = UIView::make<UISlider>(CGRectMake(0, 0, 100, 31));
    slider->setValue(0.5f);
    slider->addTarget(controller, &Controller::sliderAction, UIControlEventValueChanged);
    controller->log.clear();
    slider->sendActionsForControlEvents(UIControlEventValueChanged);
    EXPECT_EQ(controller->log, (std::vector<std::string>{"slider:" + std::to_string(0.5f)}));
}

TEST(UIControlTest, GoneTargetsAndWrongSendersAreNotCalled)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    int called = 0;
    {
        // gone is released at the closing brace, which leaves the button holding only an expired
        // target.
        auto gone = std::make_shared<Controller>();
        button->addTarget(gone, &Controller::handleSettings, UIControlEventTouchUpInside);
    }
    button->sendActionsForControlEvents(UIControlEventTouchUpInside); // target gone: nothing runs
    // Once the send finds the target expired, that registration no longer counts toward the
    // combined mask.
    EXPECT_EQ(button->allControlEvents(), 0u);

    // An action written for a slider, wired to a button, is refused rather than miscast.
    auto controller = std::make_shared<Controller>();
    // sliderAction expects a UISlider, but the sender here is a UIButton.
    button->addTarget(controller, &Controller::sliderAction, UIControlEventTouchUpInside);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(controller->log.empty());

    // A loader wires by name; the same name twice is one registration. No target: always runs.
    std::weak_ptr<void> target = controller;
    button->addTarget(target, [&](const std::shared_ptr<UIControl>&) { ++called; }, UIControlEventTouchUpInside, "tap:");
    // The same target and the same name "tap:" make one registration, so only one of these two
    // increments runs. The targetless action then adds 10, for a total of 11.
    button->addTarget(target, [&](const std::shared_ptr<UIControl>&) { ++called; }, UIControlEventTouchUpInside, "tap:");
    button->addTarget({}, [&](const std::shared_ptr<UIControl>&) { called += 10; }, UIControlEventTouchUpInside);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(called, 11);
}

TEST(UIControlTest, AnActionMayReleaseItsControl)
{
    auto parent = UIView::make<UIView>(CGRectMake(0, 0, 100, 100));
    std::weak_ptr<UIButton> watch;
    {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        parent->addSubview(button);
        watch = button;
        int runs = 0;
        // Removing the button from parent drops parent's reference. After the reset below, that
        // reference is the button's only owner.
        button->addTarget({}, [&](const std::shared_ptr<UIControl>& sender) { sender->removeFromSuperview(); ++runs; },
                          UIControlEventTouchUpInside);
        button->addTarget({}, [&](const std::shared_ptr<UIControl>& sender) {
            // Still alive while its actions run, though no longer in the tree.
            EXPECT_FALSE(sender->superview());
            ++runs;
        }, UIControlEventTouchUpInside);
        // Only a raw pointer is kept, so the first action releases the last owner in the middle of
        // the send. The test expects the sender to stay alive until both actions have run.
        UIButton* raw = button.get();
        button.reset();
        raw->sendActionsForControlEvents(UIControlEventTouchUpInside);
        EXPECT_EQ(runs, 2);
    }
    // After the scope ends nothing else holds the button, which shows that the send did not leave
    // a lasting reference.
    EXPECT_TRUE(watch.expired());
}

TEST(UIButtonTest, StateValuesFallBackToNormal)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    const UIImagePtr normalImage = solidImage({10, 10}, 1, 0, 0);
    const UIImagePtr selectedImage = solidImage({10, 10}, 0, 0, 1);
    button->setTitle("Share", UIControlStateNormal);
    button->setTitle("Shared", UIControlStateSelected);
    button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::blackColor(), UIControlStateDisabled);
    button->setImage(normalImage, UIControlStateNormal);
    button->setImage(selectedImage, UIControlStateSelected);

    struct Case {
        bool highlighted, enabled, selected;
        const char* title;
        UIColorPtr colour;
        UIImagePtr image;
    };
    // Each case names a state and the value expected for it. Highlighted has no values of its own,
    // so it uses normal's. Disabled has only a colour, so its title and image fall back to normal.
    // Selected has a title and an image. Highlighted together with selected matches no entry, so
    // every value falls back to normal.
    const Case cases[] = {
        {false, true, false, "Share", UIColor::grayColor(), normalImage},
        {true, true, false, "Share", UIColor::grayColor(), normalImage},    // highlighted: normal's
        {false, false, false, "Share", UIColor::blackColor(), normalImage}, // disabled: its colour
        {false, true, true, "Shared", UIColor::grayColor(), selectedImage},
        {true, true, true, "Share", UIColor::grayColor(), normalImage}, // highlighted|selected: normal's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.highlighted << c.enabled << c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        EXPECT_EQ(button->currentTitle(), std::optional<std::string>(c.title));
        EXPECT_TRUE(button->currentTitleColor()->isEqual(*c.colour));
        EXPECT_EQ(button->currentImage(), c.image);
        // What is shown follows the state.
        EXPECT_EQ(button->titleLabel()->text(), std::optional<std::string>(c.title));
        EXPECT_TRUE(button->titleLabel()->textColor()->isEqual(*c.colour));
    }

    // Clearing a state's value brings back the normal one; no normal value: the type's default.
    button->setSelected(true);
    button->setHighlighted(false);
    button->setEnabled(true);
    // Passing nullopt clears the selected title, so the button falls back to the normal "Share".
    button->setTitle(std::nullopt, UIControlStateSelected);
    EXPECT_EQ(button->currentTitle(), std::optional<std::string>("Share"));
    // A button with no title at all reports none. The default colour depends on the type: white
    // for custom, systemBlue for system. A button made directly as a view is custom.
    EXPECT_FALSE(UIButton::buttonWithType(UIButtonTypeCustom)->currentTitle());
    EXPECT_TRUE(UIButton::buttonWithType(UIButtonTypeCustom)->currentTitleColor()->isEqual(*UIColor::whiteColor()));
    EXPECT_TRUE(UIButton::buttonWithType(UIButtonTypeSystem)->currentTitleColor()->isEqual(*UIColor::systemBlueColor()));
    EXPECT_EQ(UIView::make<UIButton>(CGRectZero)->buttonType(), UIButtonTypeCustom);
}

TEST(UIButtonTest, PictureShrinksToFitAndPressedPictureDarkens)
{
    // A 120 x 60 picture in a 60 x 30 button fills it exactly (the sticker bar sizes buttons so).
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The 120 x 60 picture has the same 2:1 shape as the 60 x 30 button, so scaling it by 0.5
    // fills the button exactly.
    button->setFrame(CGRectMake(25, 10, 60, 30));
    button->setImage(solidImage({120, 60}, 1, 0, 0), UIControlStateNormal);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame(), CGRectMake(0, 0, 60, 30));
    // The natural size stays the picture's own size, not the shrunken frame.
    EXPECT_EQ(button->intrinsicContentSize(), CGSizeMake(120, 60));

    // Reads the red component of the centre pixel of the rendered image.
    auto red = [](const CGImageRef& image) { return image->pixelAt(image->width() / 2, image->height() / 2).r; };
    const uint8_t normal = red(renderView(button, 1));
    button->setHighlighted(true);
    const uint8_t pressed = red(renderView(button, 1));
    button->setHighlighted(false);
    button->setEnabled(false);
    // (30, 15) is the centre of the 60 x 30 render at scale 1.
    const CGImage::RGBA disabled = renderView(button, 1)->pixelAt(30, 15);
    EXPECT_EQ(normal, 255);
    // A pressed button must be darkened but not black, so its red must fall between 100 and 200. A
    // disabled button is faded, so its alpha stays below 160.
    EXPECT_LT(pressed, 200);
    EXPECT_GT(pressed, 100);
    EXPECT_LT(disabled.a, 160);

    // Title beside the picture: together they are centred, the title cut to the room left.
    auto both = UIButton::buttonWithType(UIButtonTypeSystem);
    both->setFrame(CGRectMake(0, 0, 200, 44));
    both->setImage(solidImage({20, 20}, 0, 0, 0), UIControlStateNormal);
    both->setTitle("Add me", UIControlStateNormal);
    both->layoutIfNeeded();
    const CGRect image = both->imageView()->frame();
    const CGRect title = both->titleLabel()->frame();
    // The title starts where the picture ends, and the left margin equals the right margin, so the
    // pair is centred. The picture's vertical centre is 44 / 2 = 22.
    EXPECT_DOUBLE_EQ(image.origin.x + image.size.width, title.origin.x);
    EXPECT_NEAR(image.origin.x, 200 - (title.origin.x + title.size.width), 1e-9);
    EXPECT_DOUBLE_EQ(image.origin.y + image.size.height / 2, 22);
    // At a width of 40 the 20-wide picture leaves 20 for the title.
    both->setFrame(CGRectMake(0, 0, 40, 44));
    both->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(both->titleLabel()->frame().size.width, 20);
}

TEST(UISliderTest, ValueStaysInTheRange)
{
    auto slider = UIView::make<UISlider>(CGRectMake(30, 0, 315, 70));
    EXPECT_EQ(slider->minimumValue(), 0.f);
    EXPECT_EQ(slider->maximumValue(), 1.f);
    EXPECT_TRUE(slider->isContinuous());

    struct Case {
        float minimum, maximum, set, expected;
    };
    // Values are clamped to the range. A range of 0 to 0 holds only 0, and float max is clamped to
    // 1.
    const Case cases[] = {
        {-180, 180, 200, 180},   {-180, 180, -500, -180},     {-0.4f, 0.4f, 0.25f, 0.25f},
        {0, 2, 1, 1},            {0, 0, 5, 0},                {0, 800, 360, 360},
        {0, 40, -1, 0},          {-1, 1, std::numeric_limits<float>::max(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " set " << c.set);
        slider->setMinimumValue(c.minimum);
        slider->setMaximumValue(c.maximum);
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.expected);
        EXPECT_EQ(slider->minimumValue(), c.minimum);
        EXPECT_EQ(slider->maximumValue(), c.maximum);
    }

    // Moving an end past the value drags it along; a crossed range collapses instead of turning over.
    slider->setMinimumValue(0);
    slider->setMaximumValue(10);
    slider->setValue(8);
    // The value is 8 when the maximum moves to 5, so the value drops to 5. A minimum of 7 then
    // lies above the maximum of 5, which raises the maximum and the value to 7. A maximum of -3
    // then pulls the minimum and the value down to -3.
    slider->setMaximumValue(5);
    EXPECT_EQ(slider->value(), 5);
    slider->setMinimumValue(7);
    EXPECT_EQ(slider->minimumValue(), 7);
    EXPECT_EQ(slider->maximumValue(), 7);
    EXPECT_EQ(slider->value(), 7);
    slider->setMaximumValue(-3);
    EXPECT_EQ(slider->minimumValue(), -3);
    EXPECT_EQ(slider->value(), -3);

    // Numbers that are not finite are refused.
    slider->setMaximumValue(1);
    slider->setValue(0.5f);
    slider->setValue(NAN);
    slider->setMinimumValue(NAN);
    slider->setMaximumValue(INFINITY);
    EXPECT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(slider->minimumValue(), -3);
    EXPECT_EQ(slider->maximumValue(), 1);
}

TEST(UISliderTest, ThumbRunsAlongTheTrackAndTintsTheLeftPart)
{
    auto slider = UIView::make<UISlider>(CGRectMake(0, 0, 200, 40));
    slider->setMinimumValue(-1);
    slider->setMaximumValue(1);
    const CGRect b = slider->bounds();
    const CGRect track = slider->trackRectForBounds(b);
    // Returns the x centre of the thumb rectangle for value v.
    auto middle = [&](float v) { return CGRectGetMidX(slider->thumbRectForBounds(b, track, v)); };
    // At either end the thumb's centre sits 14 points inside the track. Value 0 is halfway through
    // -1 to 1, which is x 100 in the 200-wide slider.
    EXPECT_DOUBLE_EQ(middle(-1), CGRectGetMinX(track) + 14);
    EXPECT_DOUBLE_EQ(middle(1), CGRectGetMaxX(track) - 14);
    EXPECT_DOUBLE_EQ(middle(0), 100);

    slider->setValue(0);
    CGImageRef image = renderView(slider, 1, UIColor::whiteColor());
    ASSERT_TRUE(image);
    // Samples along row 20, the slider's vertical middle. Point 40 lies left of the thumb at 100,
    // and point 160 lies right of it.
    const CGImage::RGBA left = image->pixelAt(40, 20);
    const CGImage::RGBA right = image->pixelAt(160, 20);
    const CGImage::RGBA thumb = image->pixelAt(100, 20);
    EXPECT_GT(left.b, 200);
    EXPECT_LT(left.r, 80);          // tinted blue
    EXPECT_LT(colourfulness(right), 20); // grey
    EXPECT_LT(right.r, 250);
    // The thumb must be drawn pure white and fully opaque.
    EXPECT_EQ(thumb, (CGImage::RGBA{255, 255, 255, 255}));
}

TEST(UITextFieldTest, PlaceholderShowsOnlyWhileEmpty)
{
    auto field = UIView::make<UITextField>(CGRectMake(0, 0, 200, 34));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setPlaceholder("Enter your text");
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isShowingPlaceholder());

    // Finds the smallest green component anywhere in the render, which is the darkest ink.
    auto darkest = [](const CGImageRef& image) {
        int least = 255;
        for (size_t y = 0; y < image->height(); ++y)
            for (size_t x = 0; x < image->width(); ++x)
                least = std::min<int>(least, image->pixelAt(x, y).g);
        return least;
    };
    const int withPlaceholder = darkest(renderView(field, 2, UIColor::whiteColor()));
    field->setText("Hello");
    EXPECT_FALSE(field->isShowingPlaceholder());
    const int withText = darkest(renderView(field, 2, UIColor::whiteColor()));
    // The placeholder is drawn in light grey, between 120 and 230, while typed text is near black,
    // below 60.
    EXPECT_GT(withPlaceholder, 120); // light grey
    EXPECT_LT(withPlaceholder, 230);
    EXPECT_LT(withText, 60); // black

    field->setText("");
    EXPECT_TRUE(field->isShowingPlaceholder());
    // An empty placeholder counts as nothing to show, even though the field is empty.
    field->setPlaceholder("");
    EXPECT_FALSE(field->isShowingPlaceholder());
    // The text area is inset 7 on each side: 200 - 14 = 186 wide, at full height.
    EXPECT_EQ(field->textRectForBounds(field->bounds()), CGRectMake(7, 0, 186, 34));
}

TEST(UIImageViewTest, ContentModesPlaceThePicture)
{
    // Made from an image, the view takes the image's 200 x 100 size as its frame.
    auto view = UIImageView::initWithImage(solidImage({200, 100}, 1, 0, 0));
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(view->contentMode(), UIViewContentModeScaleToFill);
    EXPECT_FALSE(view->isUserInteractionEnabled());
    view->setFrame(CGRectMake(0, 0, 100, 100));

    struct Case {
        UIViewContentMode mode;
        CGRect rect;
    };
    // The 200 x 100 image is placed in the 100 x 100 view. Fit scales by 0.5 to 100 x 50, centred
    // at y 25. Fill scales by 1 and centres at x -50, and Center does the same without scaling.
    // TopLeft sits at 0, 0, and BottomRight at x 100 - 200 = -100.
    const Case cases[] = {
        {UIViewContentModeScaleToFill, CGRectMake(0, 0, 100, 100)},
        {UIViewContentModeScaleAspectFit, CGRectMake(0, 25, 100, 50)},
        {UIViewContentModeScaleAspectFill, CGRectMake(-50, 0, 200, 100)},
        {UIViewContentModeCenter, CGRectMake(-50, 0, 200, 100)},
        {UIViewContentModeTopLeft, CGRectMake(0, 0, 200, 100)},
        {UIViewContentModeBottomRight, CGRectMake(-100, 0, 200, 100)},
    };
    for (const Case& c : cases) {
        view->setContentMode(c.mode);
        EXPECT_EQ(view->imageRectForBounds(view->bounds()), c.rect) << c.mode;
    }

    // Aspect fit leaves bands above and below; aspect fill covers the view and is cut at its edge.
    auto host = UIView::make<UIView>(CGRectMake(0, 0, 300, 100));
    host->addSubview(view);
    view->setContentMode(UIViewContentModeScaleAspectFit);
    CGImageRef fit = renderView(host, 1);
    // (50, 10) lies in the empty band above the fitted picture, which spans y 25 to 75.
    EXPECT_EQ(fit->pixelAt(50, 10).a, 0);
    EXPECT_EQ(fit->pixelAt(50, 50), (CGImage::RGBA{255, 0, 0, 255}));
    view->setContentMode(UIViewContentModeScaleAspectFill);
    CGImageRef fill = renderView(host, 1);
    EXPECT_EQ(fill->pixelAt(50, 10), (CGImage::RGBA{255, 0, 0, 255}));
    // Fill must be cut at the view's right edge, x 100, even though the picture extends past it.
    EXPECT_EQ(fill->pixelAt(150, 50).a, 0); // not past the view's right edge

    // With no image there is no natural size and no image rectangle, but rendering must still
    // succeed.
    view->setImage(nullptr);
    EXPECT_EQ(view->intrinsicContentSize(), CGSizeMake(UIViewNoIntrinsicMetric, UIViewNoIntrinsicMetric));
    EXPECT_TRUE(CGRectIsNull(view->imageRectForBounds(view->bounds())));
    EXPECT_TRUE(renderView(host, 1)); // nothing to draw is fine
}
