#pragma once
// The desktop window that shows the phone screen. It shows a UIWindow's pixels scaled to fit the
// window with their aspect kept (sharp on high-DPI displays: the picture is drawn in the display's
// own pixels), copies to the display only what changed and presents only when something did, and
// turns mouse, touch screen, wheel and keyboard into the phone's touches, scrolls and keys (see
// SDLInputMapper). The main run loop sleeps in the window's event queue: an idle program uses no
// CPU, and a change shows within one frame of the input that caused it.

#include <memory>
#include <string>

class UIWindow;

class SDLWindowBackend {
public:
    // Shows `window` (the key window when null) in a desktop window titled `title` and runs the
    // main run loop until the user closes the window or the loop is stopped. Returns the process's
    // exit code: 0 then, 1 when there is no window to show, no display is available or the
    // window cannot be opened (said in one line on standard error). Main thread only, and one at
    // a time.
    static int run(const std::shared_ptr<UIWindow>& window, const std::string& title);

    // Opens the display ahead of run(), so that a program without one can say so (the same one
    // line as run()) and end before it starts anything else. False then. run() uses the display
    // opened here. Main thread only.
    static bool openDisplay(const std::string& title);
};
