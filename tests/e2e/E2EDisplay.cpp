/*
 * Gives end-to-end tests an X display: the one in DISPLAY, or a private Xvfb server when DISPLAY
 * is unset or empty or ZYM_XVFB is 1. It finds program windows by exact title through xdotool,
 * reads their size and pixels over its own Xlib connection, and asks them to close through a
 * client message. On any failure m_reason says why and m_x stays null.
 */
#include "E2EDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Reads the display number Xvfb writes once it accepts connections.
std::optional<std::string> readDisplayNumber(int fd, double timeoutSeconds)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(timeoutSeconds * 1000));
    // Reads until a newline; a poll timeout loops back to the deadline check, and end of file or a
    // read error gives nullopt.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char chunk[64];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        text.append(chunk, size_t(n));
    }
    // Only the text before the first newline is the number.
    return text.substr(0, text.find('\n'));
}

// A window that went away between two requests is an answer, not a reason to end the test.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

E2EDisplay::E2EDisplay()
{
    // ZYM_XVFB=1 (the test script's default) keeps the tests off the desktop's own display.
    const char* display = std::getenv("DISPLAY");
    const char* xvfb = std::getenv("ZYM_XVFB");
    if (display && *display && !(xvfb && std::string(xvfb) == "1")) {
        m_name = display;
    } else {
        int fds[2];
        if (pipe(fds) != 0) {
            m_reason = "cannot make a pipe for Xvfb";
            return;
        }
        m_server = std::make_unique<E2EProcess>();
        // -displayfd 3 makes Xvfb write its display number to descriptor 3; the pipe's write end
        // is handed to start for it.
        const bool started = m_server->start(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {}, fds[1]);
        // The parent's copy of the write end is closed so a read sees end of file if Xvfb exits
        // without writing.
        close(fds[1]);
        const auto number = started ? readDisplayNumber(fds[0], 30) : std::nullopt;
        close(fds[0]);
        if (!number || number->empty()) {
            m_reason = started ? "Xvfb did not start: " + m_server->errorOutput() : "Xvfb is not installed";
            m_server.reset();
            return;
        }
        m_name = ":" + *number;
    }
    // Installed before connecting so X errors on this connection go to ignoreXError.
    XSetErrorHandler(ignoreXError);
    m_x = XOpenDisplay(m_name.c_str());
    if (!m_x)
        m_reason = "cannot connect to the X display " + m_name;
}

E2EDisplay::~E2EDisplay()
{
    // The connection is closed before the server it talks to is ended.
    if (m_x)
        XCloseDisplay(m_x);
    // Xvfb removes its lock file and socket when it is asked to end.
    if (m_server)
        m_server->terminate(10);
}

std::vector<std::string> E2EDisplay::programEnvironment() const
{
    auto env = quietEnvironment();
    env.push_back(displayVariable());
    return env;
}

std::vector<std::string> E2EDisplay::quietEnvironment()
{
    return {
        "WAYLAND_DISPLAY",
        "SDL_VIDEODRIVER",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "LSAN_OPTIONS=print_suppressions=0",
#if defined(__SANITIZE_ADDRESS__)
        "SDL_RENDER_DRIVER=software",
        "SDL_FRAMEBUFFER_ACCELERATION=0",
#endif
    };
}

std::optional<std::string> E2EDisplay::xdotool(const std::vector<std::string>& args, double timeoutSeconds) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Only the display variable is passed as environment to xdotool.
    return E2EProcess::run(argv, {displayVariable()}, timeoutSeconds);
}

unsigned long E2EDisplay::findWindow(const std::string& title, double timeoutSeconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(timeoutSeconds * 1000));
    do {
        // The title is anchored at both ends so only a whole-name match counts; the first id
        // printed is taken.
        if (auto out = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, 10)) {
            std::istringstream lines(*out);
            unsigned long id = 0;
            if (lines >> id && id != 0)
                return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

std::pair<int, int> E2EDisplay::windowSize(unsigned long window) const
{
    XWindowAttributes attributes;
    // A missing connection or a failed query gives 0x0, which capture treats as no image.
    if (!m_x || !XGetWindowAttributes(m_x, window, &attributes))
        return {0, 0};
    return {attributes.width, attributes.height};
}

CGImageRef E2EDisplay::capture(unsigned long window) const
{
    const auto [w, h] = windowSize(window);
    if (w <= 0 || h <= 0)
        return nullptr;
    XImage* image = XGetImage(m_x, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return nullptr;
    auto pixels = CGPixelBuffer::createUninitialized(size_t(w), size_t(h));
    if (pixels) {
        // A TrueColor visual: each channel where its mask says.
        auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
            if (!mask)
                return 0;
            // Scales each masked field to 0-255; e.g. a mask of 0xF800 gives shift 11 and max 31,
            // so a field of 31 becomes 255 and 16 becomes 131.
            const int shift = __builtin_ctzl(mask);
            const unsigned long max = mask >> shift;
            return uint32_t(((pixel & mask) >> shift) * 255 / max);
        };
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(pixels->row(size_t(y)));
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // Packs an opaque alpha in the top byte, then red, green and blue.
                row[x] = 0xFF000000u | channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                         channel(p, image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return CGImage::createWithPixels(std::move(pixels));
}

void E2EDisplay::requestClose(unsigned long window) const
{
    if (!m_x)
        return;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // WM_PROTOCOLS with WM_DELETE_WINDOW is the standard X request for a window to close itself.
    event.xclient.data.l[0] = long(XInternAtom(m_x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_x, window, False, NoEventMask, &event);
    // Flushed so the message leaves now rather than waiting in Xlib's output buffer.
    XFlush(m_x);
}
