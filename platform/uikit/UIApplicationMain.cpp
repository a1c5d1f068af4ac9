/*
 * Starts the app from `main`: checks that it runs on the main thread, then applies the `--screen`
 * option. It makes the application from the principal class name, or a plain UIApplication without
 * one, installs it as the shared application and runs it. Any non-zero status clears the shared
 * application and ends the process with that status, so the call returns only when the status is
 * 0.
 */
#include "uikit/UIApplicationMain.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/ClassRegistry.h"
#include "uikit/UIApplication.h"
#include "uikit/UIScreen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Applies --screen; false (logged) for a value that is not a usable screen size.
bool readOptions(int argc, char* argv[])
{
    // Scanning stops at the first null argument, and arguments other than --screen are ignored.
    // Both "--screen 390x844@3" and "--screen=390x844@3" are accepted, and each occurrence is
    // applied in turn.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--screen") == 0) {
            if (i + 1 >= argc || !argv[i + 1]) {
                NSLog("UIApplicationMain: --screen needs a size such as 390x844@3");
                return false;
            }
            // Advancing past the value keeps it from being read as an option.
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--screen=", 9) == 0) {
            // Skips the 9 characters of "--screen=".
            value = argv[i] + 9;
        }
        if (value && !UIScreen::setMainScreenSize(value)) {
            NSLog("UIApplicationMain: --screen %s is not a usable size (write it as 390x844@3)", value);
            return false;
        }
    }
    return true;
}

// Null for an unknown class or one that cannot be made, which leaves UIApplicationMain's status at
// 1.
UIApplicationPtr makeApplication(const std::optional<std::string>& principalClassName)
{
    if (!principalClassName)
        return std::make_shared<UIApplication>();
    const ClassRegistry::Class* principalClass = NSClassFromString(*principalClassName);
    if (!principalClass) {
        NSLog("UIApplicationMain: unknown application class \"%s\"", principalClassName->c_str());
        return nullptr;
    }
    return principalClass->instantiateAs<UIApplication>("UIApplication");
}

} // namespace

int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName)
{
    // Starts at 1, so a wrong thread, a bad option or a failed application all end the process
    // with status 1.
    int status = 1;
    if (!NSRunLoop::isMainThread()) {
        NSLog("UIApplicationMain must be called on the main thread");
    } else if (readOptions(argc, argv)) {
        if (UIApplicationPtr application = makeApplication(principalClassName)) {
            UIApplication::setSharedApplication(application);
            status = application->run(delegateClassName);
        }
    }
    // On failure the shared application is dropped and stdout flushed before the process exits.
    if (status != 0) {
        UIApplication::setSharedApplication(nullptr);
        std::fflush(stdout);
        std::exit(status);
    }
    return 0;
}
