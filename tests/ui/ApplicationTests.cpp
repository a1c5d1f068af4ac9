// The application's start through UIApplicationMain on a headless backend: the delegates'
// callbacks in order, the scene configuration matched against the property list, the window built
// from the storyboard; starts that fail end the process with a line that says why; the property
// list's own mistakes; and opening URLs through the desktop's opener.
//
// The program's folder is its main bundle: the build copies tests/fixtures/application (the
// property list and the storyboard) beside it.

#include "StoryboardTestSupport.h"

#include "foundation/MediaClock.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSRunLoop.h"
#include "uikit/ApplicationPropertyList.h"
#include "uikit/ClassRegistry.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationMain.h"
#include "uikit/UILabel.h"
#include "uikit/UISceneConfiguration.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"
#include "uikit/UIWindowScene.h"
#include "uikit/UIWindowSceneDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each delegate callback and the backend append one line to `gEvents`, and tests compare the whole
// sequence. SetUp clears it and resets `gAnswer` so that no earlier test leaks into the next.
std::vector<std::string> gEvents;
// What the app delegate answers for the connecting session.
enum class Answer { DefaultConfiguration, Nothing, UnknownName } gAnswer = Answer::DefaultConfiguration;

// Has no members of its own. It exists so that a principal class given by name can be told apart
// from a plain UIApplication after the run.
class RecordingApplication : public UIApplication {};

class RecordingAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::optional<UIApplicationLaunchOptions>& launchOptions) override
    {
        gEvents.push_back(std::string("launched ") + (launchOptions ? "with options" : "without options"));
        EXPECT_EQ(application, UIApplication::sharedApplication());
        return true;
    }
    // Answers according to `gAnswer`: no configuration, the declared "Default Configuration", or
    // the undeclared name "Nope" that the failing-start case depends on. The session's role is
    // passed through unchanged.
    std::shared_ptr<UISceneConfiguration> applicationConfigurationForConnectingSceneSession(
        const std::shared_ptr<UIApplication>&, const std::shared_ptr<UISceneSession>& session,
        const std::shared_ptr<UISceneConnectionOptions>& options) override
    {
        gEvents.push_back("configuration for " + session->role());
        EXPECT_TRUE(options);
        if (gAnswer == Answer::Nothing)
            return nullptr;
        return UISceneConfiguration::initWithName(gAnswer == Answer::DefaultConfiguration ? "Default Configuration" : "Nope",
                                                  session->role());
    }
    // Logs how many sessions were discarded; a full run expects exactly "discarded 1".
    void applicationDidDiscardSceneSessions(const std::shared_ptr<UIApplication>&,
                                            const std::vector<std::shared_ptr<UISceneSession>>& sessions) override
    {
        gEvents.push_back("discarded " + std::to_string(sessions.size()));
    }
};

class RecordingSceneDelegate : public UIResponder, public UIWindowSceneDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return m_window; }
    // Logs "window set", which the first test expects after "view loaded" and before the scene
    // connects. `window()` returns whatever was stored here.
    void setWindow(const std::shared_ptr<UIWindow>& window) override
    {
        gEvents.push_back("window set");
        m_window = window;
    }
    void sceneWillConnectToSession(const std::shared_ptr<UIScene>& scene, const std::shared_ptr<UISceneSession>& session,
                                   const std::shared_ptr<UISceneConnectionOptions>&) override
    {
        gEvents.push_back(std::dynamic_pointer_cast<UIWindowScene>(scene) ? "connect window scene" : "connect other scene");
        EXPECT_EQ(scene->session(), session);
        EXPECT_EQ(session->scene(), scene);
        EXPECT_EQ(session->configuration()->name(), "Default Configuration");
        // At connect time the window may already be set but must not be key yet.
        EXPECT_FALSE(m_window && m_window->isKeyWindow()) << "the window is made key after the scene connects";
    }
    void sceneWillEnterForeground(const std::shared_ptr<UIScene>& scene) override { gEvents.push_back("foreground"); }
    void sceneDidBecomeActive(const std::shared_ptr<UIScene>& scene) override
    {
        gEvents.push_back("active");
        EXPECT_EQ(scene->activationState(), UISceneActivationStateForegroundActive);
    }
    void sceneWillResignActive(const std::shared_ptr<UIScene>&) override { gEvents.push_back("resign"); }
    void sceneDidEnterBackground(const std::shared_ptr<UIScene>&) override { gEvents.push_back("background"); }
    void sceneDidDisconnect(const std::shared_ptr<UIScene>&) override { gEvents.push_back("disconnect"); }

