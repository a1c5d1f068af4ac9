#pragma once
// The crop screen's bottom bar: the cancel text on the left, the done text on the right, and in
// the middle the quarter-turn button and (for the rectangular style) the aspect-ratio button.
// The owner sets the texts and wires the buttons. Main thread only.

#include "uikit/UIButton.h"
#include "uikit/UIView.h"

#include <memory>
#include <string>

class CropToolbar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;

    void initWithFrame(CGRect frame) override;

    const std::shared_ptr<UIButton>& cancelTextButton() const { return m_cancel; }
    const std::shared_ptr<UIButton>& doneTextButton() const { return m_done; }
    const std::shared_ptr<UIButton>& rotateButton() const { return m_rotate; }
    const std::shared_ptr<UIButton>& aspectRatioButton() const { return m_aspectRatio; }

    void setCancelTitle(const std::string& title);
    void setDoneTitle(const std::string& title);
    // Hides the aspect-ratio button (a circular crop is always square).
    void setAspectRatioButtonHidden(bool hidden);

    void layoutSubviews() override;

private:
    std::shared_ptr<UIButton> m_cancel;
    std::shared_ptr<UIButton> m_done;
    std::shared_ptr<UIButton> m_rotate;
    std::shared_ptr<UIButton> m_aspectRatio;
};
