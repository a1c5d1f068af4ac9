/*
 * Returns the first of the scene's windows that is key, else null.
 */
#include "uikit/UIWindowScene.h"

#include "uikit/UIWindow.h"

std::shared_ptr<UIWindow> UIWindowScene::keyWindow() const
{
    for (const auto& window : m_windows) {
        if (window->isKeyWindow())
            return window;
    }
    return nullptr;
}
