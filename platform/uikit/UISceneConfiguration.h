#pragma once
// How a scene is made: the delegate class to instantiate and the storyboard whose initial
// controller becomes the window's root. The app delegate answers a configuration for each
// connecting session, usually one made with just a name and the session's role; the application
// then matches it by name and role against the configurations that the app's property list
// declares, and takes the delegate class and the storyboard from there for whatever the answer
// itself leaves unset.

#include "uikit/ClassRegistry.h"
#include "uikit/UISceneSession.h"
#include "uikit/UIStoryboard.h"

#include <memory>
#include <optional>
#include <string>

class UISceneConfiguration;
using UISceneConfigurationPtr = std::shared_ptr<UISceneConfiguration>;

class UISceneConfiguration {
public:
    // The platform's initWithName:sessionRole:. The name may be absent.
    static UISceneConfigurationPtr initWithName(std::optional<std::string> name, UISceneSessionRole sessionRole);

    const std::optional<std::string>& name() const { return m_name; }
    const UISceneSessionRole& role() const { return m_role; }

    // The class of the scene's delegate (a UISceneDelegate); null for none.
    const ClassRegistry::Class* delegateClass() const { return m_delegateClass; }
    void setDelegateClass(const ClassRegistry::Class* delegateClass) { m_delegateClass = delegateClass; }
    // The storyboard whose initial view controller fills the scene's window; null for none.
    const UIStoryboardPtr& storyboard() const { return m_storyboard; }
    void setStoryboard(UIStoryboardPtr storyboard) { m_storyboard = std::move(storyboard); }

    UISceneConfiguration(std::optional<std::string> name, UISceneSessionRole role)
        : m_name(std::move(name)), m_role(std::move(role)) {}

private:
    std::optional<std::string> m_name;
    UISceneSessionRole m_role;
    const ClassRegistry::Class* m_delegateClass = nullptr;
    UIStoryboardPtr m_storyboard;
};
