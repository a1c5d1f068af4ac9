#pragma once
// A one-line text entry: its text, or the placeholder in grey while the text is empty, drawn in
// one font on one line, centred vertically and cut with "…" at its end when too long. The border
// style draws the frame around it.
//
// Editing. A tap (touch up inside) on an enabled field in a window makes it the first responder:
// it sends editing-did-begin and shows a caret. Typed and pasted text goes in at the caret (line
// breaks become spaces, other control characters are dropped), backspace and forward delete take
// out one character (a whole UTF-8 sequence), the arrows, Home and End move the caret, and each
// change sends editing-changed. Return sends editing-did-end-on-exit and ends editing; resigning
// sends editing-did-end. Setting the text from code puts the caret at its end and sends nothing.

#include "uikit/UIControl.h"
#include "uikit/UIFont.h"

typedef struct _cairo cairo_t;
struct TextStyle;

#include <string>

enum UITextBorderStyle : NSInteger {
    UITextBorderStyleNone = 0,
    UITextBorderStyleLine = 1,
    UITextBorderStyleBezel = 2,
    UITextBorderStyleRoundedRect = 3,
};

class UITextField : public UIControl {
public:
    void initWithFrame(CGRect frame) override;

    // Never nil: an unset text is empty.
    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& placeholder);
    // The system font at 17 points unless set; setting null restores it.
    const UIFontPtr& font() const { return m_font; }
    void setFont(const UIFontPtr& font);
    // The platform's label colour unless set; setting null restores it.
    const UIColorPtr& textColor() const { return m_textColor; }
    void setTextColor(const UIColorPtr& color);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(UITextBorderStyle style);

    // Where the text (or the placeholder) is drawn within `bounds`.
    CGRect textRectForBounds(CGRect bounds) const;
    // Whether the placeholder is what shows: the text is empty and there is a placeholder.
    bool isShowingPlaceholder() const { return m_text.empty() && !m_placeholder.empty(); }

    CGSize intrinsicContentSize() const override;

    // --- Editing ---
    bool isEditing() const { return isFirstResponder(); }
    // The caret, as a byte offset into text() at a character boundary.
    size_t caretPosition() const { return m_caret; }
    bool canBecomeFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void pressesBegan(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers) override;

protected:
    void drawRect(CGRect rect) override;
    void endTrackingWithTouch(const UITouchPtr& touch, const UIEventPtr& event) override;
    void firstResponderDidChange() override;

private:
    void drawCaret(cairo_t* cr, const TextStyle& style, CGRect textRect);

    std::string m_text;
    std::string m_placeholder;
    UIFontPtr m_font;
    UIColorPtr m_textColor;
    NSTextAlignment m_textAlignment = NSTextAlignmentNatural;
    UITextBorderStyle m_borderStyle = UITextBorderStyleNone;
    size_t m_caret = 0;
};
