// The main screen as the app's storyboard builds it, on the headless screen and the test's clock:
// the intro's start state, its chain and its end, taps during the intro, the settings alert, the
// banner collapse after the tracking answer, and the screen's small answers.

#include "Alert.h"
#include "AppTestEnvironment.h"
#include "MainViewController.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "foundation/NSBundle.h"
#include "kits/AdBannerView.h"
#include "kits/AlertView.h"
#include "uikit/CALayer.h"
#include "uikit/UIButton.h"
#include "uikit/UIColor.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// One frame of the display link.
constexpr double kFrame = 1.0 / 60;

bool sameColor(const UIColorPtr& a, const UIColorPtr& b)
{
    return a && b && a->isEqual(*b);
}
bool sameColor(const CGColorRef& a, const UIColorPtr& b)
{
    return a && b && b->CGColor() && *a == *b->CGColor();
}

class MainScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedSize = UIScreen::mainScreen()->bounds().size;
        savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), 1);
        screen.emplace();
        input.emplace(*screen);
        auto storyboard = UIStoryboard::storyboardWithName("Main", NSBundle::mainBundle());
        ASSERT_TRUE(storyboard);
        controller = std::dynamic_pointer_cast<MainViewController>(storyboard->instantiateInitialViewController());
        ASSERT_TRUE(controller);
    }
    void TearDown() override
    {
        // Whatever alert a test opened goes with the screen.
        if (auto alert = input->findViewOfClass<AlertView>())
            alert->removeFromSuperview();
        screen->window()->setRootViewController(nullptr);
        input.reset();
        screen.reset();
        UIScreen::setMainScreenSize(savedSize, savedScale);
    }

    // Shows the screen: its view loads and the intro starts.
    void show() { screen->window()->setRootViewController(controller); }

    std::optional<HeadlessScreen> screen;
    std::optional<HeadlessInput> input;
    std::shared_ptr<MainViewController> controller;
    CGSize savedSize;
    CGFloat savedScale = 1;
};

} // namespace

TEST_F(MainScreenTest, TheStoryboardConnectsAllSixOutlets)
{
    controller->loadViewIfNeeded();
    EXPECT_TRUE(controller->zym.lock());
    EXPECT_TRUE(controller->editor.lock());
    EXPECT_TRUE(controller->desc.lock());
    EXPECT_TRUE(controller->settings.lock());
    EXPECT_TRUE(controller->mediaButton.lock());
    EXPECT_TRUE(controller->banner.lock());
}

TEST_F(MainScreenTest, TheIntroStartsHiddenSlidesInInOrderAndEndsWithAUsableMediaButton)
{
    show();
    auto zym = controller->zym.lock();
    auto editor = controller->editor.lock();
    auto desc = controller->desc.lock();
    auto settings = controller->settings.lock();
    auto media = controller->mediaButton.lock();
    ASSERT_TRUE(zym && editor && desc && settings && media);

    int mediaTaps = 0;
    media->addTarget(std::weak_ptr<void>(controller), [&](const std::shared_ptr<UIControl>&) { ++mediaTaps; },
                     UIControlEventTouchUpInside);

    const double start = MediaClock::now();
    const auto runUntil = [&](double seconds) { screen->runForSeconds(start + seconds - MediaClock::now()); };

    // Start state, right after viewDidLoad.
    EXPECT_EQ(zym->presentationTransform().ty, -250);
    EXPECT_EQ(editor->presentationTransform().ty, -250);
    EXPECT_EQ(settings->presentationAlpha(), 0);
    EXPECT_EQ(desc->presentationAlpha(), 0);
    EXPECT_FALSE(media->isEnabled());
    EXPECT_TRUE(sameColor(media->titleColorForState(UIControlStateNormal), UIColor::grayColor()));
    EXPECT_TRUE(sameColor(media->layer()->borderColor(), UIColor::lightGrayColor()));
    EXPECT_EQ(media->layer()->borderWidth(), 1);
    EXPECT_EQ(media->layer()->cornerRadius(), 10);

    // Half-way through the first spring: the first title moves, the second waits its turn.
    runUntil(0.45);
    EXPECT_GT(zym->presentationTransform().ty, -250);
    EXPECT_LT(zym->presentationTransform().ty, 0);
    EXPECT_EQ(editor->presentationTransform().ty, -250);

    // During the fade the button still takes no tap.
    runUntil(1.6);
    EXPECT_GT(settings->presentationAlpha(), 0);
    EXPECT_LT(settings->presentationAlpha(), 1);
    const CGPoint center = HeadlessInput::screenCenterOfView(media);
    input->touchDown(0, center);
    input->touchUp(0, center);
    ASSERT_LT(MediaClock::now() - start, 1.8);
    EXPECT_EQ(mediaTaps, 0);
    EXPECT_FALSE(media->isEnabled());

    // 1.8 s after the start (0.9 + 0.6 + 0.3), give or take the frame on which each of the three
    // hand-offs of the chain is noticed, everything is at its end.
    runUntil(1.8 + 3 * kFrame);
    EXPECT_TRUE(CGAffineTransformIsIdentity(zym->presentationTransform()));
    EXPECT_TRUE(CGAffineTransformIsIdentity(editor->presentationTransform()));
    EXPECT_EQ(settings->presentationAlpha(), 1);
    EXPECT_EQ(desc->presentationAlpha(), 1);
    EXPECT_TRUE(media->isEnabled());
    EXPECT_TRUE(sameColor(media->titleColorForState(UIControlStateNormal), UIColor::blackColor()));
    EXPECT_TRUE(sameColor(media->layer()->borderColor(), UIColor::blackColor()));

    ASSERT_TRUE(input->tapView(media));
    EXPECT_EQ(mediaTaps, 1);
}

