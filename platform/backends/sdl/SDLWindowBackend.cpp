#include "backends/sdl/SDLWindowBackend.h"

#include "backends/sdl/SDLEventSource.h"
#include "backends/sdl/SDLInputMapper.h"
#include "backends/sdl/SDLPresenter.h"
#include "backends/sdl/SDLViewport.h"
#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIResponder.h"
#include "uikit/UIWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Everything one run() holds; torn down in reverse order when it ends.
struct Session {
    std::shared_ptr<UIWindow> window;
    SDL_Window* sdlWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SDLPresenter> presenter;
    SDLInputMapper input;
    std::shared_ptr<SDLEventSource> source;
    uint64_t presentObserver = 0;
    bool needsPresent = true;
    // Presents still owed after a resize: some GL drivers take the new size only from the frame
    // after the one in flight, so the first picture at the new size lands in the old one.
    int presentsAfterResize = 0;
    bool quit = false;
    double lastEventTime = 0;

    void updateViewport()
    {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(sdlWindow, &ww, &wh);
        if (SDL_GetRendererOutputSize(renderer, &dw, &dh) != 0) {
            dw = ww;
            dh = wh;
        }
        input.setViewport(SDLViewport(window->bounds().size, CGSizeMake(ww, wh), CGSizeMake(dw, dh)));
        needsPresent = true;
        presentsAfterResize = 1;
        NSRunLoop::mainRunLoop()->setNeedsFrame();
    }

    void updateFrameInterval()
    {
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(sdlWindow, &mode) == 0 && mode.refresh_rate > 0)
            NSRunLoop::mainRunLoop()->setFrameInterval(1.0 / mode.refresh_rate);
    }

    // Typing goes to the first responder: text input (and an input method) only while there is one.
    void syncTextInput()
    {
        const bool wanted = UIResponder::currentFirstResponder() != nullptr;
        if (wanted != bool(SDL_IsTextInputActive())) {
            if (wanted)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
    }

    // The media time an event happened: SDL stamps it in milliseconds when it reached the queue.
    double eventTime(uint32_t ticks)
    {
        const double now = MediaClock::now();
        const uint32_t age = SDL_GetTicks() - ticks; // wraps correctly
        double t = age < 1000 ? now - age / 1000.0 : now;
        t = std::clamp(t, std::min(lastEventTime, now), now);
        lastEventTime = t;
        return t;
    }

    void handle(const SDL_Event& event)
    {
        switch (event.type) {
        case SDL_QUIT:
            if (!quit) {
                quit = true;
                NSRunLoop::mainRunLoop()->stop();
            }
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                updateViewport();
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                updateFrameInterval();
                updateViewport();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN:
                needsPresent = true;
                NSRunLoop::mainRunLoop()->setNeedsFrame();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A release that happens elsewhere never arrives: lift the fingers now.
                input.cancelAll(MediaClock::now());
                break;
            default:
                break;
            }
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            presenter->textureLost();
            needsPresent = true;
            NSRunLoop::mainRunLoop()->setNeedsFrame();
            return;
        default:
            input.handleEvent(event, eventTime(event.common.timestamp));
            syncTextInput();
            return;
        }
    }

    void present()
    {
        // The phone screen itself may have been given another size.
        if (!(window->bounds().size == input.viewport().screenSize()))
            updateViewport();
        presenter->update(window->renderer());
        if (presenter->lastUploadPixels() == 0 && !needsPresent)
            return;
        needsPresent = false;
        presenter->present(input.viewport().drawableRect());
        if (presentsAfterResize > 0) {
            --presentsAfterResize;
            needsPresent = true;
            NSRunLoop::mainRunLoop()->setNeedsFrame();
        }
    }
};

bool g_running = false;
bool g_videoOpen = false; // by openDisplay(), for the next run()

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The environment variable that names the display a driver draws on; null for drivers that need
// none (a console's, or offscreen and dummy, which draw nowhere a user can see).
const char* displayVariableOf(const std::string& driver)
{
    if (driver == "x11")
        return "DISPLAY";
    if (driver == "wayland")
        return "WAYLAND_DISPLAY";
    return nullptr;
}

// Starts SDL's video. A driver chosen by name (SDL_VIDEODRIVER) is used as asked. Otherwise only
// the drivers whose display the environment names are tried, in SDL's order: left to itself, SDL
// falls back to its offscreen driver when no display answers, and the program would run on with
// no window, for ever. Returns why there is no display, or nothing when the video is up.
std::optional<std::string> startVideo()
{
    if (isSet("SDL_VIDEODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return std::nullopt;
        return std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER") + " cannot be used";
    }
    std::string cause;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        const char* variable = name ? displayVariableOf(name) : nullptr;
        if (!variable || !isSet(variable))
            continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            return std::nullopt;
        if (cause.empty())
            cause = std::string("cannot reach the display ") + variable + "=" + std::getenv(variable);
    }
    if (cause.empty())
        cause = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return cause;
}

