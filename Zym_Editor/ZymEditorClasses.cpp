/*
 * Registers the app delegate, the scene delegate, the main view controller and the ad banner view
 * with the shared class registry, each with its base class. For the main view controller it also
 * lists the outlets and the two actions under the names that the storyboard connects. The once
 * flag means that only the first call registers anything.
 */
#include "ZymEditorClasses.h"

#include "AppDelegate.h"
#include "MainViewController.h"
#include "SceneDelegate.h"

#include "kits/AdBannerView.h"
#include "uikit/ClassRegistry.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"

#include <mutex>

void ZymEditorRegisterClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = ClassRegistry::shared();
        registry.registerClass<AdBannerView, UIView>("AdBannerView");
        registry.registerClass<AppDelegate, UIResponder>("AppDelegate");
        registry.registerClass<SceneDelegate, UIResponder>("SceneDelegate");
        // Each outlet or action name is bound to a member pointer here. Renaming either side
        // without the other leaves that connection without a match.
        registry.registerClass<MainViewController, UIViewController>("MainViewController")
            .outlet("zym", &MainViewController::zym)
            .outlet("editor", &MainViewController::editor)
            .outlet("desc", &MainViewController::desc)
            .outlet("settings", &MainViewController::settings)
            .outlet("mediaButton", &MainViewController::mediaButton)
            .outlet("banner", &MainViewController::banner)
            .action("handleSettings:", &MainViewController::handleSettings)
            .action("sendMedia:", &MainViewController::sendMedia);
    });
}