private:
    std::shared_ptr<UIWindow> m_window;
};

class RecordingController : public UIViewController {
public:
    // A weak reference, filled by the storyboard through the "label" outlet registered below.
    std::weak_ptr<UILabel> label;
    void viewDidLoad() override
    {
        UIViewController::viewDidLoad();
        gEvents.push_back("view loaded");
    }
};

void registerApplicationClasses()
{
    // `call_once` keeps the registrations to a single pass per process, although every test's
    // SetUp calls this on the shared registry.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = ClassRegistry::shared();
        registry.registerClass<RecordingApplication, UIApplication>("RecordingApplication");
        registry.registerClass<RecordingAppDelegate, UIResponder>("RecordingAppDelegate");
        registry.registerClass<RecordingSceneDelegate, UIResponder>("RecordingSceneDelegate");
        // Binds the storyboard outlet named "label" to the member, so `root->label` is set once
        // the storyboard has loaded.
        registry.registerClass<RecordingController, UIViewController>("RecordingController").outlet("label", &RecordingController::label);
    });
}

// Builds a C-style argv with a program name in front. For {"--screen", "300x500@1"}, argc is 3.
// The pointers refer into `arguments`, which outlives the call.
int runMain(std::vector<std::string> arguments, const std::optional<std::string>& principal,
            const std::optional<std::string>& delegate)
{
    arguments.insert(arguments.begin(), "ui_application_tests");
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // argv ends in a null pointer, which the passed count does not include.
    argv.push_back(nullptr);
    return UIApplicationMain(int(arguments.size()), argv.data(), principal, delegate);
}

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The threadsafe style runs each EXPECT_EXIT in a re-executed copy of the program instead
        // of forking this process, which may have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        registerApplicationClasses();
        gEvents.clear();
        gAnswer = Answer::DefaultConfiguration;
        // The main screen is shared between tests, so SetUp saves its size and scale and TearDown
        // puts them back.
        savedSize = UIScreen::mainScreen()->bounds().size;
        savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(200, 300), 1);
    }
    void TearDown() override
    {
        // Clears the backend so that no later test inherits this test's one.
        UIApplication::setBackend(nullptr);
        UIScreen::setMainScreenSize(savedSize, savedScale);
    }

    CGSize savedSize;
    CGFloat savedScale = 1;
};

// A headless backend: lets the window settle on the test's clock, paints it, and reports.
int headlessBackend(const std::shared_ptr<UIWindow>& window, std::function<void(const std::shared_ptr<UIWindow>&)> check)
{
    // "shown" marks when the backend runs, which is between "active" and "resign" in the expected
    // order.
    gEvents.push_back("shown");
    // The one second of settling runs on the manual clock. The system clock is restored before the
    // returned status becomes UIApplicationMain's result.
    MediaClock::useManualClock();
    NSRunLoop::mainRunLoop()->runForSeconds(1);
    window->renderFrame();
    check(window);
    MediaClock::useSystemClock();
    return 0;
}

