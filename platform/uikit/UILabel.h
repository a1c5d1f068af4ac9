#pragma once
// A view that shows a read-only text: one font, one colour, aligned and cut as asked.
//
// The text block is centred vertically in the bounds. With numberOfLines 1 the text stays on one
// line; otherwise it wraps at words to the bounds' width, up to numberOfLines lines (0: as many as
// the height holds), and the last line shown is cut as lineBreakMode says ("…" at its end by
// default). A label takes no touches unless told to.

#include "uikit/UIFont.h"
#include "uikit/UIView.h"

#include <optional>
#include <string>

class UILabel : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    // No text (nullopt) and an empty text both show nothing; only the platform's nil tells them apart.
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text);
    // The system font at 17 points unless set; setting null restores it.
    const UIFontPtr& font() const { return m_font; }
    void setFont(const UIFontPtr& font);
    // The platform's label colour unless set; setting null restores it.
    const UIColorPtr& textColor() const { return m_textColor; }
    void setTextColor(const UIColorPtr& color);
    NSTextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0: no limit. Negative values count as 0.
    NSInteger numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(NSInteger lines);
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode mode);

    // The text's size (rounded up to whole points) when wrapped to `size.width` (one-line labels
    // do not wrap) and limited to numberOfLines.
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

protected:
    void drawRect(CGRect rect) override;

private:
    void textChanged();

    std::optional<std::string> m_text;
    UIFontPtr m_font;
    UIColorPtr m_textColor;
    NSTextAlignment m_textAlignment = NSTextAlignmentNatural;
    NSInteger m_numberOfLines = 1;
    NSLineBreakMode m_lineBreakMode = NSLineBreakByTruncatingTail;
};
