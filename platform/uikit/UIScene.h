#pragma once
// A scene: one instance of the app's user interface, connected to a session, with a delegate
// that the scene keeps (strongly, as on the platform) and an activation state. Made by the
// application from the session's configuration.

#include "uikit/UIResponder.h"
#include "uikit/UISceneDelegate.h"
#include "uikit/UISceneSession.h"

#include <memory>

enum UISceneActivationState : long {
    UISceneActivationStateUnattached = -1,
    UISceneActivationStateForegroundActive = 0,
    UISceneActivationStateForegroundInactive = 1,
    UISceneActivationStateBackground = 2,
};

class UIScene : public UIResponder, public std::enable_shared_from_this<UIScene> {
public:
    explicit UIScene(const std::shared_ptr<UISceneSession>& session);

    std::shared_ptr<UISceneSession> session() const { return m_session; }
    const std::shared_ptr<UISceneDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<UISceneDelegate> delegate) { m_delegate = std::move(delegate); }
    UISceneActivationState activationState() const { return m_activationState; }

private:
    friend class UIApplication;

    std::shared_ptr<UISceneSession> m_session;
    std::shared_ptr<UISceneDelegate> m_delegate;
    UISceneActivationState m_activationState = UISceneActivationStateUnattached;
};
