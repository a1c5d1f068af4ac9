/*
 * Keeps the process-wide application and its backend, filters the URLs it hands to the desktop
 * opener, and drives the launch and scene life cycle. `run` copies the backend and, when named,
 * makes the delegate. It then loads the property list, reports the launch and connects one scene
 * session. The backend shows that scene's window until it closes, and `disconnectScenes` then
 * takes every scene down through its remaining states. `configurationForSession` merges the
 * delegate's answer with the property list's declarations, and `connectScene` builds the scene,
 * its delegate and its window from the result.
 */
#include "uikit/UIApplication.h"

#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "uikit/ApplicationPropertyList.h"
#include "uikit/ClassRegistry.h"
#include "uikit/UISceneConfiguration.h"
#include "uikit/UISceneConnectionOptions.h"
#include "uikit/UISceneSession.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"
#include "uikit/UIWindowScene.h"
#include "uikit/UIWindowSceneDelegate.h"
#include "uikit/URLOpener.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sys/stat.h>

// openURL recognises this scheme and opens the app's data folder for it.
const char* const UIApplicationOpenSettingsURLString = "app-settings:";

namespace {

// Guards both gShared and gBackend. `run` copies the backend under the lock and calls it unlocked,
// so a backend can use sharedApplication or setBackend without deadlocking.
std::mutex gMutex;
UIApplicationPtr gShared;
UIApplication::Backend gBackend;

// The hex groups come to 36 characters plus the terminator, which fits the 40-byte buffer. Draws
// masked with 0xFFFF fill the four-digit groups, and unmasked draws fill the eight-digit groups.
std::string newSessionIdentifier()
{
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%04X%08X", random(), random() & 0xFFFF, random() & 0xFFFF,
                  random() & 0xFFFF, random() & 0xFFFF, random());
    return text;
}

// The app's data folder: the parent of its Documents folder. Empty when it has none.
std::string appDataFolder()
{
    // Only the first Documents URL is used.
    auto documents = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    if (documents.empty())
        return {};
    return documents.front()->URLByDeletingLastPathComponent()->path();
}

// `path` with its links and dots resolved, when that is a folder inside the app's data folder;
// else empty.
std::string ownFolder(const std::string& path)
{
    const std::string data = appDataFolder();
    if (data.empty() || path.empty())
        return {};
    // realpath resolves links and `.`/`..`; a path that does not exist fails here and is refused.
    char resolvedData[PATH_MAX], resolved[PATH_MAX];
    if (!::realpath(data.c_str(), resolvedData) || !::realpath(path.c_str(), resolved))
        return {};
    // The trailing slash makes the prefix test reject a sibling such as "/home/u/app-data2" for
    // "/home/u/app-data". It also rejects the data folder itself, because "/home/u/app-data" does
    // not start with "/home/u/app-data/".
    const std::string inside = std::string(resolvedData) + "/";
    struct stat info {};
    if (std::string(resolved).rfind(inside, 0) != 0 || ::stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    return resolved;
}

// Sends one scene-delegate message through a member pointer, so each life-cycle step is one call;
// a scene without a delegate is skipped.
void sendToDelegate(const std::shared_ptr<UIScene>& scene, void (UISceneDelegate::*message)(const std::shared_ptr<UIScene>&))
{
    if (auto delegate = scene->delegate())
        (delegate.get()->*message)(scene);
}

} // namespace

UIApplicationPtr UIApplication::sharedApplication()
{
    // The application is made on first call, under the lock, so concurrent first calls share one
    // instance.
    std::lock_guard lock(gMutex);
    if (!gShared)
        gShared = std::make_shared<UIApplication>();
    return gShared;
}

void UIApplication::setSharedApplication(UIApplicationPtr application)
{
    std::lock_guard lock(gMutex);
    gShared = std::move(application);
}

void UIApplication::setBackend(Backend backend)
{
    std::lock_guard lock(gMutex);
    gBackend = std::move(backend);
}

void UIApplication::setURLOpener(std::string program)
{
    URLOpener::setProgram(std::move(program));
}

std::vector<std::shared_ptr<UISceneSession>> UIApplication::openSessions() const
{
    return m_sessions;
}

std::vector<std::shared_ptr<UIScene>> UIApplication::connectedScenes() const
{
    return m_scenes;
}

