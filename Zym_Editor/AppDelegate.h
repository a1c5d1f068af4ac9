#pragma once
// The application's delegate: starts the advertising SDK and the update check when the app has
// launched, and answers "Default Configuration" for every connecting scene session.

#include "uikit/UIApplicationDelegate.h"
#include "uikit/UIResponder.h"

#include <memory>

class UIWindow;

class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    AppDelegate() = default;

    // Starts the advertising SDK, sets the update prompt's rules and starts one check. Always true.
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::optional<UIApplicationLaunchOptions>& launchOptions) override;
    std::shared_ptr<UISceneConfiguration> applicationConfigurationForConnectingSceneSession(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<UISceneSession>& connectingSceneSession,
        const std::shared_ptr<UISceneConnectionOptions>& options) override;
    void applicationDidDiscardSceneSessions(const std::shared_ptr<UIApplication>& application,
                                            const std::vector<std::shared_ptr<UISceneSession>>& sceneSessions) override;

    // Never assigned by the app: the window belongs to the scene delegate.
    const std::shared_ptr<UIWindow>& window() const { return m_window; }
    void setWindow(std::shared_ptr<UIWindow> window) { m_window = std::move(window); }

    // The update prompt's set-up that both the launch and every window scene's connection run:
    // the critical rules with no delay, then one check reported through logUpdateCheck.
    static void startUpdateCheck();

private:
    std::shared_ptr<UIWindow> m_window;
};
