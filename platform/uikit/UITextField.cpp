/*
 * Draws a one-line field and edits its text. drawRect paints the frame for the border style, then
 * the text or the placeholder inside textRectForBounds, clipped to the bounds and cut at the tail,
 * then a caret while the field is first responder. m_caret is a byte offset that editing keeps on
 * UTF-8 character boundaries. insertText, deleteBackward and pressesBegan each clamp it to the
 * text length before using it, then redraw and send editing-changed after a change.
 * textRectForBounds and intrinsicContentSize share one padding rule, so the measured size leaves
 * room for the same insets that drawing uses.
 */
#include "uikit/UITextField.h"

#include "uikit/TextLayout.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIStackView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kRoundedPadding = 7;
constexpr CGFloat kLinePadding = 3;
constexpr CGFloat kRoundedRadius = 5;

// A fixed translucent grey, used in place of the text colour while the placeholder shows.
UIColorPtr placeholderColor() { return UIColor::colorWithRed(60 / 255.0, 60 / 255.0, 67 / 255.0, 0.3); }

void roundedRect(cairo_t* cr, CGRect r, CGFloat radius)
{
    // The radius is capped at half of each side so opposite arcs never overlap: a 30 x 8 rectangle
    // with radius 5 gets radius 4.
    radius = std::min({radius, r.size.width * 0.5, r.size.height * 0.5});
    const CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    cairo_new_sub_path(cr);
    // The four quarter-arcs run top-right, bottom-right, bottom-left, top-left, and cairo joins
    // each to the next with a straight edge.
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace

void UITextField::initWithFrame(CGRect frame)
{
    UIControl::initWithFrame(frame);
    // These defaults are the same ones setFont and setTextColor restore when given null.
    m_font = UIFont::systemFontOfSize(UIFont::labelFontSize());
    m_textColor = UIColor::labelColor();
}

void UITextField::setText(const std::string& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Moving the caret to the end keeps it inside the new text. No control event is sent for a
    // change made from code.
    m_caret = m_text.size();
    setNeedsDisplay();
}

void UITextField::setPlaceholder(const std::string& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    m_placeholder = placeholder;
    setNeedsDisplay();
}

void UITextField::setFont(const UIFontPtr& font)
{
    // The intrinsic size depends on the font, so the stack view is told to measure again.
    m_font = font ? font : UIFont::systemFontOfSize(UIFont::labelFontSize());
    setNeedsDisplay();
    UIStackView::arrangedContentDidChange(*this);
}

void UITextField::setTextColor(const UIColorPtr& color)
{
    m_textColor = color ? color : UIColor::labelColor();
    setNeedsDisplay();
}

void UITextField::setTextAlignment(NSTextAlignment alignment)
{
    // There is no equality check, so each call redraws.
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void UITextField::setBorderStyle(UITextBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    setNeedsDisplay();
    UIStackView::arrangedContentDidChange(*this);
}

CGRect UITextField::textRectForBounds(CGRect b) const
{
    CGFloat padding = 0;
    if (m_borderStyle == UITextBorderStyleRoundedRect)
        padding = kRoundedPadding;
    else if (m_borderStyle != UITextBorderStyleNone)
        padding = kLinePadding;
    // Only the sides are inset. The padding is capped at half the width so the rectangle never
    // gets a negative width: a 10-point-wide rounded field gets padding 5 and a text width of 0.
    return CGRectInset(b, std::min(padding, b.size.width * 0.5), 0);
}

CGSize UITextField::intrinsicContentSize() const
{
    // As tall as a line of the font (with room for the frame), as wide as its content.
    TextStyle style;
    style.font = m_font;
    const std::string& shown = m_text.empty() ? m_placeholder : m_text;
    // A single space is measured when nothing shows, so the height is still one line of the font,
    // while the width term below counts 0.
    const CGSize text = TextLayout::measure(shown.empty() ? std::string(" ") : shown, style, CGSizeZero);
    // Insetting a 1000-point probe gives the total side padding: a rounded border leaves 986, so
    // horizontal is 14.
    const CGRect padded = textRectForBounds({{0, 0}, {1000, 1000}});
    const CGFloat horizontal = 1000 - padded.size.width;
    // Extra height for the frame: 13 for rounded, 0 for none, 4 for line and bezel. With a line
    // height of 20.3 and text 50.2 wide in a rounded field, the result is ceil(64.2) x ceil(33.3)
    // = 65 x 34.
    const CGFloat vertical = m_borderStyle == UITextBorderStyleRoundedRect ? 13 : m_borderStyle == UITextBorderStyleNone ? 0 : 4;
    return {std::ceil((shown.empty() ? 0 : text.width) + horizontal), std::ceil(text.height + vertical)};
}

void UITextField::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    cairo_t* cr = CGContextGetCairo(context);
    // Without a cairo context nothing is drawn, not even the caret.
    if (!cr)
        return;
    const CGRect b = bounds();
    cairo_save(cr);
    switch (m_borderStyle) {
    case UITextBorderStyleRoundedRect:
        // Insetting by a quarter point keeps the half-point stroke inside the bounds.
        roundedRect(cr, CGRectInset(b, 0.25, 0.25), kRoundedRadius);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        // fill_preserve keeps the path so the same outline can be stroked afterwards.
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.5);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
        cairo_stroke(cr);
        break;
    case UITextBorderStyleLine:
        // The half-point offset and the one-point-smaller size keep the whole 1-point stroke
        // inside the bounds.
        cairo_rectangle(cr, b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_stroke(cr);
        break;
    case UITextBorderStyleBezel:
        cairo_rectangle(cr, b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgba(cr, 0.55, 0.55, 0.55, 1);
        cairo_stroke(cr);
        // The bezel adds a darker line down the left edge and along the top, inside the outer
        // frame.
        cairo_move_to(cr, b.origin.x + 1, b.origin.y + b.size.height - 1.5);
        cairo_line_to(cr, b.origin.x + 1, b.origin.y + 1.5);
        cairo_line_to(cr, b.origin.x + b.size.width - 1, b.origin.y + 1.5);
        cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 1);
        cairo_stroke(cr);
        break;
    default:
        break;
    }
    // Restoring here keeps the frame's colour and line width from reaching the text drawing.
    cairo_restore(cr);

    const bool placeholder = isShowingPlaceholder();
    const std::string& shown = placeholder ? m_placeholder : m_text;
    TextStyle style;
    style.font = m_font;
    style.alignment = m_textAlignment;
    style.lineBreakMode = NSLineBreakByTruncatingTail;
    style.numberOfLines = 1;
    const CGRect textRect = textRectForBounds(b);
    if (!shown.empty()) {
        CGContextSaveGState(context);
        // The clip is the full bounds, not textRect, so text may run into the padding but never
        // outside the view.
        CGContextClipToRect(context, b);
        TextLayout::draw(context, shown, style, textRect, placeholder ? placeholderColor() : m_textColor);
        CGContextRestoreGState(context);
    }
    // The caret is drawn whenever the field is first responder, even when the text is empty.
    if (isFirstResponder())
        drawCaret(cr, style, textRect);
}

// --- Editing ---

namespace {

// In UTF-8, continuation bytes have the form 10xxxxxx, so masking the top two bits and comparing
// against 0x80 finds them.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Line breaks become spaces (the field has one line); other control characters are dropped.
std::string singleLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A CR directly before an LF is skipped, so "a\r\nb" becomes "a b" with one space rather
        // than two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r' || c == '\t')
            out += ' ';
        else if (c >= 0x20 && c != 0x7F)
            out += char(c);
    }
    return out;
}

} // namespace

