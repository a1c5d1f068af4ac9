// A tiny program made from a storyboard and a property list, started through UIApplicationMain
// in a real window: the end-to-end test of the application's start. It reports on standard
// output, one line each, what its delegates are told and the taps on its button.

#include "backends/sdl/SDLWindowBackend.h"
#include "uikit/ClassRegistry.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationMain.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UISceneConfiguration.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"
#include "uikit/UIWindowSceneDelegate.h"

#include <cstdio>
#include <string>

namespace {

void report(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class SampleAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::optional<UIApplicationLaunchOptions>&) override
    {
        report("launched");
        return true;
    }
    std::shared_ptr<UISceneConfiguration> applicationConfigurationForConnectingSceneSession(
        const std::shared_ptr<UIApplication>&, const std::shared_ptr<UISceneSession>& session,
        const std::shared_ptr<UISceneConnectionOptions>&) override
    {
        return UISceneConfiguration::initWithName("Default Configuration", session->role());
    }
    void applicationDidDiscardSceneSessions(const std::shared_ptr<UIApplication>&,
                                            const std::vector<std::shared_ptr<UISceneSession>>& sessions) override
    {
        report("discarded " + std::to_string(sessions.size()));
    }
};

class SampleSceneDelegate : public UIResponder, public UIWindowSceneDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return m_window; }
    void setWindow(const std::shared_ptr<UIWindow>& window) override { m_window = window; }
    void sceneWillConnectToSession(const std::shared_ptr<UIScene>&, const std::shared_ptr<UISceneSession>&,
                                   const std::shared_ptr<UISceneConnectionOptions>&) override
    {
        report(m_window ? "connected with a window" : "connected without a window");
    }
    void sceneDidBecomeActive(const std::shared_ptr<UIScene>&) override { report("active"); }
    void sceneWillResignActive(const std::shared_ptr<UIScene>&) override { report("resigned"); }
    void sceneDidEnterBackground(const std::shared_ptr<UIScene>&) override { report("background"); }
    void sceneDidDisconnect(const std::shared_ptr<UIScene>&) override { report("disconnected"); }

private:
    std::shared_ptr<UIWindow> m_window;
};

class SampleViewController : public UIViewController {
public:
    std::weak_ptr<UILabel> countLabel;
    std::weak_ptr<UIButton> tapButton;

    // The header under the status bar is dark.
    UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }

    void tap(std::shared_ptr<UIButton>)
    {
        ++m_taps;
        if (auto label = countLabel.lock())
            label->setText("Taps: " + std::to_string(m_taps));
        report("tapped " + std::to_string(m_taps));
    }

private:
    int m_taps = 0;
};

void SampleRegisterClasses()
{
    auto& registry = ClassRegistry::shared();
    registry.registerClass<SampleAppDelegate, UIResponder>("SampleAppDelegate");
    registry.registerClass<SampleSceneDelegate, UIResponder>("SampleSceneDelegate");
    registry.registerClass<SampleViewController, UIViewController>("SampleViewController")
        .outlet("countLabel", &SampleViewController::countLabel)
        .outlet("tapButton", &SampleViewController::tapButton)
        .action("tap:", &SampleViewController::tap);
}

} // namespace

// Under the leak checker: what the system's libraries keep for the whole process (the font cache,
// the desktop bus connection that SDL's video start opens) is not ours to free. This list
// replaces the view layer's own, so it repeats its entry.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

int main(int argc, char* argv[])
{
    SampleRegisterClasses();
    UIApplication::setBackend([](const std::shared_ptr<UIWindow>& window) { return SDLWindowBackend::run(window, "Storyboard sample"); });
    UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass<SampleAppDelegate>());
    return 0;
}
