/*
 * Runs the alert kit on a headless 400 x 700 screen at scale 1. Each fixture test shows an alert
 * in the error or notice style and lets the main loop settle. It then checks layout through
 * rectangles in window coordinates, colour through screenshot pixels, and behaviour through
 * simulated touches. SetUp swaps in the test screen size and builds the screen, the input and a
 * one-colour app view holding a button; TearDown undoes this in reverse. Cases that loop close and
 * settle their alert at the end so the next case starts with no alert in the window. Two tests do
 * without the fixture: colour conversion, and showing with no key window.
 */
#include "kits/AlertCircleView.h"
#include "kits/AlertView.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

// A 400 x 700 point screen at scale 1 with an app screen of one colour and a button in its
// lower-left corner, which a tap beside the alert's card must never reach.
class AlertViewTest : public testing::Test {
protected:
    // Lies inside the app button's frame (x 0 to 80, y 640 to 700) and left of the 240-wide
    // centred card (x 80 to 320), so a tap that got past the alert would show up in appButtonTaps.
    static constexpr CGPoint kBesideTheCard{40, 670};
    // Components 51, 153, 255 out of 255; the dimming check multiplies each by 0.3.
    const UIColorPtr appColour = UIColor::colorWithRed(0.2, 0.6, 1, 1);
    // Bumped only by the app button's touch-up-inside; every tap test expects it to stay 0.
    int appButtonTaps = 0;

    void SetUp() override
    {
        // Saved before the override so TearDown can restore whatever size and scale the next test
        // expects.
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(400, 700), 1);
        m_screen.emplace();
        // Built from the screen, so it must come after it here and go before it in TearDown.
        m_input.emplace(*m_screen);
        auto app = UIView::make<UIView>(window()->bounds());
        app->setBackgroundColor(appColour);
        auto button = UIView::make<UIButton>(CGRectMake(0, 640, 80, 60));
        button->addTarget(std::weak_ptr<void>(), [this](const std::shared_ptr<UIControl>&) { ++appButtonTaps; },
                          UIControlEventTouchUpInside);
        app->addSubview(button);
        window()->addSubview(app);
        // Lets the app view lay out and draw before any alert is shown over it.
        settle();
    }
    void TearDown() override
    {
        // Cancels touches first so no touch outlives the screen and input it was made on.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    const std::shared_ptr<UIWindow>& window() { return m_screen->window(); }
    // One second of the screen's clock; the tests rely on it covering an alert's show or hide
    // animation.
    void settle() { screen().runForSeconds(1); }

    // Shown in the error style with the buttons given; `taps` counts their actions.
    std::shared_ptr<AlertView> showAlert(const AlertAppearance& appearance, std::vector<std::string> buttonTitles,
                                         int* taps = nullptr)
    {
        auto alert = AlertView::alertWithAppearance(appearance);
        for (const auto& title : buttonTitles)
            alert->addButton(title, [taps] {
                if (taps)
                    ++*taps;
            });
        alert->showError("Title", "Subtitle");
        settle();
        return alert;
    }

    static CGRect inWindow(const UIViewPtr& view)
    {
        // A null target converts to window coordinates; only the origin is converted, so the size
        // stays the view's own bounds size.
        CGPoint origin = view->convertPointToView(view->bounds().origin, nullptr);
        return {origin, view->bounds().size};
    }
    static CGPoint centre(const CGRect& r) { return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)); }

    CGImage::RGBA pixel(CGPoint p)
    {
        // Runs pending work first so the screenshot holds the latest drawing; at scale 1 a point
        // maps to one pixel, and fractional coordinates are truncated.
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        return shot->pixelAt(static_cast<size_t>(p.x), static_cast<size_t>(p.y));
    }

private:
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