TEST_F(ApplicationTest, StartsTheDelegatesInOrderAndShowsTheStoryboardsWindowUntilItCloses)
{
    UIApplication::setBackend([](const std::shared_ptr<UIWindow>& window) {
        return headlessBackend(window, [](const std::shared_ptr<UIWindow>& w) {
            EXPECT_TRUE(w->isKeyWindow());
            EXPECT_FALSE(w->isHidden());
            // The size comes from --screen 300x500@1, not from the 200×300 set in SetUp.
            EXPECT_EQ(w->bounds(), CGRectMake(0, 0, 300, 500)) << "the --screen option sizes the screen";
            auto root = std::dynamic_pointer_cast<RecordingController>(w->rootViewController());
            ASSERT_TRUE(root);
            ASSERT_TRUE(root->label.lock());
            EXPECT_EQ(root->label.lock()->text(), "Started");
            // The storyboard's root view fills the window with its colour (#2060C0).
            const CGImageRef pixels = w->renderer().snapshot();
            ASSERT_TRUE(pixels);
            // The point (150,400) lies inside the 300×500 window.
            const auto p = pixels->pixelAt(150, 400);
            EXPECT_NEAR(p.r, 0x20, 2);
            EXPECT_NEAR(p.g, 0x60, 2);
            EXPECT_NEAR(p.b, 0xC0, 2);
            // Scene and window belong together.
            auto scenes = UIApplication::sharedApplication()->connectedScenes();
            ASSERT_EQ(scenes.size(), 1u);
            auto windowScene = std::dynamic_pointer_cast<UIWindowScene>(scenes[0]);
            ASSERT_TRUE(windowScene);
            EXPECT_EQ(windowScene->keyWindow(), w);
            auto delegate = std::dynamic_pointer_cast<RecordingSceneDelegate>(windowScene->delegate());
            ASSERT_TRUE(delegate);
            EXPECT_EQ(delegate->window(), w);
        });
    });
    // The principal class is given as a plain name, and the delegate's name comes from
    // `NSStringFromClass`.
    EXPECT_EQ(runMain({"--screen", "300x500@1"}, "RecordingApplication", NSStringFromClass<RecordingAppDelegate>()), 0);

    EXPECT_EQ(gEvents, (std::vector<std::string>{
                           "launched without options",
                           "configuration for UIWindowSceneSessionRoleApplication",
                           "view loaded",
                           "window set",
                           "connect window scene",
                           "foreground",
                           "active",
                           "shown",
                           "resign",
                           "background",
                           "disconnect",
                           "discarded 1",
                       }));
    auto application = UIApplication::sharedApplication();
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingApplication>(application)) << "the principal class is made by name";
    EXPECT_TRUE(std::dynamic_pointer_cast<RecordingAppDelegate>(application->delegate()));
    // After the run, no scene stays connected and no session stays open.
    EXPECT_TRUE(application->connectedScenes().empty());
    EXPECT_TRUE(application->openSessions().empty());
}

TEST_F(ApplicationTest, WithoutADelegateAnswerTheFirstConfigurationOfTheRoleIsUsed)
{
    // With no configuration from the delegate, the first entry declared for the role is used.
    gAnswer = Answer::Nothing;
    bool shown = false;
    UIApplication::setBackend([&](const std::shared_ptr<UIWindow>& window) {
        return headlessBackend(window, [&](const std::shared_ptr<UIWindow>& w) {
            shown = true;
            // "Plain Configuration": the same storyboard, but no scene delegate.
            auto scene = UIApplication::sharedApplication()->connectedScenes().at(0);
            EXPECT_FALSE(scene->delegate());
            EXPECT_EQ(scene->session()->configuration()->name(), "Plain Configuration");
            EXPECT_TRUE(std::dynamic_pointer_cast<RecordingController>(w->rootViewController()));
        });
    });
    EXPECT_EQ(runMain({}, std::nullopt, "RecordingAppDelegate"), 0);
    EXPECT_TRUE(shown);
    // That configuration has no scene delegate, so "connect window scene" is never logged.
    EXPECT_TRUE(std::find(gEvents.begin(), gEvents.end(), "connect window scene") == gEvents.end());
}

