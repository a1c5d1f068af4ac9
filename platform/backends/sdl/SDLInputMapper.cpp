/*
 * Each SDL event is sorted by type and turned into touches, scrolls, keys or text for
 * UIEventDispatcher. The mouse gestures keep their own state (one button finger, a Shift + drag
 * pair, a Ctrl + wheel pinch with a timer that lifts it), and a press or key-up ends or refuses
 * the others so the two gesture finger ids are never down twice. A touch screen's fingers are
 * mapped from device and finger id to ids handed out from kFirstTouchFinger on.
 */
#include "backends/sdl/SDLInputMapper.h"

#include "foundation/NSLog.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The nearest view at or above `view` with a pinch recogniser, or null.
UIViewPtr pinchOwner(UIViewPtr view)
{
    // Walks up the superview chain from the hit view; a disabled pinch recogniser does not count.
    for (; view; view = view->superview())
        for (const auto& recognizer : view->gestureRecognizers())
            if (dynamic_cast<UIPinchGestureRecognizer*>(recognizer.get()) && recognizer->isEnabled())
                return view;
    return nullptr;
}

UIKeyModifierFlags modifierFlags(uint16_t mod)
{
    UIKeyModifierFlags flags = 0;
    if (mod & KMOD_CAPS)
        flags |= UIKeyModifierAlphaShift;
    if (mod & KMOD_SHIFT)
        flags |= UIKeyModifierShift;
    if (mod & KMOD_CTRL)
        flags |= UIKeyModifierControl;
    if (mod & KMOD_ALT)
        flags |= UIKeyModifierAlternate;
    if (mod & KMOD_GUI)
        flags |= UIKeyModifierCommand;
    return flags;
}

// Keys that type a character: they reach the first responder as text, not as key presses.
bool typesText(SDL_Scancode code)
{
    // Letters, digits, space, punctuation and the keypad's operators, digits and point; keypad
    // Enter lies between the two keypad ranges and so is not text.
    return (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_0) || code == SDL_SCANCODE_SPACE ||
           (code >= SDL_SCANCODE_MINUS && code <= SDL_SCANCODE_SLASH) || code == SDL_SCANCODE_NONUSBACKSLASH ||
           (code >= SDL_SCANCODE_KP_DIVIDE && code <= SDL_SCANCODE_KP_PLUS) ||
           (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_PERIOD);
}

bool isPaste(const SDL_KeyboardEvent& key)
{
    const uint16_t mod = key.keysym.mod;
    // Ctrl or Cmd + V without Alt, matched by the key's symbol so it follows the layout; Shift +
    // Insert and a Paste key by position.
    const bool shortcut = (mod & (KMOD_CTRL | KMOD_GUI)) && !(mod & KMOD_ALT);
    return (shortcut && key.keysym.sym == SDLK_v) ||
           ((mod & KMOD_SHIFT) && key.keysym.scancode == SDL_SCANCODE_INSERT) ||
           key.keysym.scancode == SDL_SCANCODE_PASTE;
}

bool isCtrl(SDL_Scancode code)
{
    return code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL;
}

} // namespace

SDLInputMapper::SDLInputMapper() = default;

SDLInputMapper::~SDLInputMapper()
{
    if (m_pinchTimer)
        m_pinchTimer->invalidate();
}

void SDLInputMapper::handleEvent(const SDL_Event& event, double timestamp)
{
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        mouseButton(event, timestamp);
        break;
    case SDL_MOUSEMOTION:
        mouseMotion(event, timestamp);
        break;
    case SDL_MOUSEWHEEL:
        wheel(event, timestamp);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        finger(event, timestamp);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        key(event, timestamp);
        break;
    case SDL_TEXTINPUT:
        UIEventDispatcher::shared().sendText(event.text.text);
        break;
    default:
        break;
    }
}

void SDLInputMapper::cancelAll(double timestamp)
{
    if (m_pinchTimer) {
        m_pinchTimer->invalidate();
        m_pinchTimer.reset();
    }
    // Cleared first, so a button-up, motion or finger-up arriving after the cancel finds nothing
    // down and sends nothing.
    m_mouseFinger = m_twoFingerPan = m_pinching = false;
    m_touches.clear();
    if (UIEventDispatcher::shared().activeTouchCount() > 0)
        UIEventDispatcher::shared().cancelAllTouches(timestamp);
}

