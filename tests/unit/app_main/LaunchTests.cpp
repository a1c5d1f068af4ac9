// The app's start: the launch and scene-connection sequences, the scene configuration, and a
// whole start through UIApplicationMain on a headless backend, with the update checks reading a
// local manifest.

#include "AppDelegate.h"
#include "AppTestEnvironment.h"
#include "MainViewController.h"
#include "SceneDelegate.h"

#include "foundation/MediaClock.h"
#include "foundation/NSRunLoop.h"
#include "kits/AdvertisingSDK.h"
#include "kits/AppUpdatePrompt.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationMain.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UISceneConfiguration.h"
#include "uikit/UISceneSession.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"
#include "uikit/UIWindowScene.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Standard output goes to a file while it lives, so a test can wait for what background checks
// print; each check that succeeds prints one "Action  " line.
class StdoutFile {
public:
    StdoutFile() : m_path(AppTestEnvironment::root() + "/stdout.txt")
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutFile()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    std::string text() const
    {
        std::fflush(stdout);
        std::ifstream in(m_path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Waits (60 s at most) until `count` checks have reported, then a moment for any extra one.
    int checksReported(int count) const
    {
        for (int i = 0; i < 6000 && reports() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return reports();
    }

private:
    int reports() const
    {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find("Action  "); at != std::string::npos; at = all.find("Action  ", at + 1))
            ++n;
        return n;
    }
    std::string m_path;
    int m_saved = -1;
};

void useOtherRules()
{
    AppUpdatePrompt::shared()->setRules(AppUpdateRules(AppUpdatePreset::critical, 7));
}

} // namespace

TEST(AppDelegate, EverySessionGetsTheDefaultConfigurationWithItsOwnRole)
{
    auto delegate = std::make_shared<AppDelegate>();
    EXPECT_FALSE(delegate->window());
    for (const std::string& role : {std::string(UIWindowSceneSessionRoleApplication), std::string("CPTemplateApplicationSceneSessionRoleApplication"), std::string()}) {
        auto session = std::make_shared<UISceneSession>(role, "session-1");
        auto configuration = delegate->applicationConfigurationForConnectingSceneSession(UIApplication::sharedApplication(), session, nullptr);
        ASSERT_TRUE(configuration);
        EXPECT_EQ(configuration->name(), "Default Configuration");
        EXPECT_EQ(configuration->role(), role);
    }
}

TEST(AppDelegate, LaunchingStartsTheAdsAndOneCheckUnderTheCriticalRulesAndSaysYes)
{
    StdoutFile out;
    auto delegate = std::make_shared<AppDelegate>();
    useOtherRules();
    EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(), std::nullopt));
    EXPECT_TRUE(AdvertisingSDK::sharedInstance()->isStarted());
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().preset(), AppUpdatePreset::critical);
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 0);

    useOtherRules();
    EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(UIApplication::sharedApplication(),
                                                                   UIApplicationLaunchOptions{{"url", "file:///tmp/a.jpg"}}));
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 0);
    EXPECT_EQ(out.checksReported(2), 2);
}

TEST(SceneDelegate, OnlyAWindowSceneSetsUpTheUpdatePromptAgain)
{
    StdoutFile out;
    auto delegate = std::make_shared<SceneDelegate>();
    auto session = std::make_shared<UISceneSession>(UIWindowSceneSessionRoleApplication, "session-2");

    useOtherRules();
    delegate->sceneWillConnectToSession(std::make_shared<UIScene>(session), session, nullptr);
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 7) << "a scene without windows is left alone";
    delegate->sceneWillConnectToSession(nullptr, session, nullptr);
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 7);

    delegate->sceneWillConnectToSession(std::make_shared<UIWindowScene>(session), session, nullptr);
    EXPECT_EQ(AppUpdatePrompt::shared()->rules().daysAfterRelease(), 0);
    EXPECT_EQ(out.checksReported(1), 1);
}

