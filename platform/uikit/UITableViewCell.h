#pragma once
// One row of a table view: a content view holding a text label, a separator line along its
// bottom edge and a grey background while it is highlighted (a finger on it) or selected.

#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>

// The platform's values. Every style lays out the text label alone.
enum UITableViewCellStyle : NSInteger {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};

class UITableViewCell : public UIView {
public:
    // A cell 320 x 44 points (the table sizes it); the platform's initWithStyle:reuseIdentifier:.
    static std::shared_ptr<UITableViewCell> initWithStyle(UITableViewCellStyle style,
                                                          std::optional<std::string> reuseIdentifier);

    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                             std::optional<std::string> reuseIdentifier = std::nullopt);

    void initWithFrame(CGRect frame) override;

    UITableViewCellStyle style() const { return m_style; }
    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }

    // Subviews a cell's owner adds go here.
    const UIViewPtr& contentView() const { return m_contentView; }
    // The row's text: the system font at 17 points, left aligned, inset as the separator is.
    const std::shared_ptr<UILabel>& textLabel() const { return m_textLabel; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted, bool animated = false);

    void layoutSubviews() override;

    // Room left of the text and of the separator line.
    static constexpr CGFloat separatorInset = 16;

private:
    friend class UITableView;
    void updateBackground();

    UITableViewCellStyle m_style;
    std::optional<std::string> m_reuseIdentifier;
    UIViewPtr m_contentView;
    std::shared_ptr<UILabel> m_textLabel;
    UIViewPtr m_separator;
    bool m_separatorHidden = false;
    bool m_selected = false;
    bool m_highlighted = false;
};
