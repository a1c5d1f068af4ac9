#pragma once
// The X display the end-to-end tests show their windows on: the one in DISPLAY, or else (or when
// ZYM_XVFB=1) a virtual one (Xvfb) that lives as long as this object. It finds windows, reads their pixels as the
// display shows them, and closes them the way a window manager does.

#include "E2EProcess.h"
#include "coregraphics/CGImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

class E2EDisplay {
public:
    E2EDisplay();
    ~E2EDisplay();
    E2EDisplay(const E2EDisplay&) = delete;
    E2EDisplay& operator=(const E2EDisplay&) = delete;

    // False when no display could be had; unavailableReason() then says why.
    bool isAvailable() const { return m_x != nullptr; }
    const std::string& unavailableReason() const { return m_reason; }
    // "DISPLAY=:n", for a child's environment.
    std::string displayVariable() const { return "DISPLAY=" + m_name; }
    // The environment changes (for E2EProcess::start) that a windowed program under test gets:
    // this display and the settings of quietEnvironment().
    std::vector<std::string> programEnvironment() const;
    // What every program under test gets, with or without a display: no Wayland display and no
    // video driver named, so the program chooses its display as it does for a user (X11, from
    // DISPLAY); no message bus (with none set, the bus library would start one for the X
    // display, and leaks on the way when it cannot), no table of leak suppressions on standard
    // error, and in a sanitizer build SDL's software renderer (Mesa's GL driver is unloaded at
    // SDL_Quit with memory still allocated, out of the leak checker's reach; the normal build
    // covers the GL path).
    static std::vector<std::string> quietEnvironment();

    // xdotool with the display set; its output, or nothing when it failed.
    std::optional<std::string> xdotool(const std::vector<std::string>& args, double timeoutSeconds = 20) const;
    // The first visible window whose title is `title`, waiting for it to appear; 0 when none did.
    unsigned long findWindow(const std::string& title, double timeoutSeconds) const;
    // A window's size, or (0, 0) when it has none.
    std::pair<int, int> windowSize(unsigned long window) const;
    // The window's pixels as shown (opaque, in the image's usual layout); null when unreadable.
    CGImageRef capture(unsigned long window) const;
    // Asks the window to close, as a window manager's close button does.
    void requestClose(unsigned long window) const;

private:
    std::unique_ptr<E2EProcess> m_server;
    std::string m_name;
    std::string m_reason;
    _XDisplay* m_x = nullptr;
};
