/*
 * Holds a label's text and style and leaves measuring and drawing to TextLayout, through a
 * TextStyle rebuilt from the label's current properties on each call. Setters that can change the
 * text's size go through textChanged, which redraws and asks the enclosing stack view and any
 * owning control to lay out again. Colour and alignment changes only redraw.
 */
#include "uikit/UILabel.h"

#include "uikit/TextLayout.h"
#include "uikit/UIControl.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIStackView.h"

#include <climits>
#include <cmath>

namespace {

TextStyle styleOf(const UILabel& label)
{
    TextStyle style;
    style.font = label.font();
    style.alignment = label.textAlignment();
    style.lineBreakMode = label.lineBreakMode();
    // Clamped to INT_MAX so a huge NSInteger does not wrap when narrowed to int; the setter
    // already keeps it from going negative.
    style.numberOfLines = static_cast<int>(std::min<NSInteger>(label.numberOfLines(), INT_MAX));
    return style;
}

CGSize ceilSize(CGSize size) { return {std::ceil(size.width), std::ceil(size.height)}; }

} // namespace

void UILabel::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    m_font = UIFont::systemFontOfSize(UIFont::labelFontSize());
    m_textColor = UIColor::labelColor();
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void UILabel::textChanged()
{
    setNeedsDisplay();
    // Called for every size-affecting change, even one that leaves the measured size the same.
    UIStackView::arrangedContentDidChange(*this);
    // A button places its title by the title's size.
    if (auto control = std::dynamic_pointer_cast<UIControl>(superview()))
        control->setNeedsLayout();
}

void UILabel::setText(std::optional<std::string> text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    textChanged();
}

void UILabel::setFont(const UIFontPtr& font)
{
    UIFontPtr next = font ? font : UIFont::systemFontOfSize(UIFont::labelFontSize());
    if (m_font && next->isEqual(*m_font))
        return; // an unchanged font must not cost a layout (some labels set it from layoutSubviews)
    m_font = std::move(next);
    textChanged();
}

void UILabel::setTextColor(const UIColorPtr& color)
{
    m_textColor = color ? color : UIColor::labelColor();
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    if (alignment == m_textAlignment)
        return;
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void UILabel::setNumberOfLines(NSInteger lines)
{
    lines = std::max<NSInteger>(lines, 0);
    if (lines == m_numberOfLines)
        return;
    m_numberOfLines = lines;
    textChanged();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode)
{
    if (mode == m_lineBreakMode)
        return;
    m_lineBreakMode = mode;
    textChanged();
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    // A missing text and an empty text both take no space.
    if (!m_text || m_text->empty())
        return CGSizeZero;
    // A zero limit means no limit. Only multi-line labels take the caller's width, so a one-line
    // label measures its full single-line width whatever size is offered.
    CGSize limit = CGSizeZero;
    if (m_numberOfLines != 1)
        limit.width = size.width;
    return ceilSize(TextLayout::measure(*m_text, styleOf(*this), limit));
}

CGSize UILabel::intrinsicContentSize() const
{
    if (!m_text || m_text->empty())
        return CGSizeZero;
    // Measured with no width limit, so a wrapping label reports its unwrapped size here.
    return ceilSize(TextLayout::measure(*m_text, styleOf(*this), CGSizeZero));
}

void UILabel::drawRect(CGRect rect)
{
    if (!m_text || m_text->empty())
        return;
    TextLayout::draw(UIGraphicsGetCurrentContext(), *m_text, styleOf(*this), bounds(), m_textColor);
}