TEST_F(MainScreenTest, TheSettingsButtonShowsTheSettingsAlert)
{
    show();
    screen->runForSeconds(2);
    EXPECT_FALSE(input->findViewOfClass<AlertView>());
    ASSERT_TRUE(input->tapView(controller->settings.lock()));
    screen->runForSeconds(1);
    auto alert = input->findViewOfClass<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isShowing());
    EXPECT_EQ(alert->titleLabel()->text(), "Settings");
    EXPECT_EQ(alert->subtitleLabel()->text().value_or("").rfind("\xF0\x9F\x93\xAA ", 0), 0u);
}

// Esc is an alert's cancel where it has one: the settings alert's Close button; the no-internet
// alert has none (only its button closes it), so Esc leaves it.
TEST_F(MainScreenTest, EscClosesTheSettingsAlertButNotTheNoInternetAlert)
{
    show();
    screen->runForSeconds(2);
    ASSERT_TRUE(input->tapView(controller->settings.lock()));
    screen->runForSeconds(1);
    ASSERT_TRUE(input->findViewOfClass<AlertView>());
    input->pressKey(UIKeyboardHIDUsageKeyboardEscape);
    screen->runForSeconds(1);
    EXPECT_FALSE(input->findViewOfClass<AlertView>());

    Alert::showNoInternet();
    screen->runForSeconds(1);
    input->pressKey(UIKeyboardHIDUsageKeyboardEscape);
    screen->runForSeconds(1);
    auto alert = input->findViewOfClass<AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isShowing());
}

TEST_F(MainScreenTest, TheBannerSlotCollapsesOnceTheTrackingAnswerArrives)
{
    show();
    auto banner = controller->banner.lock();
    ASSERT_TRUE(banner);
    const CGRect before = banner->frame();
    ASSERT_GT(before.size.height, 0);

    // The answer comes from a background queue; give it a generous bound to arrive.
    for (int i = 0; i < 2000 && banner->frame().size.height > 0; ++i) {
        screen->runForSeconds(0.01);
        if (banner->frame().size.height > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(banner->frame().size.height, 0);
    EXPECT_EQ(CGRectGetMaxY(banner->frame()), CGRectGetMaxY(before)) << "the slot stays on the screen's lower edge";
}

TEST_F(MainScreenTest, AnswersDarkStatusBarContentAndKeepsOneShareObject)
{
    EXPECT_EQ(controller->preferredStatusBarStyle(), UIStatusBarStyleDarkContent);
    auto first = controller->snapAPI();
    ASSERT_TRUE(first);
    EXPECT_EQ(controller->snapAPI(), first);
}
