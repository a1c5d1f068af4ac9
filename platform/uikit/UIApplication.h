#pragma once
// The running application: its delegate, its scene sessions and scenes, and the door to the
// desktop for URLs. UIApplicationMain (UIApplicationMain.h) makes it, runs the launch and scene
// sequences and shows the window through the backend that the program chose.
//
// Backends. The view layer does not know how its window reaches a display. A program picks a
// backend before it calls UIApplicationMain:
//
//     UIApplication::setBackend([](const std::shared_ptr<UIWindow>& window) {
//         return SDLWindowBackend::run(window, "Zym-Editor");          // a desktop window
//     });
//
// The backend shows the window and runs the main run loop until the window closes, then returns
// the program's exit status. Tests pass their own (one that drives the headless screen).
//
// Opening URLs. openURL hands web and mail addresses (http, https, mailto) to the desktop's opener
// (xdg-open), started directly, never through a shell; the settings URL opens the app's own data
// folder, where its preferences live. A file URL is opened only when it names a folder inside
// that data folder (links resolved; such as the share kit's Outbox), never a file. Any other
// scheme is refused.

#include "foundation/NSURL.h"
#include "uikit/UIApplicationDelegate.h"
#include "uikit/UIResponder.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ApplicationPropertyList;
class UIScene;
class UISceneConfiguration;
class UISceneConnectionOptions;
class UISceneSession;
class UIWindow;
class UIApplication;
using UIApplicationPtr = std::shared_ptr<UIApplication>;

// The address of the app's own settings, for openURL.
extern const char* const UIApplicationOpenSettingsURLString;

using UIApplicationOpenExternalURLOptions = std::map<std::string, std::string>;

class UIApplication : public UIResponder, public std::enable_shared_from_this<UIApplication> {
public:
    // Shows `window` and runs the main run loop until the window closes; returns the exit status.
    using Backend = std::function<int(const std::shared_ptr<UIWindow>& window)>;

    // The application that UIApplicationMain made. Before it runs (a test, a host that shows the
    // editor without it) a plain application is made on first use, so this is never null.
    static UIApplicationPtr sharedApplication();

    UIApplication() = default;

    // Kept strongly: the application is its delegate's owner.
    const std::shared_ptr<UIApplicationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { m_delegate = std::move(delegate); }

    std::vector<std::shared_ptr<UISceneSession>> openSessions() const;
    std::vector<std::shared_ptr<UIScene>> connectedScenes() const;

    // Opens `url` outside the app. `completionHandler` (which may be empty) runs on the main queue
    // with whether the URL was opened: false for a null URL, a refused scheme or an opener that
    // failed (each logged). No option is acted upon.
    void openURL(const NSURLPtr& url, const UIApplicationOpenExternalURLOptions& options,
                 std::function<void(bool success)> completionHandler);

    // The backend that UIApplicationMain shows the window with; none is set at first.
    static void setBackend(Backend backend);
    // The program that opens URLs: "xdg-open" unless set (a name looked up in PATH, or a path).
    static void setURLOpener(std::string program);

private:
    friend int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                                 const std::optional<std::string>& delegateClassName);

    static void setSharedApplication(UIApplicationPtr application);
    // The launch, the scene's life and the end, for UIApplicationMain; returns the exit status.
    int run(const std::optional<std::string>& delegateClassName);
    std::shared_ptr<UIWindow> connectScene(const std::shared_ptr<UISceneSession>& session,
                                           const std::shared_ptr<UISceneConnectionOptions>& options,
                                           const ApplicationPropertyList& propertyList);
    std::shared_ptr<UISceneConfiguration> configurationForSession(const std::shared_ptr<UISceneSession>& session,
                                                                  const std::shared_ptr<UISceneConnectionOptions>& options,
                                                                  const ApplicationPropertyList& propertyList);
    void disconnectScenes();

    std::shared_ptr<UIApplicationDelegate> m_delegate;
    std::vector<std::shared_ptr<UISceneSession>> m_sessions;
    std::vector<std::shared_ptr<UIScene>> m_scenes;
};