// A start that cannot go on ends the process with the failing status and a line that says why.
TEST_F(ApplicationTest, AFailedStartEndsTheProcessWithALineThatSaysWhy)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> principal;
        std::optional<std::string> delegate;
        Answer answer;
        bool backend;
        // `line` is a regular expression matched against standard error. In the configuration
        // case, `.*\n.*` spans the two lines printed for that failure.
        const char* line; // a regular expression for standard error
    };
    const Case cases[] = {
        {"no backend", {}, std::nullopt, "RecordingAppDelegate", Answer::DefaultConfiguration, false, "no backend was chosen"},
        {"unknown delegate", {}, std::nullopt, "Nope", Answer::DefaultConfiguration, true,
         "unknown application delegate class \"Nope\""},
        {"delegate of another kind", {}, std::nullopt, "UILabel", Answer::DefaultConfiguration, true,
         "UILabel is not a UIApplicationDelegate"},
        {"unknown principal", {}, "Nope", "RecordingAppDelegate", Answer::DefaultConfiguration, true, "unknown application class \"Nope\""},
        {"principal of another kind", {}, "UIView", "RecordingAppDelegate", Answer::DefaultConfiguration, true,
         "UIView is not a UIApplication"},
        {"a configuration the property list does not declare", {}, std::nullopt, "RecordingAppDelegate", Answer::UnknownName, true,
         "no scene configuration named \"Nope\".*\n.*the scene has no window to show"},
        {"an unusable screen size", {"--screen", "0x0@1"}, std::nullopt, "RecordingAppDelegate", Answer::DefaultConfiguration,
         true, "--screen 0x0@1 is not a usable size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gAnswer = c.answer;
        // A backend that returns 0 makes sure each case fails only through its own fault. The "no
        // backend" case passes null instead.
        UIApplication::setBackend(c.backend ? UIApplication::Backend([](const std::shared_ptr<UIWindow>&) { return 0; }) : nullptr);
        EXPECT_EXIT(runMain(c.arguments, c.principal, c.delegate), testing::ExitedWithCode(1), c.line);
    }
    // The backend's own failure (no display, say) is the process's status.
    UIApplication::setBackend([](const std::shared_ptr<UIWindow>&) { return 3; });
    // No text is required here, only that the backend's status 3 becomes the exit code.
    EXPECT_EXIT(runMain({}, std::nullopt, "RecordingAppDelegate"), testing::ExitedWithCode(3), "");
}

TEST(ApplicationPropertyListTest, ScenesAreDeclaredByRoleAndMistakesAreNamed)
{
    TempFolder folder;
    auto bundle = NSBundle::bundleWithPath(folder.path());
    // The unknown "Other" key and entry B's missing storyboard do not stop loading.
    folder.write("Info.json", R"({"CFBundleName": "x", "UIApplicationSceneManifest": {"UISceneConfigurations": {
        "UIWindowSceneSessionRoleApplication": [
            {"UISceneConfigurationName": "A", "UISceneDelegateClassName": "D", "UISceneStoryboardFile": "Main", "Other": 1},
            {"UISceneConfigurationName": "B"}]}}})");
    auto list = ApplicationPropertyList::load(bundle);
    ASSERT_TRUE(list);
    const auto& entries = list->configurationsForRole(UIWindowSceneSessionRoleApplication);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_EQ(entries[0].delegateClassName, "D");
    EXPECT_EQ(entries[0].storyboardName, "Main");
    EXPECT_EQ(entries[1].name, "B");
    EXPECT_TRUE(entries[1].storyboardName.empty());
    // An undeclared role gives an empty list, not a failure.
    EXPECT_TRUE(list->configurationsForRole("OtherRole").empty());

    struct Case {
        const char* contents; // null: no file
        const char* named;
    };
    const Case cases[] = {
        {nullptr, "there is no Info.json"},
        {"{", "is not valid JSON"},
        {"[]", "holds no JSON object"},
        {"{}", "no \"UIApplicationSceneManifest\""},
        {R"({"UIApplicationSceneManifest": {}})", "no \"UISceneConfigurations\""},
        {R"({"UIApplicationSceneManifest": {"UISceneConfigurations": {"R": {}}}})", "of role \"R\" are not a list"},
        {R"({"UIApplicationSceneManifest": {"UISceneConfigurations": {"R": [{"UISceneStoryboardFile": "M"}]}}})",
         "has no \"UISceneConfigurationName\""},
        {R"({"UIApplicationSceneManifest": {"UISceneConfigurations": {"R": [{"UISceneConfigurationName": 5}]}}})",
         "\"UISceneConfigurationName\" of a configuration of role \"R\" is not a text"},
    };
    // Holds 200000 nested brackets, far beyond the 256-level limit named in the expected message.
    const std::string deep = R"({"UIApplicationSceneManifest": )" + std::string(200000, '[') + std::string(200000, ']') + "}";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // `deep` lives until the loop ends, so the `c_str` pointer stored in `all` stays valid.
    all.push_back({deep.c_str(), "values nest deeper than 256 levels"});
    for (const auto& c : all) {
        SCOPED_TRACE(c.named);
        // Each case gets a fresh folder, so no file from an earlier case is seen.
        TempFolder caseFolder;
        if (c.contents)
            caseFolder.write("Info.json", c.contents);
        std::optional<ApplicationPropertyList> loaded;
        // `capturedLog` gathers what the load logs, and the reason is checked in that text.
        const std::string log = capturedLog([&] { loaded = ApplicationPropertyList::load(NSBundle::bundleWithPath(caseFolder.path())); });
        EXPECT_FALSE(loaded);
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }
}

