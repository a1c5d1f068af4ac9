/*
 * Makes a shared configuration holding only the name and role; its delegate class and storyboard
 * start null.
 */
#include "uikit/UISceneConfiguration.h"

UISceneConfigurationPtr UISceneConfiguration::initWithName(std::optional<std::string> name, UISceneSessionRole sessionRole)
{
    return std::make_shared<UISceneConfiguration>(std::move(name), std::move(sessionRole));
}
