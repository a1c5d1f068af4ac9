#pragma once
// A scene that shows windows: on this platform, the one window of the app, filled by the
// storyboard of the scene's configuration.

#include "uikit/UIScene.h"

#include <memory>
#include <vector>

class UIWindow;

class UIWindowScene : public UIScene {
public:
    using UIScene::UIScene;

    // The scene's windows, kept by the scene while it is connected.
    const std::vector<std::shared_ptr<UIWindow>>& windows() const { return m_windows; }
    // The scene's window that is the key window, or null.
    std::shared_ptr<UIWindow> keyWindow() const;

private:
    friend class UIApplication;

    std::vector<std::shared_ptr<UIWindow>> m_windows;
};
