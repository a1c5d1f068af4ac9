#pragma once
// A scene session: one place where the app shows a scene (on this platform, its one window). It
// has a role, a persistent identifier and, once the app delegate has chosen it, the configuration
// that the scene is made from. Sessions are made by the application; an app only reads them.

#include <memory>
#include <string>

class UIScene;
class UISceneConfiguration;

using UISceneSessionRole = std::string;
// The role of a session that shows an interactive window of the app.
extern const char* const UIWindowSceneSessionRoleApplication;

class UISceneSession {
public:
    UISceneSession(UISceneSessionRole role, std::string persistentIdentifier);

    const UISceneSessionRole& role() const { return m_role; }
    // Unique within the process's run.
    const std::string& persistentIdentifier() const { return m_persistentIdentifier; }
    // The configuration the scene was made from; null until the app delegate has answered.
    const std::shared_ptr<UISceneConfiguration>& configuration() const { return m_configuration; }
    // The scene while it is connected, else null.
    std::shared_ptr<UIScene> scene() const { return m_scene.lock(); }

private:
    friend class UIApplication;

    UISceneSessionRole m_role;
    std::string m_persistentIdentifier;
    std::shared_ptr<UISceneConfiguration> m_configuration;
    std::weak_ptr<UIScene> m_scene;
};