// The program's start as main() makes it, on a headless backend: the storyboard's main screen
// plays its intro, and the launch and the scene each start one update check.
TEST(AppStart, ANormalLaunchShowsTheMainScreenAndStartsTwoChecks)
{
    const CGSize savedSize = UIScreen::mainScreen()->bounds().size;
    const CGFloat savedScale = UIScreen::mainScreen()->scale();
    StdoutFile out;
    bool shown = false;
    UIApplication::setBackend([&](const std::shared_ptr<UIWindow>& window) {
        shown = true;
        MediaClock::useManualClock();
        auto screen = std::dynamic_pointer_cast<MainViewController>(window->rootViewController());
        EXPECT_TRUE(screen);
        auto media = screen ? screen->mediaButton.lock() : nullptr;
        EXPECT_TRUE(media && !media->isEnabled());
        NSRunLoop::mainRunLoop()->runForSeconds(2);
        EXPECT_TRUE(media && media->isEnabled());
        window->renderFrame();
        MediaClock::useSystemClock();
        return 0;
    });
    std::string program = "app_main_tests";
    std::string option = "--screen=390x844@1";
    char* argv[] = {program.data(), option.data(), nullptr};
    EXPECT_EQ(UIApplicationMain(2, argv, std::nullopt, NSStringFromClass<AppDelegate>()), 0);
    UIApplication::setBackend(nullptr);
    UIScreen::setMainScreenSize(savedSize, savedScale);

    EXPECT_TRUE(shown);
    EXPECT_TRUE(std::dynamic_pointer_cast<AppDelegate>(UIApplication::sharedApplication()->delegate()));
    EXPECT_EQ(out.checksReported(2), 2);
    const std::string text = out.text();
    EXPECT_NE(text.find("Action  "), std::string::npos) << text;
}

// The window and its renderer take their time to come up (about a second with a software
// renderer), after the main screen has loaded and started its intro. That time is not the
// intro's: the first frame shown has both titles 250 points up, and the chain plays its full
// length from there.
TEST(AppStart, TheFirstFrameShownHasTheIntroAtItsStartHoweverLongTheWindowTookToOpen)
{
    const CGSize savedSize = UIScreen::mainScreen()->bounds().size;
    const CGFloat savedScale = UIScreen::mainScreen()->scale();
    StdoutFile out;
    UIApplication::setBackend([&](const std::shared_ptr<UIWindow>& window) {
        MediaClock::useManualClock();
        MediaClock::advance(1.5); // the window opening
        auto screen = std::dynamic_pointer_cast<MainViewController>(window->rootViewController());
        auto zym = screen ? screen->zym.lock() : nullptr;
        auto editor = screen ? screen->editor.lock() : nullptr;
        auto media = screen ? screen->mediaButton.lock() : nullptr;
        EXPECT_TRUE(zym && editor && media);
        if (zym && editor && media) {
            const auto& loop = NSRunLoop::mainRunLoop();
            loop->runUntilIdle(); // the first frame
            window->renderFrame();
            EXPECT_EQ(zym->presentationTransform().ty, -250);
            EXPECT_EQ(editor->presentationTransform().ty, -250);
            // Where "Zym" comes to rest (its box in the window, the transform aside) there is
            // nothing of it yet.
            const auto shot = window->renderer().snapshot();
            const CGPoint origin = zym->superview()->convertPointToView(zym->frame().origin, nullptr);
            const CGRect rest = {origin, zym->bounds().size};
            int ink = 0;
            for (int y = int(CGRectGetMinY(rest)); shot && y < int(CGRectGetMaxY(rest)); ++y)
                for (int x = int(CGRectGetMinX(rest)); x < int(CGRectGetMaxX(rest)); ++x)
                    ink += shot->pixelAt(size_t(x), size_t(y)).r < 80;
            EXPECT_EQ(ink, 0) << "the first frame shows \"Zym\" already at rest";

            loop->runForSeconds(0.45);
            EXPECT_GT(zym->presentationTransform().ty, -250);
            EXPECT_LT(zym->presentationTransform().ty, 0);
            EXPECT_FALSE(media->isEnabled());
            loop->runForSeconds(1.5);
            EXPECT_TRUE(CGAffineTransformIsIdentity(editor->presentationTransform()));
            EXPECT_TRUE(media->isEnabled());
        }
        MediaClock::useSystemClock();
        return 0;
    });
    std::string program = "app_main_tests";
    std::string option = "--screen=390x844@1";
    char* argv[] = {program.data(), option.data(), nullptr};
    EXPECT_EQ(UIApplicationMain(2, argv, std::nullopt, NSStringFromClass<AppDelegate>()), 0);
    UIApplication::setBackend(nullptr);
    UIScreen::setMainScreenSize(savedSize, savedScale);
    out.checksReported(2);
}
