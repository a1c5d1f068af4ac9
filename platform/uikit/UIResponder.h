#pragma once
// An object that takes part in event handling: touches travel up the responder chain (a view, its
// controller if it is a controller's root view, its superview, ...) until some responder handles
// them without passing them on; keyboard input goes to the one first responder.
//
// The touch handlers of the base pass the touches to nextResponder(); an override that does not
// call the base keeps them. The first responder is held weakly: one that is destroyed, or a view
// that leaves its window, stops getting keys. Main thread only.

#include <memory>
#include <string>

class UIEvent;
class UITouch;
class UITouchSet;
using UIEventPtr = std::shared_ptr<UIEvent>;

// Keys as USB HID usages (the platform's values; SDL's scancodes are the same numbers).
enum UIKeyboardHIDUsage : long {
    UIKeyboardHIDUsageKeyboardReturnOrEnter = 0x28,
    UIKeyboardHIDUsageKeyboardEscape = 0x29,
    UIKeyboardHIDUsageKeyboardDeleteOrBackspace = 0x2A,
    UIKeyboardHIDUsageKeyboardTab = 0x2B,
    UIKeyboardHIDUsageKeyboardHome = 0x4A,
    UIKeyboardHIDUsageKeyboardDeleteForward = 0x4C,
    UIKeyboardHIDUsageKeyboardEnd = 0x4D,
    UIKeyboardHIDUsageKeyboardRightArrow = 0x4F,
    UIKeyboardHIDUsageKeyboardLeftArrow = 0x50,
    UIKeyboardHIDUsageKeyboardDownArrow = 0x51,
    UIKeyboardHIDUsageKeyboardUpArrow = 0x52,
};

using UIKeyModifierFlags = long;
enum : UIKeyModifierFlags {
    UIKeyModifierAlphaShift = 1 << 16,
    UIKeyModifierShift = 1 << 17,
    UIKeyModifierControl = 1 << 18,
    UIKeyModifierAlternate = 1 << 19,
    UIKeyModifierCommand = 1 << 20,
};

class UIResponder {
public:
    UIResponder() = default;
    virtual ~UIResponder();
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;

    // The next responder up the chain, or null at its end.
    virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

    // --- Touches ---
    virtual void touchesBegan(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesMoved(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesEnded(const UITouchSet& touches, const UIEventPtr& event);
    virtual void touchesCancelled(const UITouchSet& touches, const UIEventPtr& event);

    // --- First responder ---
    // Whether this responder takes keyboard input; the base says no.
    virtual bool canBecomeFirstResponder() const { return false; }
    // Makes this the first responder (the previous one resigns first). False when it cannot
    // become one or the previous one refuses to resign.
    virtual bool becomeFirstResponder();
    // Whether this responder lets go of being first responder; the base says yes.
    virtual bool canResignFirstResponder() const { return true; }
    // Stops being first responder. False when it refuses (it then stays).
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The first responder now, or null.
    static UIResponder* currentFirstResponder();

    // --- Keyboard input, sent to the first responder ---
    // Text typed or pasted (UTF-8). The base passes it up the chain.
    virtual void insertText(const std::string& text);
    // The backspace key. The base passes it up the chain.
    virtual void deleteBackward();
    // Any other key. The base passes it up the chain.
    virtual void pressesBegan(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers);

    // --- Escape (the Esc key) ---
    // Closes what this responder shows the way its own cancel does (a picker's Cancel, an
    // alert's cancel action, a tap outside a popover). True when it did; the base does nothing.
    virtual bool accessibilityPerformEscape() { return false; }
    // Whether this view is shown modally over what lies under it in its window, so that the Esc
    // key stops at it whether or not it has a cancel; the base says no.
    virtual bool accessibilityViewIsModal() const { return false; }

protected:
    // Called after this responder became, or stopped being, first responder.
    virtual void firstResponderDidChange() {}
};