void SDLInputMapper::mouseButton(const SDL_Event& event, double timestamp)
{
    const SDL_MouseButtonEvent& b = event.button;
    // A touch screen's fingers come as finger events; SDL's mouse copies of them are dropped.
    if (b.button != SDL_BUTTON_LEFT || b.which == SDL_TOUCH_MOUSEID)
        return;
    const CGPoint p = m_viewport.screenPointForWindowPoint(CGPointMake(b.x, b.y));
    auto& dispatcher = UIEventDispatcher::shared();
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // A second press while the button's fingers are down, or a press with no screen shown,
        // starts nothing.
        if (m_mouseFinger || m_twoFingerPan || m_viewport.isEmpty())
            return;
        // The pinch uses the same two finger ids as a Shift + drag, so it is lifted before a press
        // begins new fingers.
        if (m_pinching)
            endPinch(timestamp);
        // Shift is read once, at the press: letting it go mid-drag does not change the gesture.
        if (SDL_GetModState() & KMOD_SHIFT) {
            m_twoFingerPan = true;
            sendPair(UITouchPhaseBegan, p, kPanHalfSpread, false, timestamp);
        } else {
            m_mouseFinger = true;
            dispatcher.sendTouches({{kMouseFinger, UITouchPhaseBegan, p}}, timestamp);
        }
        return;
    }
    // A release ends whichever gesture the press began; a release with nothing begun sends
    // nothing.
    if (m_twoFingerPan) {
        m_twoFingerPan = false;
        sendPair(UITouchPhaseEnded, p, kPanHalfSpread, false, timestamp);
    } else if (m_mouseFinger) {
        m_mouseFinger = false;
        dispatcher.sendTouches({{kMouseFinger, UITouchPhaseEnded, p}}, timestamp);
    }
}

void SDLInputMapper::mouseMotion(const SDL_Event& event, double timestamp)
{
    const SDL_MouseMotionEvent& m = event.motion;
    if (m.which == SDL_TOUCH_MOUSEID || !(m_mouseFinger || m_twoFingerPan))
        return;
    const CGPoint p = m_viewport.screenPointForWindowPoint(CGPointMake(m.x, m.y));
    if (m_twoFingerPan)
        sendPair(UITouchPhaseMoved, p, kPanHalfSpread, false, timestamp);
    else
        UIEventDispatcher::shared().sendTouches({{kMouseFinger, UITouchPhaseMoved, p}}, timestamp);
}

void SDLInputMapper::wheel(const SDL_Event& event, double timestamp)
{
    const SDL_MouseWheelEvent& w = event.wheel;
    if (w.which == SDL_TOUCH_MOUSEID || m_viewport.isEmpty())
        return;
    // Positive y is a turn away from the user: content moves down, as a finger pulling it would.
    const double flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    const double dx = double(w.preciseX) * flip;
    const double dy = double(w.preciseY) * flip;
    // A wheel event with no movement, or a non-finite amount, sends nothing.
    if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    const CGPoint p = m_viewport.screenPointForWindowPoint(CGPointMake(w.mouseX, w.mouseY));

    if (!(SDL_GetModState() & KMOD_CTRL)) {
        // One notch away from the user (dy = 1) scrolls by (0, -40).
        UIEventDispatcher::shared().sendScroll(p, CGPointMake(dx * kScrollStep, -dy * kScrollStep));
        return;
    }
    // Ctrl + wheel: two fingers around the pointer move apart (away from the user) or together.
    if (m_mouseFinger || m_twoFingerPan)
        return;
    if (!m_pinching) {
        const CGRect screen = UIScreen::mainScreen()->bounds();
        m_pinching = true;
        m_pinchCentre = p;
        // Side by side where both fingers land on the screen, else one above the other.
        m_pinchVertical = p.x - kPinchHalfSpread < 0 || p.x + kPinchHalfSpread > CGRectGetMaxX(screen);
        m_pinchSpread = pinchHalfSpreadAt(p, m_pinchVertical);
        sendPair(UITouchPhaseBegan, m_pinchCentre, m_pinchSpread, m_pinchVertical, timestamp);
    }
    // Within limits so the fingers never meet or fly off without end.
    const double scaled = m_pinchSpread * std::pow(kPinchStep, dy);
    m_pinchSpread = std::clamp(scaled, 2.0, 4096.0);
    sendPair(UITouchPhaseMoved, m_pinchCentre, m_pinchSpread, m_pinchVertical, timestamp);

    // The fingers lift once the wheel has rested for a moment, or when Ctrl is let go.
    if (m_pinchTimer)
        m_pinchTimer->invalidate();
    // Each notch restarts the pause; a timer already replaced by a newer one does nothing when it
    // fires, and the pinch ends at its fire date.
    m_pinchTimer = NSTimer::scheduledTimerWithTimeInterval(kPinchPause, false, [this](const NSTimerPtr& timer) {
        if (m_pinchTimer == timer)
            endPinch(timer->fireDate());
    });
}

double SDLInputMapper::pinchHalfSpreadAt(CGPoint centre, bool vertical) const
{
    auto window = UIWindow::keyWindow();
    if (!window || window->isHidden())
        return kPinchHalfSpread;
    const CGPoint origin = window->frame().origin;
    // Hit tests take window coordinates, so the window's origin is taken off the screen point.
    auto hitAt = [&](double x, double y) { return window->hitTest(CGPointMake(x - origin.x, y - origin.y), nullptr); };
    // What pinches here (a sticker, a zooming scroll view) gets both fingers only when both land
    // on it: closer together over a small one, at the price of a wheel step more before it begins.
    const UIViewPtr owner = pinchOwner(hitAt(centre.x, centre.y));
    if (!owner)
        return kPinchHalfSpread;
    double spread = kPinchHalfSpread;
    // Each try brings the fingers 20% closer: 50, 40, 32, 25.6 ... 6.7; the next, 5.4, is under
    // the floor, so 6 is returned untried.
    for (; spread > kPinchMinimumHalfSpread; spread *= 0.8) {
        const double dx = vertical ? 0 : spread, dy = vertical ? spread : 0;
        const UIViewPtr first = hitAt(centre.x - dx, centre.y - dy), second = hitAt(centre.x + dx, centre.y + dy);
        if (first && second && first->isDescendantOfView(owner) && second->isDescendantOfView(owner))
            return spread;
    }
    return kPinchMinimumHalfSpread;
}