TEST(SharedApplicationTest, IsThereBeforeUIApplicationMainRuns)
{
    auto application = UIApplication::sharedApplication();
    ASSERT_TRUE(application);
    EXPECT_EQ(application, UIApplication::sharedApplication());
}

// Opening URLs, with a stand-in opener that writes down the arguments it was given.
class OpenURLTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string opener = folder / "opener";
        // The script writes the argument count, then each argument on its own line, and exits with
        // OPENER_STATUS, which defaults to 0.
        folder.write("opener", "#!/bin/sh\n"
                               "printf '%s\\n' \"$#\" > \"$OPENER_LOG\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$OPENER_LOG\"; done\n"
                               "exit ${OPENER_STATUS:-0}\n");
        // Sets owner read, write and execute rights so the script can run.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        UIApplication::setURLOpener(opener);
    }
    void TearDown() override { UIApplication::setURLOpener(""); }

    // Opens `text` and waits for the completion; nullopt when it never came.
    std::optional<bool> open(const NSURLPtr& url)
    {
        std::optional<bool> result;
        bool onMainThread = false;
        UIApplication::sharedApplication()->openURL(url, {}, [&](bool success) {
            result = success;
            onMainThread = NSRunLoop::isMainThread();
        });
        // Runs the main run loop in 10 ms slices for up to 20 seconds. `result` is still nullopt
        // if the completion never came.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!result && std::chrono::steady_clock::now() < deadline)
            NSRunLoop::mainRunLoop()->runForSeconds(0.01);
        // Where the completion ran is checked only when it came at all.
        EXPECT_TRUE(!result || onMainThread) << "the completion runs on the main thread";
        return result;
    }
    // The opener's arguments, one per line after their count; empty when it did not run.
    std::vector<std::string> openerArguments()
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Deletes the log after reading it, so the next call only sees the next run. A file that
        // was never written gives an empty list.
        std::filesystem::remove(log);
        return lines;
    }

    // Members are built in declaration order, so `folder` exists before `log` and the environment
    // guards use it. The guards are also undone before `folder` is removed.
    TempFolder folder;
    const std::string log = folder / "opener.log";
    ScopedEnvironment logVariable{"OPENER_LOG", log};
    // XDG_DATA_HOME puts the app's data folder inside the temporary folder, which the settings
    // tests check with a prefix test.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder / "data"};
};

