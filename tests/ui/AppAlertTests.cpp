// The app's two alerts on a phone-sized headless screen: what they say, how they close, and the
// pages their buttons open (through a stand-in URL opener that records its argument).

#include "Alert.h"

#include "../unit/foundation/FoundationTestSupport.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "foundation/NSFileManager.h"
#include "kits/AlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

class AppAlertTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
        m_home.emplace("XDG_DATA_HOME", m_folder / "data");
        m_screen.emplace();
        m_input.emplace(*m_screen);
        // Something of the app under the alert, to see the dimming over it.
        auto app = UIView::make<UIView>(m_screen->window()->bounds());
        app->setBackgroundColor(UIColor::colorWithRed(0.93, 0.95, 1, 1));
        auto bar = UIView::make<UIView>(CGRectMake(0, 0, 390, 120));
        bar->setBackgroundColor(UIColor::colorWithRed(1, 0.8, 0, 1));
        app->addSubview(bar);
        m_screen->window()->addSubview(app);

        // The opener writes its one argument into a file, then renames it into place.
        m_opened = m_folder / "opened";
        const std::string opener = m_folder / "opener.sh";
        writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + m_opened + ".part' && mv '" + m_opened + ".part' '" + m_opened + "'\n");
        ::chmod(opener.c_str(), 0755);
        UIApplication::setURLOpener(opener);
        settle();
    }
    void TearDown() override
    {
        UIApplication::setURLOpener("");
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        m_input.reset();
        m_screen.reset();
        m_home.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    void settle() { screen().runForSeconds(1); }

    std::shared_ptr<AlertView> shownAlert() { return input().findViewOfClass<AlertView>(); }

    // What the URL opener was given; nullopt when it was not run within a few seconds.
    std::optional<std::string> openedURL()
    {
        for (int i = 0; i < 500; ++i) {
            screen().runUntilIdle();
            std::ifstream in(m_opened, std::ios::binary);
            if (in)
                return std::string(std::istreambuf_iterator<char>(in), {});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    // Whether the URL opener has run, given half a second to do so.
    bool openerRan()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        screen().runUntilIdle();
        return std::filesystem::exists(m_opened);
    }

    // For looking at; written next to the test program.
    void saveScreenshot(const std::string& name)
    {
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

    // A point on the dimmed screen well away from the card.
    static constexpr CGPoint kBesideTheCard{40, 780};

private:
    TempFolder m_folder;
    std::optional<ScopedEnv> m_home;
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    std::string m_opened;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

} // namespace

TEST_F(AppAlertTest, TheNoInternetAlertStaysUntilItsSettingsButtonOpensTheAppSettings)
{
    Alert::showNoInternet();
    settle();
    saveScreenshot("no_internet_alert");
    auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(input().findViewWithText("Error"), nullptr);
    EXPECT_NE(input().findViewWithText("Internet Connection not Available!"), nullptr);
    EXPECT_EQ(input().findViewWithText("Close"), nullptr) << "no close button";
    auto buttons = alert->buttons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->currentTitle(), "Settings \xE2\x9A\x99");
    EXPECT_EQ(buttons[0]->titleLabel()->font()->face().weight, 700);

    // The dimming: the app's white-blue at 30 per cent.
    auto shot = screen().screenshot();
    auto dim = shot->pixelAt(40 * 3, 780 * 3);
    EXPECT_NEAR(dim.r, 0.3 * 0.93 * 255, 3);
    EXPECT_NEAR(dim.b, 0.3 * 255, 3);

    input().tap(kBesideTheCard);
    settle();
    EXPECT_EQ(shownAlert(), alert) << "a tap beside the alert closed it";
    EXPECT_FALSE(openerRan());

    ASSERT_TRUE(input().tapView(buttons[0]));
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(alert->superview(), nullptr);
    // The app's settings page is its data folder.
    auto documents = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(openedURL(), documents.front()->URLByDeletingLastPathComponent()->path());
}

TEST_F(AppAlertTest, TheSettingsAlertShowsTheSupportAddressAndItsButtonOpensTheProfile)
{
    Alert::showSettings();
    settle();
    saveScreenshot("settings_alert");
    auto alert = shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->titleLabel()->text(), "Settings");
    EXPECT_EQ(alert->subtitleLabel()->text(), std::string("\xF0\x9F\x93\xAA ") + supportEmail);
    auto profile = input().findViewWithText("Add me on \xF0\x9F\x91\xBB");
    ASSERT_NE(profile, nullptr);

    ASSERT_TRUE(input().tapView(profile));
    settle();
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(openedURL(), std::string(profileURL));
}

TEST_F(AppAlertTest, TheSettingsAlertCanBeLeftWithoutOpeningAnything)
{
    for (bool closeButton : {true, false}) {
        SCOPED_TRACE(closeButton ? "close button" : "tap beside it");
        Alert::showSettings();
        settle();
        ASSERT_NE(shownAlert(), nullptr);
        if (closeButton)
            ASSERT_TRUE(input().tapView(input().findViewWithText(AlertView::defaultCloseButtonTitle)));
        else
            input().tap(kBesideTheCard);
        settle();
        EXPECT_EQ(shownAlert(), nullptr);
    }
    EXPECT_FALSE(openerRan());
}