void UIApplication::openURL(const NSURLPtr& url, const UIApplicationOpenExternalURLOptions&,
                            std::function<void(bool success)> completionHandler)
{
    // Logs the reason and answers false later on the main queue, so the handler never runs inside
    // openURL itself.
    auto refuse = [&](const std::string& why) {
        NSLog("openURL: %s", why.c_str());
        if (completionHandler)
            dispatch_async(dispatch_get_main_queue(), [completionHandler] { completionHandler(false); });
    };
    if (!url)
        return refuse("there is no URL to open");
    const std::string& scheme = url->scheme();
    std::string argument;
    if (scheme == "app-settings") {
        // The app's own settings live in its data folder, beside its Documents folder.
        argument = appDataFolder();
        if (argument.empty())
            return refuse("the app has no data folder to show its settings in");
    } else if (url->isFileURL()) {
        // Only a folder of the app's own (such as the share kit's Outbox), for the desktop's file
        // manager. A file handed to the opener could be a launcher that runs a program, and the
        // user's other folders are none of the app's business.
        argument = ownFolder(url->path());
        if (argument.empty())
            return refuse("file URLs are not opened, except folders of the app's own (" + url->path() + ")");
    } else if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        // Only what a phone app may send out: pages and mail. A local file handed to the desktop's
        // opener could be a launcher that runs a program.
        argument = url->absoluteString();
    } else {
        return refuse("URLs with the scheme \"" + scheme + "\" are not opened");
    }
    URLOpener::open(argument, std::move(completionHandler));
}

// Each failure before the scene connects returns 1 and sends no further messages.
int UIApplication::run(const std::optional<std::string>& delegateClassName)
{
    Backend backend;
    {
        std::lock_guard lock(gMutex);
        backend = gBackend;
    }
    if (!backend) {
        NSLog("UIApplicationMain: no backend was chosen to show the window (UIApplication::setBackend)");
        return 1;
    }
    // Without a class name, any delegate already set through setDelegate stays.
    if (delegateClassName) {
        const ClassRegistry::Class* delegateClass = NSClassFromString(*delegateClassName);
        if (!delegateClass) {
            NSLog("UIApplicationMain: unknown application delegate class \"%s\"", delegateClassName->c_str());
            return 1;
        }
        m_delegate = delegateClass->instantiateAs<UIApplicationDelegate>("UIApplicationDelegate");
        if (!m_delegate)
            return 1;
    }
    auto propertyList = ApplicationPropertyList::load(NSBundle::mainBundle());
    if (!propertyList)
        return 1;

    // shared_from_this needs the application to be owned by a shared_ptr, as makeApplication and
    // sharedApplication ensure.
    auto self = shared_from_this();
    if (m_delegate)
        m_delegate->applicationDidFinishLaunchingWithOptions(self, std::nullopt);

    // Each run makes exactly one application-role session with a fresh identifier.
    auto session = std::make_shared<UISceneSession>(UIWindowSceneSessionRoleApplication, newSessionIdentifier());
    m_sessions.push_back(session);
    auto window = connectScene(session, std::make_shared<UISceneConnectionOptions>(), *propertyList);
    // Without a window the status stays 1, but scenes are still disconnected, so delegates see the
    // end either way.
    int status = 1;
    if (window)
        status = backend(window);
    else
        NSLog("UIApplicationMain: the scene has no window to show");
    disconnectScenes();
    return status;
}

// The delegate's configuration wins; otherwise the first configuration declared for the session's
// role is used. The property list entry then fills only the delegate class and storyboard left
// unset.
std::shared_ptr<UISceneConfiguration> UIApplication::configurationForSession(const std::shared_ptr<UISceneSession>& session,
                                                                             const std::shared_ptr<UISceneConnectionOptions>& options,
                                                                             const ApplicationPropertyList& propertyList)
{
    std::shared_ptr<UISceneConfiguration> configuration;
    if (m_delegate)
        configuration = m_delegate->applicationConfigurationForConnectingSceneSession(shared_from_this(), session, options);
    // Declarations are looked up by the delegate configuration's role when there is one, else by
    // the session's role.
    const auto& declared = propertyList.configurationsForRole(configuration ? configuration->role() : session->role());
    const ApplicationPropertyList::SceneConfiguration* entry = nullptr;
    if (!configuration) {
        if (declared.empty()) {
            NSLog("The app's property list declares no scene configuration for role %s", session->role().c_str());
            // An unnamed configuration with no delegate class or storyboard, so connectScene makes
            // no window.
            return UISceneConfiguration::initWithName(std::nullopt, session->role());
        }
        entry = &declared.front();
        configuration = UISceneConfiguration::initWithName(entry->name, session->role());
    } else {
        if (configuration->role() != session->role())
            NSLog("The scene configuration's role %s differs from its session's role %s", configuration->role().c_str(),
                  session->role().c_str());
        // Matching is by exact name; a delegate configuration without a name never finds an entry.
        for (const auto& candidate : declared) {
            if (configuration->name() && candidate.name == *configuration->name()) {
                entry = &candidate;
                break;
            }
        }
        if (!entry)
            NSLog("The app's property list declares no scene configuration named \"%s\" for role %s",
                  configuration->name().value_or("").c_str(), configuration->role().c_str());
    }
    if (entry) {
        // What the delegate's answer sets itself wins over the property list.
        if (!configuration->delegateClass() && !entry->delegateClassName.empty()) {
            // An unknown class is logged and leaves the configuration without a delegate class.
            if (const ClassRegistry::Class* delegateClass = NSClassFromString(entry->delegateClassName))
                configuration->setDelegateClass(delegateClass);
            else
                NSLog("Scene configuration \"%s\" names an unknown delegate class \"%s\"", entry->name.c_str(),
                      entry->delegateClassName.c_str());
        }
        // A storyboard is set only when the entry names one and the configuration has none.
        if (!configuration->storyboard() && !entry->storyboardName.empty())
            configuration->setStoryboard(UIStoryboard::storyboardWithName(entry->storyboardName, nullptr));
    }
    return configuration;
}