void SDLInputMapper::endPinch(double timestamp)
{
    // The timer is dropped even when no pinch is on, so a Ctrl key-up also clears a stale one.
    if (m_pinchTimer) {
        m_pinchTimer->invalidate();
        m_pinchTimer.reset();
    }
    if (!m_pinching)
        return;
    m_pinching = false;
    sendPair(UITouchPhaseEnded, m_pinchCentre, m_pinchSpread, m_pinchVertical, timestamp);
}

void SDLInputMapper::sendPair(long phase, CGPoint centre, double halfSpread, bool vertical, double timestamp)
{
    // Fingers sit at centre ± offset, twice the half distance apart: a pan at (100, 200) puts them
    // at (85, 200) and (115, 200).
    const CGPoint offset = vertical ? CGPointMake(0, halfSpread) : CGPointMake(halfSpread, 0);
    const auto ph = UITouchPhase(phase);
    UIEventDispatcher::shared().sendTouches(
        {{kGestureFingers[0], ph, CGPointMake(centre.x - offset.x, centre.y - offset.y)},
         {kGestureFingers[1], ph, CGPointMake(centre.x + offset.x, centre.y + offset.y)}},
        timestamp);
}

void SDLInputMapper::finger(const SDL_Event& event, double timestamp)
{
    const SDL_TouchFingerEvent& f = event.tfinger;
    // A touchpad moves the pointer; only a touch screen's fingers touch the screen. (SDL can only
    // tell the kind of device while its video part runs: it crashes when asked without.)
    const SDL_TouchDeviceType type =
        SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetTouchDeviceType(f.touchId) : SDL_TOUCH_DEVICE_DIRECT;
    // Touchpads and SDL's mouse-made touches are left out, as is any finger while no screen is
    // shown.
    if (f.touchId == SDL_MOUSE_TOUCHID || type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE ||
        type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE || m_viewport.isEmpty())
        return;
    const CGPoint p = m_viewport.screenPointForNormalizedPoint(CGPointMake(f.x, f.y));
    // Finger ids are only unique per device, so the device is part of the key.
    const auto key = std::make_pair(int64_t(f.touchId), int64_t(f.fingerId));
    auto it = m_touches.find(key);
    auto& dispatcher = UIEventDispatcher::shared();
    if (event.type == SDL_FINGERDOWN) {
        if (it != m_touches.end())
            return;
        // Ids count up from 16 and are not reused, so they never meet the mouse's 0 or the gesture
        // fingers' 1 and 2.
        const uint64_t id = m_nextTouchFinger++;
        m_touches.emplace(key, id);
        dispatcher.sendTouches({{id, UITouchPhaseBegan, p}}, timestamp);
        return;
    }
    // Motion or release of a finger whose down was dropped, or that cancelAll cleared, sends
    // nothing.
    if (it == m_touches.end())
        return;
    const uint64_t id = it->second;
    if (event.type == SDL_FINGERUP) {
        m_touches.erase(it);
        dispatcher.sendTouches({{id, UITouchPhaseEnded, p}}, timestamp);
    } else {
        dispatcher.sendTouches({{id, UITouchPhaseMoved, p}}, timestamp);
    }
}

void SDLInputMapper::key(const SDL_Event& event, double timestamp)
{
    const SDL_KeyboardEvent& k = event.key;
    if (event.type == SDL_KEYUP) {
        // Key-ups send nothing, except that letting go of Ctrl lifts a wheel pinch.
        if (isCtrl(k.keysym.scancode))
            endPinch(timestamp);
        return;
    }
    auto& dispatcher = UIEventDispatcher::shared();
    if (isPaste(k)) {
        if (SDL_HasClipboardText()) {
            // SDL's copy of the clipboard is freed with SDL_free whatever it held; an empty one
            // sends no text.
            char* text = SDL_GetClipboardText();
            if (text && *text)
                dispatcher.sendText(text);
            SDL_free(text);
        }
        return;
    }
    const uint16_t mod = k.keysym.mod;
    // Plain typing keys stop here, since their character arrives as SDL_TEXTINPUT; with Ctrl, Cmd
    // or Alt they go as shortcuts. Shift is not in the mask, so Shift + A is text.
    if (typesText(k.keysym.scancode) && !(mod & (KMOD_CTRL | KMOD_GUI | KMOD_ALT)))
        return;
    dispatcher.sendKey(UIKeyboardHIDUsage(k.keysym.scancode), modifierFlags(mod));
}