::testing::AssertionResult near(const CGImage::RGBA& p, int r, int g, int b, int tolerance = 3)
{
    // Each channel may be off by up to `tolerance` inclusive, which absorbs rounding in blends;
    // the failure message gives actual and expected values.
    if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << int(p.r) << "," << int(p.g) << "," << int(p.b) << " is not " << r
                                         << "," << g << "," << b;
}

UIImagePtr solidImage(CGSize size, CGFloat r, CGFloat g, CGFloat b)
{
    // Opaque and at scale 1, so the image is exactly `size` pixels with no alpha.
    UIGraphicsBeginImageContextWithOptions(size, true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), r, g, b, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

TEST(AlertViewColour, IsOpaqueFromTheLowest24Bits)
{
    // Only the low 24 bits count: 0xAB123456 gives 0x12, 0x34, 0x56 and drops 0xAB, and alpha is 1
    // in every case.
    struct Case {
        uint32_t rgb;
        int r, g, b;
    } cases[] = {{0x4D4D4D, 0x4D, 0x4D, 0x4D}, {0xCCCCCC, 0xCC, 0xCC, 0xCC}, {0xFF0080, 0xFF, 0x00, 0x80},
                 {0xAB123456, 0x12, 0x34, 0x56}};
    for (const Case& c : cases) {
        auto colour = AlertView::colorFromRGB(c.rgb);
        EXPECT_NEAR(colour->red() * 255, c.r, 1e-9) << std::hex << c.rgb;
        EXPECT_NEAR(colour->green() * 255, c.g, 1e-9) << std::hex << c.rgb;
        EXPECT_NEAR(colour->blue() * 255, c.b, 1e-9) << std::hex << c.rgb;
        EXPECT_EQ(colour->alpha(), 1);
    }
}

TEST(AlertViewWithoutWindow, IsNotShownAndSaysNothingBreaks)
{
    // The premise of the test: with no key window the show has nowhere to go, and close on an
    // alert never shown must still return normally.
    ASSERT_EQ(UIWindow::keyWindow(), nullptr);
    auto alert = AlertView::alertWithAppearance();
    alert->addButton("OK", {});
    alert->showNotice("Title", "Subtitle");
    EXPECT_FALSE(alert->isShowing());
    EXPECT_EQ(alert->superview(), nullptr);
    alert->close();
}

TEST_F(AlertViewTest, ShowsOverEverythingInTheKeyWindowWithTheCardCentredAndTheScreenDimmed)
{
    auto alert = showAlert(AlertAppearance(), {"OK"});
    ASSERT_TRUE(alert->isShowing());
    // Last subview means frontmost, over the app and its button.
    EXPECT_EQ(window()->subviews().back(), alert);

    // Black at the shadow opacity over the app.
    EXPECT_TRUE(near(pixel({5, 5}), std::lround(0.3 * 51), std::lround(0.3 * 153), std::lround(0.3 * 255)));

    const CGRect card = inWindow(alert->contentView());
    const CGRect ring = inWindow(alert->circleBackgroundView());
    EXPECT_DOUBLE_EQ(card.size.width, 240);
    // On a 400-wide screen the 240-wide card spans x 80 to 320.
    EXPECT_DOUBLE_EQ(CGRectGetMidX(card), 200);
    // Circle and card together are centred.
    EXPECT_NEAR((CGRectGetMinY(ring) + CGRectGetMaxY(card)) / 2, 350, 0.5);
    // A 56-point circle plus a 6-point ring on each side gives 68.
    EXPECT_DOUBLE_EQ(ring.size.width, 56 + 2 * 6);
    // The ring's centre sits on the card's top edge, so half of it rises above the card.
    EXPECT_NEAR(CGRectGetMidY(ring), CGRectGetMinY(card), 1e-9);
    EXPECT_GE(CGRectGetMinY(inWindow(alert->titleLabel())), CGRectGetMaxY(ring));
    EXPECT_GE(CGRectGetMinY(inWindow(alert->subtitleLabel())), CGRectGetMaxY(inWindow(alert->titleLabel())));

    // "OK", then the kit's close button, at the bottom of the card.
    auto buttons = alert->buttons();
    // Two buttons for one added: the kit appends its close button after those added with
    // addButton.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1]->currentTitle(), "Close");
    EXPECT_LT(CGRectGetMaxY(inWindow(buttons[0])), CGRectGetMinY(inWindow(buttons[1])));
    // The close button ends 12 points above the card's bottom.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(inWindow(buttons[1])), CGRectGetMaxY(card) - 12);
    EXPECT_GE(CGRectGetMinY(inWindow(buttons[0])), CGRectGetMaxY(inWindow(alert->subtitleLabel())));
}

TEST_F(AlertViewTest, TheStyleColoursTheCircleAndButtonsUnderAWhiteIcon)
{
    const UIImagePtr green = solidImage(CGSizeMake(20, 20), 0, 1, 0);
    struct Case {
        const char* name;
        bool notice;
        std::optional<uint32_t> colour; // passed, else the style's own
        UIImagePtr icon;
        uint32_t expectedColour;
        int iconR, iconG, iconB;
    } cases[] = {
        {"error", false, std::nullopt, nullptr, AlertView::errorStyleColor, 255, 255, 255},
        {"notice", true, std::nullopt, nullptr, AlertView::noticeStyleColor, 255, 255, 255},
        {"own colour", false, 0x336699, nullptr, 0x336699, 255, 255, 255},
        {"icon image", true, std::nullopt, green, AlertView::noticeStyleColor, 0, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = AlertView::alertWithAppearance();
        alert->addButton("OK", {});
        // The colour is always passed explicitly: the case's own, or else the style's constant, so
        // each style is checked with the value it would use.
        const uint32_t colour = c.colour.value_or(c.notice ? AlertView::noticeStyleColor : AlertView::errorStyleColor);
        if (c.notice)
            alert->showNotice("Title", "Subtitle", std::nullopt, 0, colour, 0xFFFFFF, c.icon);
        else
            alert->showError("Title", "Subtitle", std::nullopt, 0, colour, 0xFFFFFF, c.icon);
        settle();
        // Splits 0xRRGGBB into channels; for example 0x336699 gives 51, 102 and 153.
        const int r = (c.expectedColour >> 16) & 0xFF, g = (c.expectedColour >> 8) & 0xFF, b = c.expectedColour & 0xFF;
        const CGRect disc = inWindow(alert->circleView());
        const CGPoint middle = centre(disc);
        // The disc's centre shows the icon: white with no image, green with the solid green image.
        EXPECT_TRUE(near(pixel(middle), c.iconR, c.iconG, c.iconB));
        // Five points above the disc's bottom edge lies the disc's fill, outside the icon.
        EXPECT_TRUE(near(pixel({middle.x, CGRectGetMaxY(disc) - 5}), r, g, b));
        // Three points above the disc lies the 6-point white ring.
        EXPECT_TRUE(near(pixel({middle.x, CGRectGetMinY(disc) - 3}), 255, 255, 255)) << "the ring";
        const CGRect button = inWindow(alert->buttons()[0]);
        // Six points in from the button's left edge samples its fill, which takes the same colour
        // as the disc.
        EXPECT_TRUE(near(pixel({CGRectGetMinX(button) + 6, CGRectGetMidY(button)}), r, g, b));
        alert->close();
        settle();
    }
}

TEST_F(AlertViewTest, ATapBesideTheCardClosesItOnlyWhenTheAppearanceSaysSo)
{
    struct Case {
        const char* name;
        bool closesOnBackgroundTap;
        bool tapGestureDisabled;
        bool onTheCard;
        bool closes;
    } cases[] = {
        {"closes on background tap", true, false, false, true},
        {"stays", false, false, false, false},
        {"tap gesture disabled", true, true, false, false},
        {"tap on the card itself", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertAppearance appearance;
        appearance.closesOnBackgroundTap = c.closesOnBackgroundTap;
        appearance.tapGestureDisabled = c.tapGestureDisabled;
        auto alert = showAlert(appearance, {"OK"});
        // The title label's centre stands in for any point on the card.
        input().tap(c.onTheCard ? centre(inWindow(alert->titleLabel())) : kBesideTheCard);
        settle();
        // Only the first case closes: the option is on, the tap gesture is enabled, and the tap
        // lands beside the card.
        EXPECT_EQ(alert->superview() == nullptr, c.closes);
        // Holds in every case, whether or not the alert closed.
        EXPECT_EQ(appButtonTaps, 0) << "the tap reached the app under the alert";
        // Closes whatever is left so the next case starts with no alert.
        alert->close();
        settle();
    }
}

TEST_F(AlertViewTest, AButtonRunsItsActionOnceAndThenClosesTheAlertWhenAsked)
{
    for (bool closesOnButtonTap : {true, false}) {
        SCOPED_TRACE(closesOnButtonTap ? "closes" : "stays");
        AlertAppearance appearance;
        appearance.closesOnButtonTap = closesOnButtonTap;
        int taps = 0;
        auto alert = showAlert(appearance, {"OK"}, &taps);
        // Two quick taps: the second lands while the alert fades out, and must run nothing.
        const CGPoint ok = HeadlessInput::screenCenterOfView(input().findViewWithText("OK"));
        for (int i = 0; i < 2; ++i) {
            // Down and up pairs with no loop run between them, so the second tap arrives before
            // the first one's fade-out can finish.
            input().touchDown(0, ok);
            input().touchUp(0, ok);
        }
        settle();
        // Closing on tap lets only the first tap's action run; without it both run.
        EXPECT_EQ(taps, closesOnButtonTap ? 1 : 2);
        EXPECT_EQ(alert->superview() == nullptr, closesOnButtonTap);
        alert->close();
        settle();
        // With either setting, an explicit close removes the alert.
        EXPECT_EQ(alert->superview(), nullptr);
    }
}

TEST_F(AlertViewTest, AnActionMayCloseTheAlertItselfAndDropTheLastReference)
{
    auto alert = AlertView::alertWithAppearance();
    std::weak_ptr<AlertView> weak = alert;
    // Captures a weak pointer: a strong one would make the alert own itself and keep the last
    // check from passing.
    alert->addButton("OK", [weak] {
        if (auto a = weak.lock())
            a->close();
    });
    alert->showNotice("Title", "Subtitle");
    // From here on the test holds no strong reference; only what the kit itself keeps holds the
    // alert.
    alert.reset();
    settle();
    EXPECT_TRUE(input().tapView(input().findViewWithText("OK")));
    settle();
    // Expiry proves nothing kept the alert once its action had closed it.
    EXPECT_TRUE(weak.expired()) << "the window let go of the closed alert";
}

TEST_F(AlertViewTest, TheKitsCloseButtonOnlyCloses)
{
    struct Case {
        bool showCloseButton;
        std::optional<std::string> title;
        std::optional<std::string> shown; // the close button's title, when there is one
    } cases[] = {
        {true, std::nullopt, "Close"},
        {true, "Dismiss", "Dismiss"},
        {false, "Dismiss", std::nullopt},
    };
    for (const Case& c : cases) {
        // Cases: the default title "Close", a passed title that replaces it, and no close button
        // at all, which leaves only "OK".
        SCOPED_TRACE(c.title.value_or("no title"));
        AlertAppearance appearance;
        appearance.showCloseButton = c.showCloseButton;
        int taps = 0;
        auto alert = AlertView::alertWithAppearance(appearance);
        alert->addButton("OK", [&taps] { ++taps; });
        alert->showError("Title", "Subtitle", c.title);
        settle();
        // A passed title does not add a button; it only renames the kit's close button.
        EXPECT_EQ(alert->buttons().size(), c.shown ? 2u : 1u);
        if (c.shown) {
            ASSERT_TRUE(input().tapView(input().findViewWithText(*c.shown)));
            settle();
            EXPECT_EQ(alert->superview(), nullptr);
            // The close button closes without running the OK action.
            EXPECT_EQ(taps, 0);
        } else {
            EXPECT_EQ(input().findViewWithText("Close"), nullptr);
            alert->close();
            settle();
        }
    }
}

TEST_F(AlertViewTest, ButtonsStackOrShareOneRow)
{
    for (AlertButtonsLayout layout : {AlertButtonsLayoutVertical, AlertButtonsLayoutHorizontal}) {
        SCOPED_TRACE(layout);
        AlertAppearance appearance;
        appearance.buttonsLayout = layout;
        appearance.buttonHeight = 40;
        auto alert = showAlert(appearance, {"One", "Two"});
        auto buttons = alert->buttons();
        // Two added buttons plus the kit's close button.
        ASSERT_EQ(buttons.size(), 3u);
        const CGRect card = inWindow(alert->contentView());
        for (size_t i = 0; i < buttons.size(); ++i) {
            const CGRect b = inWindow(buttons[i]);
            EXPECT_DOUBLE_EQ(b.size.height, 40);
            EXPECT_TRUE(CGRectContainsRect(card, b));
            if (i == 0)
                continue;
            const CGRect before = inWindow(buttons[i - 1]);
            if (layout == AlertButtonsLayoutHorizontal) {
                EXPECT_DOUBLE_EQ(b.origin.y, before.origin.y);
                // In a row, every button is the same width and sits strictly to the right of the
                // one before.
                EXPECT_DOUBLE_EQ(b.size.width, before.size.width);
                EXPECT_GT(b.origin.x, CGRectGetMaxX(before));
            } else {
                EXPECT_DOUBLE_EQ(b.origin.x, before.origin.x);
                // Stacked buttons are 216 wide: the 240-point card less 12 points on each side.
                EXPECT_DOUBLE_EQ(b.size.width, 216);
                EXPECT_GT(b.origin.y, CGRectGetMaxY(before));
            }
        }
        alert->close();
        settle();
    }
}

TEST_F(AlertViewTest, TheCardKeepsItsLeastHeightGrowsForMoreAndCutsTheSubtitleAtTextHeight)
{
    std::string longText;
    // Sixty repetitions of "word " make 300 bytes, enough to pass the subtitle's height cap.
    for (int i = 0; i < 60; ++i)
        longText += "word ";
    struct Case {
        const char* subtitle;
        int buttons;
        bool atLeastHeight; // the card is exactly windowHeight
        bool subtitleCut;   // the subtitle is textHeight high
    } cases[] = {
        {"Short.", 0, true, false},
        {"Short.", 4, false, false},
        {longText.c_str(), 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " buttons, " + std::to_string(std::string(c.subtitle).size()) + " bytes");
        AlertAppearance appearance;
        // Without the close button the card holds exactly `c.buttons` buttons.
        appearance.showCloseButton = false;
        auto alert = AlertView::alertWithAppearance(appearance);
        for (int i = 0; i < c.buttons; ++i)
            alert->addButton("B" + std::to_string(i), {});
        alert->showNotice("Title", c.subtitle);
        settle();
        const CGRect card = inWindow(alert->contentView());
        const CGRect subtitle = inWindow(alert->subtitleLabel());
        // With no buttons and a short subtitle the card stays at its least height of 178; four
        // buttons push it past that.
        if (c.atLeastHeight)
            EXPECT_DOUBLE_EQ(card.size.height, 178);
        else
            EXPECT_GT(card.size.height, 178);
        // The long subtitle is cut at 90 points, and every subtitle stays inside the card.
        if (c.subtitleCut)
            EXPECT_DOUBLE_EQ(subtitle.size.height, 90);
        else
            EXPECT_LT(subtitle.size.height, 90);
        EXPECT_TRUE(CGRectContainsRect(card, subtitle));
        alert->close();
        settle();
    }
}

TEST_F(AlertViewTest, ALongTitleShrinksNoFurtherThanItsMinimumScale)
{
    struct Case {
        CGFloat minimumScale;
        CGFloat least, most;
    } cases[] = {{1.0, 20, 20}, {0.5, 10, 19.5}, {0.95, 19, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimumScale);
        AlertAppearance appearance;
        appearance.titleMinimumScaleFactor = c.minimumScale;
        auto alert = AlertView::alertWithAppearance(appearance);
        alert->showError("A title far too long for the card it is in", "Subtitle");
        settle();
        const CGFloat size = alert->titleLabel()->font()->pointSize();
        EXPECT_GE(size, c.least);
        EXPECT_LE(size, c.most);
        alert->close();
        settle();
    }
}

TEST_F(AlertViewTest, UnusableAppearanceValuesFallBackToTheKitsOwn)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AlertAppearance appearance;
    // Each value is out of range, not a number, infinite, zero or null; the checks below pin what
    // the kit uses instead.
    appearance.shadowOpacity = 7;
    appearance.circleHeight = -56;
    appearance.windowWidth = nan;
    appearance.buttonHeight = std::numeric_limits<double>::infinity();
    appearance.titleMinimumScaleFactor = 0;
    appearance.titleFont = nullptr;
    appearance.buttonFont = nullptr;
    appearance.titleColor = nullptr;
    appearance.contentViewColor = nullptr;
    auto alert = showAlert(appearance, {"OK"});
    // With an opacity of 7 the background view ends at alpha 1 and the corner pixel at pure black.
    EXPECT_DOUBLE_EQ(alert->backgroundView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(inWindow(alert->contentView()).size.width, 240);
    EXPECT_DOUBLE_EQ(alert->circleView()->bounds().size.width, 56);
    // The defaults in use: card 240 wide, circle 56, button height 45, title 20 points.
    EXPECT_DOUBLE_EQ(alert->buttons()[0]->bounds().size.height, 45);
    EXPECT_EQ(alert->titleLabel()->font()->pointSize(), 20);
    EXPECT_TRUE(near(pixel({5, 5}), 0, 0, 0));
}

TEST_F(AlertViewTest, TheCardNarrowsToFitTheWindow)
{
    AlertAppearance appearance;
    appearance.windowWidth = 1000;
    auto alert = showAlert(appearance, {"OK"});
    const CGRect card = inWindow(alert->contentView());
    // Asked for 1000 points on a 400-point screen, the card keeps a 16-point margin on each side:
    // 368 wide at x 16.
    EXPECT_DOUBLE_EQ(card.origin.x, 16);
    EXPECT_DOUBLE_EQ(card.size.width, 400 - 32);
}

TEST_F(AlertViewTest, ATimeOutClosesItAndItIsShownOnlyOnce)
{
    auto alert = AlertView::alertWithAppearance();
    // The fourth argument is a two-second timeout.
    alert->showNotice("Title", "Subtitle", std::nullopt, 2);
    // Ignored while the first show is up: the title is checked right away, with no settle, and is
    // still "Title".
    alert->showNotice("Again", "Subtitle");
    EXPECT_EQ(alert->titleLabel()->text(), "Title");
    screen().runForSeconds(1.5);
    EXPECT_TRUE(alert->isShowing());
    // At 2.5 seconds the two-second timeout has passed and the alert is gone.
    screen().runForSeconds(1);
    EXPECT_FALSE(alert->isShowing());
    EXPECT_EQ(alert->superview(), nullptr);
    // Closed for good: showing it again puts nothing on screen.
    alert->showNotice("Again", "Subtitle");
    EXPECT_EQ(alert->superview(), nullptr);
}
