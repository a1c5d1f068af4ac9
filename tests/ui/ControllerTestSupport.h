#pragma once
// Shared pieces of the controller tests: a phone-sized headless screen (390 x 844 points) with its
// input driver and a root controller, and a controller that records its lifecycle calls.

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Appends "<name> <call>" to a shared log for each lifecycle call.
class RecordingController : public UIViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> log,
                        UIColorPtr background = UIColor::whiteColor())
        : m_name(std::move(name)), m_log(std::move(log)), m_background(std::move(background))
    {
    }

    UIStatusBarStyle statusBarStyle = UIStatusBarStyleDefault;
    int layouts = 0;

    void viewDidLoad() override
    {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(m_background);
        record("didLoad");
    }
    void viewWillAppear(bool animated) override { record(animated ? "willAppear animated" : "willAppear"); }
    void viewDidAppear(bool) override { record("didAppear"); }
    void viewWillDisappear(bool) override { record("willDisappear"); }
    void viewDidDisappear(bool) override { record("didDisappear"); }
    void viewDidLayoutSubviews() override { ++layouts; }
    void didReceiveMemoryWarning() override { record("memoryWarning"); }
    UIStatusBarStyle preferredStatusBarStyle() const override { return statusBarStyle; }

    void record(const std::string& what) { m_log->push_back(m_name + " " + what); }

private:
    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_log;
    UIColorPtr m_background;
};

class ControllerTest : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    const std::shared_ptr<UIWindow>& window() { return m_screen->window(); }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingController> root;

    // Lets every animation and queued block run to its end.
    void settle() { screen().runForSeconds(1.5); }
    // A finger down and up at once, without waiting after it as HeadlessInput::tap does.
    void quickTap(CGPoint point)
    {
        input().touchDown(0, point);
        input().touchUp(0, point);
    }

    std::shared_ptr<RecordingController> makeController(const std::string& name,
                                                        UIColorPtr background = UIColor::whiteColor())
    {
        return std::make_shared<RecordingController>(name, log, std::move(background));
    }

    // Writes a screenshot next to the test program, for looking at.
    void saveScreenshot(const std::string& name)
    {
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), screenScale());
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = makeController("root", UIColor::colorWithRed(0.93, 0.95, 1, 1));
        window()->setRootViewController(root);
        settle();
        log->clear();
    }
    void TearDown() override
    {
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (UIResponder* r = UIResponder::currentFirstResponder())
            r->resignFirstResponder();
        // Whatever a test left on screen goes before the next one starts.
        if (root && root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        window()->setRootViewController(nullptr);
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }
    // Scale 1 keeps frames cheap; screenshot tests ask for more.
    virtual CGFloat screenScale() const { return 1; }

private:
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};