void setHints(const std::string& title)
{
    // Touches come as finger events and the mouse as the mouse, never one disguised as the other.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // An editor has no business keeping the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, title.c_str());
}

int runSession(Session& s, const std::string& title)
{
    const uint32_t wakeType = SDL_RegisterEvents(1);
    if (wakeType == uint32_t(-1)) {
        std::fprintf(stderr, "%s: cannot set up the window's event queue (%s)\n", title.c_str(), SDL_GetError());
        return 1;
    }

    SDL_Rect usable{};
    CGSize usableSize = CGSizeZero;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        usableSize = CGSizeMake(usable.w, usable.h);
    const CGSize size = SDLViewport::initialWindowSize(s.window->bounds().size, usableSize);
    // Made hidden and shown only once it has its renderer: an OpenGL renderer makes SDL replace the
    // window by a new one, and a window shown before that would flash up and vanish, its id already
    // taken by whoever looked for the program's window (a window manager, a test, a screen reader).
    s.sdlWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(size.width),
                                   int(size.height), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!s.sdlWindow) {
        std::fprintf(stderr, "%s: cannot open a window (%s)\n", title.c_str(), SDL_GetError());
        return 1;
    }
    s.renderer = SDL_CreateRenderer(s.sdlWindow, -1, SDL_RENDERER_ACCELERATED);
    if (!s.renderer)
        s.renderer = SDL_CreateRenderer(s.sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) {
        std::fprintf(stderr, "%s: cannot draw into the window (%s)\n", title.c_str(), SDL_GetError());
        return 1;
    }
    SDL_ShowWindow(s.sdlWindow);
    s.presenter = std::make_unique<SDLPresenter>(s.renderer);
    s.updateFrameInterval();
    s.updateViewport();
    // Text input starts on with SDL; it follows the first responder from here on.
    SDL_StopTextInput();
    s.syncTextInput();

    const auto& loop = NSRunLoop::mainRunLoop();
    s.source = std::make_shared<SDLEventSource>(wakeType, [&s](const SDL_Event& event) { s.handle(event); });
    loop->setEventSource(s.source);
    s.presentObserver = loop->addFrameObserver(NSRunLoopFrameStage::Present, [&s](double) {
        s.present();
        s.syncTextInput();
    });
    s.needsPresent = true;
    loop->setNeedsFrame();
    loop->run();
    return 0;
}

} // namespace

bool SDLWindowBackend::openDisplay(const std::string& title)
{
    if (!NSRunLoop::isMainThread()) {
        NSLog("SDLWindowBackend: openDisplay() must be called on the main thread");
        return false;
    }
    if (g_videoOpen || g_running)
        return true;
    setHints(title);
    if (const auto cause = startVideo()) {
        std::fprintf(stderr, "%s: no display available (%s)\n", title.c_str(), cause->c_str());
        SDL_Quit();
        return false;
    }
    g_videoOpen = true;
    return true;
}

int SDLWindowBackend::run(const std::shared_ptr<UIWindow>& window, const std::string& title)
{
    if (!NSRunLoop::isMainThread()) {
        NSLog("SDLWindowBackend: run() must be called on the main thread");
        return 1;
    }
    if (g_running) {
        NSLog("SDLWindowBackend: a window is already running; run() ignored");
        return 1;
    }
    Session s;
    s.window = window ? window : UIWindow::keyWindow();
    if (!s.window) {
        std::fprintf(stderr, "%s: there is no window to show\n", title.c_str());
        if (g_videoOpen) {
            SDL_Quit();
            g_videoOpen = false;
        }
        return 1;
    }

    // Touches and keys go to the key window: the one shown is it.
    if (!s.window->isKeyWindow() || s.window->isHidden())
        s.window->makeKeyAndVisible();

    if (!openDisplay(title))
        return 1;
    g_videoOpen = false;
    g_running = true;
    const int code = runSession(s, title);

    const auto& loop = NSRunLoop::mainRunLoop();
    if (s.presentObserver)
        loop->removeFrameObserver(s.presentObserver);
    if (s.source) {
        loop->setEventSource(nullptr);
        s.source->close();
    }
    s.input.cancelAll(MediaClock::now());
    s.presenter.reset();
    if (s.renderer)
        SDL_DestroyRenderer(s.renderer);
    if (s.sdlWindow)
        SDL_DestroyWindow(s.sdlWindow);
    SDL_Quit();
    g_running = false;
    return code;
}
