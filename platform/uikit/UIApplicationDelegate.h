#pragma once
// What the application tells its delegate and asks of it. Every method is optional: the base
// answers what the platform does for a delegate that does not answer. Sent on the main thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIApplication;
class UISceneConfiguration;
class UISceneConnectionOptions;
class UISceneSession;

// Why the app was launched (a URL to open, a notification, ...); none on a plain launch.
using UIApplicationLaunchOptions = std::map<std::string, std::string>;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // The app has launched; its scene connects next. The answer is not used on a plain launch.
    virtual bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                          const std::optional<UIApplicationLaunchOptions>& launchOptions)
    {
        return true;
    }
    // The configuration for a connecting session. Null (the base) lets the application take the
    // first one that the property list declares for the session's role.
    virtual std::shared_ptr<UISceneConfiguration> applicationConfigurationForConnectingSceneSession(
        const std::shared_ptr<UIApplication>& application, const std::shared_ptr<UISceneSession>& connectingSceneSession,
        const std::shared_ptr<UISceneConnectionOptions>& options)
    {
        return nullptr;
    }
    // Sessions that are gone for good: on this platform, the window's session once it has closed.
    virtual void applicationDidDiscardSceneSessions(const std::shared_ptr<UIApplication>& application,
                                                    const std::vector<std::shared_ptr<UISceneSession>>& sceneSessions) {}
};