void UITextField::drawCaret(cairo_t* cr, const TextStyle& style, CGRect textRect)
{
    // The caret's x is the width of the text before it, shifted by the alignment offset of the
    // whole text. Natural and left alignment take no offset here.
    const CGFloat full = m_text.empty() ? 0 : TextLayout::measure(m_text, style, CGSizeZero).width;
    const CGFloat before = m_caret == 0 ? 0 : TextLayout::measure(m_text.substr(0, m_caret), style, CGSizeZero).width;
    CGFloat start = textRect.origin.x;
    if (m_textAlignment == NSTextAlignmentCenter)
        start += (textRect.size.width - full) * 0.5;
    else if (m_textAlignment == NSTextAlignmentRight)
        start += textRect.size.width - full;
    // The caret is 2 points wide, so its x is kept between the text rectangle's left edge and 2
    // points short of its right edge, even when the text overflows.
    const CGFloat right = textRect.origin.x + std::max<CGFloat>(0, textRect.size.width - 2);
    const CGFloat x = std::clamp(start + before, textRect.origin.x, right);
    // The caret is one font line tall, no taller than the text rectangle, and centred vertically
    // in it.
    const CGFloat height = std::min(m_font->lineHeight(), textRect.size.height);
    const CGFloat y = textRect.origin.y + (textRect.size.height - height) * 0.5;
    const UIColorPtr tint = UIColor::systemBlueColor();
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 2, height);
    cairo_set_source_rgba(cr, tint->red(), tint->green(), tint->blue(), tint->alpha());
    cairo_fill(cr);
    cairo_restore(cr);
}

