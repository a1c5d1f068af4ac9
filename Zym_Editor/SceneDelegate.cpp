/*
 * Starts the app delegate's update check each time a window scene connects; any other kind of
 * scene starts nothing.
 */
#include "SceneDelegate.h"

#include "AppDelegate.h"

#include "uikit/UIWindowScene.h"

void SceneDelegate::sceneWillConnectToSession(const std::shared_ptr<UIScene>& scene, const std::shared_ptr<UISceneSession>&,
                                              const std::shared_ptr<UISceneConnectionOptions>&)
{
    if (!std::dynamic_pointer_cast<UIWindowScene>(scene))
        return;
    AppDelegate::startUpdateCheck();
}