TEST_F(OpenURLTest, WebAndMailAddressesGoToTheOpenerAsOneArgumentWithoutAShell)
{
    // Shell syntax in a URL stays text: the opener gets exactly the URL.
    for (const char* text : {"https://example.com/a?q=$(touch%20pwned)&r=1;ls", "http://example.com/", "mailto:someone@example.com"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(open(NSURL::URLWithString(text)), true);
        // "1" is the argument count, and the single argument is exactly the URL text.
        EXPECT_EQ(openerArguments(), (std::vector<std::string>{"1", text}));
    }
    // A shell running the URL would have created this file through the `$(touch ...)`.
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(OpenURLTest, TheSettingsURLOpensTheAppsOwnDataFolder)
{
    EXPECT_EQ(open(NSURL::URLWithString(UIApplicationOpenSettingsURLString)), true);
    const auto documents = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    ASSERT_FALSE(documents.empty());
    const std::string dataFolder = documents.front()->URLByDeletingLastPathComponent()->path();
    // `rfind` from position 0 returns 0 only when the path starts with the data folder.
    EXPECT_EQ(dataFolder.rfind(folder / "data/", 0), 0u) << dataFolder;
    EXPECT_EQ(openerArguments(), (std::vector<std::string>{"1", dataFolder}));
}

// A folder of the app's own (the share kit's Outbox) opens in the file manager; a file, a folder
// elsewhere, or a way out of the data folder through a link or "..", does not.
TEST_F(OpenURLTest, FileURLsOpenOnlyFoldersOfTheAppsOwn)
{
    const auto documents = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    ASSERT_FALSE(documents.empty());
    const std::filesystem::path data = documents.front()->URLByDeletingLastPathComponent()->path();
    std::filesystem::create_directories(data / "Outbox");
    std::ofstream(data / "Outbox" / "photo.png") << "png";
    std::filesystem::create_directories(folder / "elsewhere");
    // The link lies inside the data folder but points outside it.
    std::filesystem::create_symlink(folder / "elsewhere", data / "link");

    EXPECT_EQ(open(NSURL::fileURLWithPath(data / "Outbox", true)), true);
    // The opener is given the canonical path of the folder.
    EXPECT_EQ(openerArguments(), (std::vector<std::string>{"1", std::filesystem::canonical(data / "Outbox").string()}));

    // Each refused path is one way to get out of the app's own folders: a file, a folder
    // elsewhere, a link leading out, ".." beyond the data folder, the data folder itself, and the
    // root.
    const std::vector<std::filesystem::path> refused = {data / "Outbox" / "photo.png", folder / "elsewhere", data / "link",
                                                        data / "Outbox" / ".." / ".." / "..", data, "/"};
    for (const auto& path : refused) {
        SCOPED_TRACE(path.string());
        std::optional<bool> result;
        const std::string line = capturedLog([&] { result = open(NSURL::fileURLWithPath(path)); });
        EXPECT_EQ(result, false);
        EXPECT_NE(line.find("are not opened"), std::string::npos) << line;
        // An empty log means the script never started.
        EXPECT_TRUE(openerArguments().empty()) << "the opener is not started";
    }
}

TEST_F(OpenURLTest, WhatCannotBeOpenedCompletesWithFalse)
{
    for (const char* text : {"javascript:alert(1)", "ftp://example.com/x", "sms:12345", "file:///usr/share/applications/x.desktop"}) {
        SCOPED_TRACE(text);
        std::optional<bool> result;
        const std::string line = capturedLog([&] { result = open(NSURL::URLWithString(text)); });
        EXPECT_EQ(result, false);
        EXPECT_NE(line.find("are not opened"), std::string::npos) << line;
        EXPECT_TRUE(openerArguments().empty()) << "the opener is not started";
    }
    // A null URL also completes with false, not with nothing.
    EXPECT_EQ(open(nullptr), false);

    // The opener ran but could not open it.
    {
        // The script exits with 3, which turns into false; the variable goes back to its old value
        // at the end of the block.
        ScopedEnvironment failing("OPENER_STATUS", "3");
        EXPECT_EQ(open(NSURL::URLWithString("https://example.com/")), false);
    }
    // No opener at all.
    UIApplication::setURLOpener(folder / "no-such-opener");
    // An opener path that does not exist completes with false instead of hanging until the
    // deadline.
    EXPECT_EQ(open(NSURL::URLWithString("https://example.com/")), false);
}

} // namespace