std::shared_ptr<UIWindow> UIApplication::connectScene(const std::shared_ptr<UISceneSession>& session,
                                                      const std::shared_ptr<UISceneConnectionOptions>& options,
                                                      const ApplicationPropertyList& propertyList)
{
    auto configuration = configurationForSession(session, options, propertyList);
    // The session is linked to its configuration and scene before any delegate message, so
    // delegates can read both.
    session->m_configuration = configuration;

    auto scene = std::make_shared<UIWindowScene>(session);
    session->m_scene = scene;
    m_scenes.push_back(scene);
    if (const ClassRegistry::Class* delegateClass = configuration->delegateClass())
        scene->setDelegate(delegateClass->instantiateAs<UISceneDelegate>("UISceneDelegate"));

    std::shared_ptr<UIWindow> window;
    // A window exists only when the storyboard gives an initial view controller; it is sized to
    // the main screen.
    if (const auto& storyboard = configuration->storyboard()) {
        if (auto root = storyboard->instantiateInitialViewController()) {
            window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
            window->setRootViewController(root);
            scene->m_windows.push_back(window);
            // A window-scene delegate is given the window before sceneWillConnectToSession, so it
            // can reach the window there.
            if (auto windowDelegate = std::dynamic_pointer_cast<UIWindowSceneDelegate>(scene->delegate()))
                windowDelegate->setWindow(window);
        }
    }
    if (auto delegate = scene->delegate())
        delegate->sceneWillConnectToSession(scene, session, options);
    if (window)
        window->makeKeyAndVisible();
    // Each state is set before its message is sent, so the delegate reads the new state.
    scene->m_activationState = UISceneActivationStateForegroundInactive;
    sendToDelegate(scene, &UISceneDelegate::sceneWillEnterForeground);
    scene->m_activationState = UISceneActivationStateForegroundActive;
    sendToDelegate(scene, &UISceneDelegate::sceneDidBecomeActive);
    return window;
}

void UIApplication::disconnectScenes()
{
    // Each scene is stepped down only through the states it has reached. An active scene gets
    // willResignActive, didEnterBackground and didDisconnect. An inactive one skips the first
    // message.
    for (const auto& scene : m_scenes) {
        if (scene->m_activationState == UISceneActivationStateForegroundActive) {
            scene->m_activationState = UISceneActivationStateForegroundInactive;
            sendToDelegate(scene, &UISceneDelegate::sceneWillResignActive);
        }
        if (scene->m_activationState == UISceneActivationStateForegroundInactive) {
            scene->m_activationState = UISceneActivationStateBackground;
            sendToDelegate(scene, &UISceneDelegate::sceneDidEnterBackground);
        }
        scene->m_activationState = UISceneActivationStateUnattached;
        sendToDelegate(scene, &UISceneDelegate::sceneDidDisconnect);
        // Windows are dropped only after didDisconnect, so the delegate can still reach them.
        if (auto window = std::dynamic_pointer_cast<UIWindowScene>(scene))
            window->m_windows.clear();
    }
    m_scenes.clear();
    // Sessions are moved out before the delegate is told, so openSessions is empty during the
    // callback; no message is sent when there were none.
    auto sessions = std::move(m_sessions);
    m_sessions.clear();
    if (m_delegate && !sessions.empty())
        m_delegate->applicationDidDiscardSceneSessions(shared_from_this(), sessions);
}
