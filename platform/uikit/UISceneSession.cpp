/*
 * Defines the application session role string and builds sessions that start with no configuration
 * and no scene.
 */
#include "uikit/UISceneSession.h"

#include "uikit/UISceneConfiguration.h"

const char* const UIWindowSceneSessionRoleApplication = "UIWindowSceneSessionRoleApplication";

UISceneSession::UISceneSession(UISceneSessionRole role, std::string persistentIdentifier)
    : m_role(std::move(role)), m_persistentIdentifier(std::move(persistentIdentifier))
{
}
