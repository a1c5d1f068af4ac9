/*
 * Keeps the single first responder in one file-level pointer that every responder compares itself
 * against. The base touch, text and key handlers forward each call one step up nextResponder(), so
 * an unhandled event climbs until a responder overrides it or the chain ends and it is dropped.
 */
#include "uikit/UIResponder.h"

namespace {
// Plain pointer: a responder clears it in its destructor, so it never dangles (main thread only).
UIResponder* g_firstResponder = nullptr;
} // namespace

// The pointer is cleared without calling firstResponderDidChange, so a destroyed first responder
// sends no change notice.
UIResponder::~UIResponder()
{
    if (g_firstResponder == this)
        g_firstResponder = nullptr;
}

void UIResponder::touchesBegan(const UITouchSet& touches, const UIEventPtr& event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, const UIEventPtr& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, const UIEventPtr& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, const UIEventPtr& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

// The old holder resigns first, with its own firstResponderDidChange, before this one takes over.
// If it refuses, or this responder cannot become first, the old holder keeps keyboard input.
// Asking again while already first returns true with no notice.
bool UIResponder::becomeFirstResponder()
{
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (g_firstResponder && !g_firstResponder->resignFirstResponder())
        return false;
    g_firstResponder = this;
    firstResponderDidChange();
    return true;
}

// Resigning when not first succeeds and does nothing, so callers can resign without checking
// first.
bool UIResponder::resignFirstResponder()
{
    if (g_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    g_firstResponder = nullptr;
    firstResponderDidChange();
    return true;
}

bool UIResponder::isFirstResponder() const
{
    return g_firstResponder == this;
}

UIResponder* UIResponder::currentFirstResponder()
{
    return g_firstResponder;
}

void UIResponder::insertText(const std::string& text)
{
    if (auto next = nextResponder())
        next->insertText(text);
}

void UIResponder::deleteBackward()
{
    if (auto next = nextResponder())
        next->deleteBackward();
}

void UIResponder::pressesBegan(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers)
{
    if (auto next = nextResponder())
        next->pressesBegan(keyCode, modifiers);
}
