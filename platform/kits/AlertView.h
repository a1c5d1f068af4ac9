#pragma once
// An alert of the alert-view kit: a card with a circle and icon on its top edge, a title, a
// subtitle and buttons, shown over the key window with the screen dimmed behind it.
//
//     auto alert = AlertView::alertWithAppearance(appearance);
//     alert->addButton("Retry", [] { retry(); });
//     alert->showError("Error", "It did not work.");
//
// Showing adds the alert to the key window, over everything in it (a screen presented later
// included), fading and scaling it in; the window keeps it until it closes, so the caller need not.
// It takes every touch on the screen while it shows. A button runs its action and then, when the
// appearance says so, closes the alert; the kit's own close button (when the appearance shows it)
// only closes it; a tap on the dimmed screen closes it when the appearance says so. An alert is
// shown once: showing it again, or with no key window, does nothing but log a line.
//
// Main thread only, like the rest of the view layer.

#include "kits/AlertAppearance.h"
#include "uikit/UIButton.h"
#include "uikit/UIImage.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AlertCircleView;
class NSTimer;
class UIGestureRecognizer;
class UIImageView;

// How the alert comes on screen and goes. Values other than these are taken as the fade and scale.
enum AlertAnimationStyle : int {
    AlertAnimationStyleNone = 0,         // at once
    AlertAnimationStyleFadeAndScale = 1, // fades in from a little larger; fades out
};

class AlertView : public UIView {
public:
    // The kit's colours for its two styles, as 0xRRGGBB.
    static constexpr uint32_t errorStyleColor = 0xD9363E; // red
    static constexpr uint32_t noticeStyleColor = 0x16A2A0; // blue-green
    static constexpr const char* defaultCloseButtonTitle = "Close";

    // An opaque colour from 0xRRGGBB; bits above the lowest 24 are ignored.
    static UIColorPtr colorFromRGB(uint32_t rgb);

    // An alert not yet shown. Missing fonts and colours, and lengths that are negative or not
    // finite, are taken from the default appearance.
    static std::shared_ptr<AlertView> alertWithAppearance(const AlertAppearance& appearance = AlertAppearance::defaultAppearance());

    explicit AlertView(AlertAppearance appearance = AlertAppearance::defaultAppearance());
    ~AlertView() override;
    void initWithFrame(CGRect frame) override;

    const AlertAppearance& appearance() const { return m_appearance; }

    // A button at the bottom of the card, in the order added, in the style's colours once shown.
    // `action` (which may be empty) runs on the main thread when the button is tapped.
    std::shared_ptr<UIButton> addButton(const std::string& title, std::function<void()> action);

    // Shows the alert in the error style (a cross in the circle) or the notice style (an "i").
    // closeButtonTitle: the kit's close button's title (nullopt: "Close"), used when the
    // appearance shows that button. timeout: seconds after which the alert closes by itself (0 or
    // less: never). colorStyle: the circle's and the buttons' colour, 0xRRGGBB. colorTextButton:
    // the buttons' titles' colour. circleIconImage: a picture shown in the circle in place of the
    // style's icon (null: the icon).
    void showError(const std::string& title, const std::string& subTitle,
                   const std::optional<std::string>& closeButtonTitle = std::nullopt, double timeout = 0,
                   uint32_t colorStyle = errorStyleColor, uint32_t colorTextButton = 0xFFFFFF,
                   const UIImagePtr& circleIconImage = nullptr,
                   AlertAnimationStyle animationStyle = AlertAnimationStyleFadeAndScale);
    void showNotice(const std::string& title, const std::string& subTitle,
                    const std::optional<std::string>& closeButtonTitle = std::nullopt, double timeout = 0,
                    uint32_t colorStyle = noticeStyleColor, uint32_t colorTextButton = 0xFFFFFF,
                    const UIImagePtr& circleIconImage = nullptr,
                    AlertAnimationStyle animationStyle = AlertAnimationStyleFadeAndScale);

    // From show until it begins to close.
    bool isShowing() const { return m_state == State::Showing; }
    // Closes it (fading out as it came in) and takes it off the window; nothing while not showing.
    void close();

    // The parts, for the tests and for a caller that adjusts them before showing.
    const UIViewPtr& backgroundView() const { return m_backgroundView; }
    const UIViewPtr& contentView() const { return m_contentView; }
    const std::shared_ptr<AlertCircleView>& circleView() const { return m_circleView; }
    const UIViewPtr& circleBackgroundView() const { return m_circleBackgroundView; }
    const std::shared_ptr<UILabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<UILabel>& subtitleLabel() const { return m_subtitleLabel; }
    // The buttons added, then the close button while it is shown.
    std::vector<std::shared_ptr<UIButton>> buttons() const;

    void layoutSubviews() override;

    // It takes every touch while it shows: Esc stops at it. Esc closes it as its close button
    // does, when it shows one or closes on a tap beside it; else Esc does nothing.
    bool accessibilityViewIsModal() const override { return true; }
    bool accessibilityPerformEscape() override;

private:
    enum class State { New, Showing, Closing, Closed };
    enum class Style { Error, Notice };
    struct Button {
        std::shared_ptr<UIButton> button;
        std::function<void()> action;
    };

    void show(Style style, const std::string& title, const std::string& subTitle,
              const std::optional<std::string>& closeButtonTitle, double timeout, uint32_t colorStyle,
              uint32_t colorTextButton, const UIImagePtr& circleIconImage, AlertAnimationStyle animationStyle);
    std::shared_ptr<UIButton> makeButton(const std::string& title);
    void styleButton(const std::shared_ptr<UIButton>& button);
    void buttonTapped(const std::shared_ptr<UIButton>& button);
    void backgroundTapped();
    void fitTitleFont(CGFloat width);

    AlertAppearance m_appearance;
    State m_state = State::New;
    AlertAnimationStyle m_animationStyle = AlertAnimationStyleFadeAndScale;
    UIColorPtr m_styleColor;
    UIColorPtr m_buttonTextColor;

    UIViewPtr m_backgroundView;
    UIViewPtr m_baseView; // the card with the circle hanging over its top edge
    UIViewPtr m_contentView;
    UIViewPtr m_circleBackgroundView;
    std::shared_ptr<AlertCircleView> m_circleView;
    std::shared_ptr<UIImageView> m_circleImageView;
    std::shared_ptr<UILabel> m_titleLabel;
    std::shared_ptr<UILabel> m_subtitleLabel;
    std::vector<Button> m_buttons;
    std::shared_ptr<UIButton> m_closeButton;
    std::shared_ptr<UIGestureRecognizer> m_backgroundTap;
    std::shared_ptr<NSTimer> m_timeout;
};
