#pragma once
// The coloured disc at the top of an alert with the style's icon drawn in white on it: a cross
// for an error, a lower-case "i" for a notice. The icon is iconHeight across, centred. With an
// icon image the alert shows that picture over the disc instead, and no icon is drawn.

#include "uikit/UIView.h"

enum class AlertCircleIcon {
    None,
    Cross,
    Information,
};

class AlertCircleView : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    const UIColorPtr& circleColor() const { return m_circleColor; }
    void setCircleColor(const UIColorPtr& color);
    AlertCircleIcon icon() const { return m_icon; }
    void setIcon(AlertCircleIcon icon);
    CGFloat iconHeight() const { return m_iconHeight; }
    void setIconHeight(CGFloat height); // negative or non-finite counts as zero

protected:
    void drawRect(CGRect rect) override;

private:
    UIColorPtr m_circleColor;
    AlertCircleIcon m_icon = AlertCircleIcon::None;
    CGFloat m_iconHeight = 0;
};
