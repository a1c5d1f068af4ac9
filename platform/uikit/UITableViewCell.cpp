/*
 * A table row made of a content view holding a text label, with a one-pixel separator above it
 * along the bottom edge. initWithFrame builds that tree, and layoutSubviews sizes it to the cell
 * and insets the text and the separator. Selection and highlight both switch the background to
 * grey and hide the separator; the table sets m_separatorHidden for the last row.
 */
#include "uikit/UITableViewCell.h"

#include "foundation/NSLog.h"
#include "uikit/UIScreen.h"

namespace {
UIColorPtr selectedColor() { return UIColor::colorWithRed(0.82, 0.82, 0.84, 1); }
UIColorPtr separatorColor() { return UIColor::colorWithRed(0.78, 0.78, 0.8, 1); }
} // namespace

std::shared_ptr<UITableViewCell> UITableViewCell::initWithStyle(UITableViewCellStyle style,
                                                                std::optional<std::string> reuseIdentifier)
{
    // The table later sets the real frame, so the 320 × 44 size only lasts until the first layout.
    return UIView::make<UITableViewCell>(CGRectMake(0, 0, 320, 44), style, std::move(reuseIdentifier));
}

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : m_style(style), m_reuseIdentifier(std::move(reuseIdentifier))
{
    // Styles outside the four known values become the default one.
    if (style < UITableViewCellStyleDefault || style > UITableViewCellStyleSubtitle) {
        NSLog("UITableViewCell: unknown style %ld; using the default style", long(style));
        m_style = UITableViewCellStyleDefault;
    }
}

void UITableViewCell::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
    m_contentView = UIView::make<UIView>(bounds());
    addSubview(m_contentView);
    m_textLabel = UIView::make<UILabel>(CGRectZero);
    m_textLabel->setFont(UIFont::systemFontOfSize(17));
    m_textLabel->setTextColor(UIColor::blackColor());
    m_contentView->addSubview(m_textLabel);
    m_separator = UIView::make<UIView>(CGRectZero);
    m_separator->setBackgroundColor(separatorColor());
    m_separator->setUserInteractionEnabled(false);
    // The separator is added on the cell after the content view, so it is drawn above the content.
    addSubview(m_separator);
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews()
{
    const CGRect b = bounds();
    m_contentView->setFrame(b);
    m_textLabel->setFrame(CGRectMake(separatorInset, 0, std::max<CGFloat>(0, b.size.width - 2 * separatorInset),
                                     b.size.height));
    const CGFloat scale = UIScreen::mainScreen()->scale();
    // One device pixel: at scale 2 the line is 0.5 points high, placed that far above the bottom
    // edge. A scale of zero or less falls back to one point.
    const CGFloat line = scale > 0 ? 1 / scale : 1;
    m_separator->setFrame(CGRectMake(separatorInset, b.size.height - line,
                                     std::max<CGFloat>(0, b.size.width - separatorInset), line));
    // The separator hides while the row is grey, and for the table's last row.
    m_separator->setHidden(m_separatorHidden || m_highlighted || m_selected);
}

void UITableViewCell::setSelected(bool selected, bool)
{
    // A repeated call with the same value changes nothing and schedules no layout.
    if (selected == m_selected)
        return;
    m_selected = selected;
    updateBackground();
}

void UITableViewCell::setHighlighted(bool highlighted, bool)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    updateBackground();
}

void UITableViewCell::updateBackground()
{
    setBackgroundColor(m_selected || m_highlighted ? selectedColor() : UIColor::whiteColor());
    // Layout is scheduled because separator visibility depends on selection and highlight.
    setNeedsLayout();
}
