#pragma once
// The delegate of a window scene: a scene delegate that can hold the scene's window. The
// application hands it the window built from the storyboard through setWindow before the scene
// connects; a delegate that keeps no window leaves both methods as they are.

#include "uikit/UISceneDelegate.h"

#include <memory>

class UIWindow;

class UIWindowSceneDelegate : public UISceneDelegate {
public:
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
    virtual void setWindow(const std::shared_ptr<UIWindow>& window) {}
};
