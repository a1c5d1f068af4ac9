#pragma once
// What a scene tells its delegate. Every method is optional: the base does nothing, which is what
// the platform does for a delegate that does not answer. Sent on the main thread, in this order
// over a scene's life: will connect, will enter foreground, did become active, ..., will resign
// active, did enter background, did disconnect.

#include <memory>

class UIScene;
class UISceneSession;
class UISceneConnectionOptions;

class UISceneDelegate {
public:
    virtual ~UISceneDelegate() = default;

    // The scene's window (for a window scene) is already built from the storyboard and handed to
    // the delegate; it is made key and visible after this returns.
    virtual void sceneWillConnectToSession(const std::shared_ptr<UIScene>& scene, const std::shared_ptr<UISceneSession>& session,
                                           const std::shared_ptr<UISceneConnectionOptions>& connectionOptions) {}
    virtual void sceneDidDisconnect(const std::shared_ptr<UIScene>& scene) {}
    virtual void sceneDidBecomeActive(const std::shared_ptr<UIScene>& scene) {}
    virtual void sceneWillResignActive(const std::shared_ptr<UIScene>& scene) {}
    virtual void sceneWillEnterForeground(const std::shared_ptr<UIScene>& scene) {}
    virtual void sceneDidEnterBackground(const std::shared_ptr<UIScene>& scene) {}
};
