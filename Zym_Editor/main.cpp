#include "AppDelegate.h"
#include "ProgramOptions.h"
#include "ZymEditorClasses.h"

#include "backends/sdl/SDLWindowBackend.h"
#include "uikit/ClassRegistry.h"
#include "photos/PhotoLibrary.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationMain.h"
#include "uikit/UIWindow.h"

#include <optional>

int main(int argc, char* argv[])
{
    // --help and --version answer at once; an unknown option ends the program before anything opens.
    if (const auto status = ProgramOptions::handle(argc, argv))
        return *status;
    // --photo-library <folder> picks the picker's folder; UIApplicationMain reads --screen itself.
    if (!PhotoLibrary::readProgramOptions(argc, argv))
        return 1;
    // Without a display there is nothing to show: said before anything starts (no update check,
    // no folder emptied).
    if (!SDLWindowBackend::openDisplay("Zym-Editor"))
        return 1;
    ZymEditorRegisterClasses();
    UIApplication::setBackend([](const std::shared_ptr<UIWindow>& window) { return SDLWindowBackend::run(window, "Zym-Editor"); });
    UIApplicationMain(argc, argv, std::nullopt, NSStringFromClass<AppDelegate>());
    return 0;
}
