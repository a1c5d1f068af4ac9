#pragma once
// The window scene's delegate: holds the window that the storyboard built, and sets up the update
// prompt again for each window scene that connects.

#include "uikit/UIResponder.h"
#include "uikit/UIWindowSceneDelegate.h"

#include <memory>

class SceneDelegate : public UIResponder, public UIWindowSceneDelegate {
public:
    SceneDelegate() = default;

    // Only a window scene sets the rules again and starts another update check.
    void sceneWillConnectToSession(const std::shared_ptr<UIScene>& scene, const std::shared_ptr<UISceneSession>& session,
                                   const std::shared_ptr<UISceneConnectionOptions>& connectionOptions) override;
    void sceneDidDisconnect(const std::shared_ptr<UIScene>& scene) override {}
    void sceneDidBecomeActive(const std::shared_ptr<UIScene>& scene) override {}
    void sceneWillResignActive(const std::shared_ptr<UIScene>& scene) override {}
    void sceneWillEnterForeground(const std::shared_ptr<UIScene>& scene) override {}
    void sceneDidEnterBackground(const std::shared_ptr<UIScene>& scene) override {}

    std::shared_ptr<UIWindow> window() const override { return m_window; }
    void setWindow(const std::shared_ptr<UIWindow>& window) override { m_window = window; }

private:
    std::shared_ptr<UIWindow> m_window;
};
