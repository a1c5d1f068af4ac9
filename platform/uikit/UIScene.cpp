/*
 * Stores the session; a scene starts unattached, with no delegate.
 */
#include "uikit/UIScene.h"

UIScene::UIScene(const std::shared_ptr<UISceneSession>& session) : m_session(session) {}
