#pragma once
// The program's entry into the application, as the platform's main() calls it:
//
//     int main(int argc, char* argv[])
//     {
//         ZymEditorRegisterClasses();                 // the program's classes, by name
//         UIApplication::setBackend([](const std::shared_ptr<UIWindow>& window) {
//             return SDLWindowBackend::run(window, "Zym-Editor");
//         });
//         UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass<AppDelegate>());
//         return 0;
//     }
//
// It makes the application (of `principalClassName`, or UIApplication when none is given) and its
// delegate (of `delegateClassName`, both found through NSClassFromString), reads the app's
// property list ("Info.json" in the main bundle), tells the delegate that the app has launched,
// connects one window scene (the delegate chooses its configuration, matched by name and role
// against the property list; the scene delegate is made from the configuration's class and the
// window from its storyboard's initial controller), makes the window key and visible, and hands
// it to the backend, which runs the main run loop until the window closes. The scene then resigns,
// enters the background and disconnects, and its session is discarded.
//
// Returns 0 once the window has closed. A start that fails (an unknown class, no property list,
// no window to show, no backend, no display) writes one line to the system log saying why and
// ends the process with the failing status: like the platform's, this function does not come
// back from a failed start, so a program that ends `return 0` still reports the failure.
//
// Program options it reads: --screen <w>x<h>@<scale> (or --screen=...) sets the phone screen's
// size in points and its scale, as ZYM_SCREEN does. Other arguments are left to the program.
// Main thread only.

#include <optional>
#include <string>

int UIApplicationMain(int argc, char* argv[], const std::optional<std::string>& principalClassName,
                      const std::optional<std::string>& delegateClassName);