bool UITextField::canBecomeFirstResponder() const
{
    return isEnabled() && window() != nullptr;
}

void UITextField::endTrackingWithTouch(const UITouchPtr&, const UIEventPtr&)
{
    // Only a touch that ends inside the field starts editing.
    if (isTouchInside())
        becomeFirstResponder();
}

void UITextField::firstResponderDidChange()
{
    setNeedsDisplay();
    // This runs both when the field gains first responder and when it loses it; the event sent
    // depends on the new state.
    sendActionsForControlEvents(isFirstResponder() ? UIControlEventEditingDidBegin : UIControlEventEditingDidEnd);
}

void UITextField::insertText(const std::string& text)
{
    const std::string clean = singleLine(text);
    if (clean.empty())
        return;
    // Clamping first guards against a caret beyond the text, which would make string::insert
    // throw.
    m_caret = std::min(m_caret, m_text.size());
    m_text.insert(m_caret, clean);
    m_caret += clean.size();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::deleteBackward()
{
    m_caret = std::min(m_caret, m_text.size());
    if (m_caret == 0)
        return;
    // Steps back from the last byte to its lead byte. In "aé" (bytes 61 C3 A9) with the caret at
    // 3, start goes to 2, which is a continuation byte, then to 1; two bytes are erased and the
    // caret becomes 1.
    size_t start = m_caret - 1;
    while (start > 0 && isContinuationByte(m_text[start]))
        --start;
    m_text.erase(start, m_caret - start);
    m_caret = start;
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::pressesBegan(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers)
{
    m_caret = std::min(m_caret, m_text.size());
    const size_t before = m_caret;
    switch (keyCode) {
    case UIKeyboardHIDUsageKeyboardLeftArrow:
        // Steps back one byte, then keeps stepping while it sits on a continuation byte; the loop
        // body is empty. From 3 in "aé" the caret lands on 1.
        while (m_caret > 0 && isContinuationByte(m_text[--m_caret])) {
        }
        break;
    case UIKeyboardHIDUsageKeyboardRightArrow:
        // Steps forward one byte, then past any continuation bytes, so the caret ends on the next
        // lead byte or at the end of the text.
        if (m_caret < m_text.size())
            ++m_caret;
        while (m_caret < m_text.size() && isContinuationByte(m_text[m_caret]))
            ++m_caret;
        break;
    case UIKeyboardHIDUsageKeyboardHome:
    // The field has a single line, so Up behaves like Home and Down like End.
    case UIKeyboardHIDUsageKeyboardUpArrow:
        m_caret = 0;
        break;
    case UIKeyboardHIDUsageKeyboardEnd:
    case UIKeyboardHIDUsageKeyboardDownArrow:
        m_caret = m_text.size();
        break;
    case UIKeyboardHIDUsageKeyboardDeleteForward:
        // Forward delete removes the whole character after the caret and leaves the caret where it
        // is. It returns early because the caret-moved check below does not apply.
        if (m_caret < m_text.size()) {
            size_t end = m_caret + 1;
            while (end < m_text.size() && isContinuationByte(m_text[end]))
                ++end;
            m_text.erase(m_caret, end - m_caret);
            setNeedsDisplay();
            sendActionsForControlEvents(UIControlEventEditingChanged);
        }
        return;
    case UIKeyboardHIDUsageKeyboardReturnOrEnter: {
        // Holds a strong reference so the field stays alive through resignFirstResponder, even if
        // an action handler drops the last outside reference.
        auto self = weak_from_this().lock();
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        resignFirstResponder();
        return;
    }
    default:
        // Any other key goes to UIControl.
        UIControl::pressesBegan(keyCode, modifiers);
        return;
    }
    // Arrow and Home/End keys redraw only when the caret actually moved.
    if (m_caret != before)
        setNeedsDisplay();
}
