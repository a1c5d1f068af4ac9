/*
 * Builds and runs a dimmed, modal alert card shown over the key window. The constructor cleans the
 * appearance once through usable. initWithFrame builds the view tree: a dimming view, then a base
 * view holding the card and the ring with its circle. show fills in the text, colours, icon and
 * close button before adding the alert to the window. layoutSubviews places every part from the
 * appearance and the current texts each time it runs. The state only moves New, Showing, Closing,
 * Closed: show acts only in New, and close, buttonTapped and Esc act only in Showing.
 */
#include "kits/AlertView.h"

#include "foundation/NSLog.h"
#include "foundation/NSTimer.h"
#include "kits/AlertCircleView.h"
#include "uikit/CALayer.h"
#include "uikit/UIImageView.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kScreenMargin = 16;   // between the card and the window's edges
constexpr CGFloat kPadding = 12;        // inside the card, at its sides and bottom
constexpr CGFloat kTitleGap = 4;        // below the circle and below the title
constexpr CGFloat kButtonsGap = 12;     // between the subtitle and the buttons
constexpr CGFloat kButtonSpacing = 8;
constexpr CGFloat kBorderWidth = 1;
constexpr CGFloat kStartScale = 1.15;
constexpr double kShowDuration = 0.3;
constexpr double kCloseDuration = 0.2;
constexpr CGFloat kPressedShade = 0.82; // a pressed button's colour, as a share of its own

// A length must be finite and not negative, else the fallback is used: 0 is kept, while -3 or NaN
// gives the fallback.
CGFloat length(CGFloat value, CGFloat fallback) { return std::isfinite(value) && value >= 0 ? value : fallback; }

// A record whose every value can be used as it is.
AlertAppearance usable(AlertAppearance a)
{
    // A default-constructed record supplies each fallback.
    const AlertAppearance d;
    // Clamped to 0 to 1, so 1.5 becomes 1; NaN takes the default.
    a.shadowOpacity = std::isfinite(a.shadowOpacity) ? std::clamp<CGFloat>(a.shadowOpacity, 0, 1) : d.shadowOpacity;
    // Only finiteness is checked: this value may be negative, as it moves the circle up or down
    // across the card's top edge.
    a.circleTopPosition = std::isfinite(a.circleTopPosition) ? a.circleTopPosition : d.circleTopPosition;
    a.circleBackgroundTopPosition = length(a.circleBackgroundTopPosition, d.circleBackgroundTopPosition);
    a.circleHeight = length(a.circleHeight, d.circleHeight);
    a.circleIconHeight = length(a.circleIconHeight, d.circleIconHeight);
    a.titleTop = length(a.titleTop, d.titleTop);
    a.titleHeight = length(a.titleHeight, d.titleHeight);
    a.windowWidth = length(a.windowWidth, d.windowWidth);
    a.windowHeight = length(a.windowHeight, d.windowHeight);
    a.textHeight = length(a.textHeight, d.textHeight);
    a.textFieldHeight = length(a.textFieldHeight, d.textFieldHeight);
    a.textViewHeight = length(a.textViewHeight, d.textViewHeight);
    a.buttonHeight = length(a.buttonHeight, d.buttonHeight);
    // Kept in (0, 1]: 0 or less takes the default, and 2 becomes 1, which turns title shrinking
    // off in fitTitleFont.
    a.titleMinimumScaleFactor = std::isfinite(a.titleMinimumScaleFactor) && a.titleMinimumScaleFactor > 0
        ? std::min<CGFloat>(a.titleMinimumScaleFactor, 1)
        : d.titleMinimumScaleFactor;
    a.contentViewCornerRadius = length(a.contentViewCornerRadius, d.contentViewCornerRadius);
    a.fieldCornerRadius = length(a.fieldCornerRadius, d.fieldCornerRadius);
    a.buttonCornerRadius = length(a.buttonCornerRadius, d.buttonCornerRadius);
    // Null fonts and colours take the default's, so later code reads them without null checks.
    if (!a.titleFont)
        a.titleFont = d.titleFont;
    if (!a.textFont)
        a.textFont = d.textFont;
    if (!a.buttonFont)
        a.buttonFont = d.buttonFont;
    if (!a.circleBackgroundColor)
        a.circleBackgroundColor = d.circleBackgroundColor;
    if (!a.contentViewColor)
        a.contentViewColor = d.contentViewColor;
    if (!a.contentViewBorderColor)
        a.contentViewBorderColor = d.contentViewBorderColor;
    if (!a.titleColor)
        a.titleColor = d.titleColor;
    return a;
}

// Scales the colour channels and keeps alpha: share 0.82 turns a red of 0.5 into 0.41. The colour
// must not be null.
UIColorPtr shaded(const UIColorPtr& color, CGFloat share)
{
    return UIColor::colorWithRed(color->red() * share, color->green() * share, color->blue() * share, color->alpha());
}

} // namespace

UIColorPtr AlertView::colorFromRGB(uint32_t rgb)
{
    // Each byte is divided by 255: 0x336699 gives 0.2, 0.4 and 0.6, with alpha 1. The masks drop
    // any bits above the lowest 24.
    return UIColor::colorWithRed(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1);
}

std::shared_ptr<AlertView> AlertView::alertWithAppearance(const AlertAppearance& appearance)
{
    // The appearance goes to the constructor, where usable cleans it.
    return UIView::make<AlertView>(CGRectZero, appearance);
}

// Cleaned once here, so every later read of m_appearance can take its values as they are.
AlertView::AlertView(AlertAppearance appearance) : m_appearance(usable(std::move(appearance))) {}

AlertView::~AlertView()
{
    // Stops a pending timeout; its callback holds only a weak reference to the alert.
    if (m_timeout)
        m_timeout->invalidate();
}

void AlertView::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    const AlertAppearance& a = m_appearance;
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // The flexible mask keeps the alert covering the window when the window resizes; show first
    // gives it the window's bounds.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    m_backgroundView = UIView::make<UIView>(CGRectZero);
    m_backgroundView->setBackgroundColor(UIColor::blackColor());
    // The dimming level; show's animation ends at this same value.
    m_backgroundView->setAlpha(a.shadowOpacity);
    addSubview(m_backgroundView);
    // shared_from_this needs the alert to be owned by a shared_ptr already when initWithFrame
    // runs. With tapGestureDisabled no recognizer exists, so neither a background tap nor Esc can
    // close the alert through it.
    if (!a.tapGestureDisabled) {
        auto self = std::static_pointer_cast<AlertView>(shared_from_this());
        m_backgroundTap = UIGestureRecognizer::make<UITapGestureRecognizer>(self, &AlertView::backgroundTapped);
        m_backgroundView->addGestureRecognizer(m_backgroundTap);
    }

    // Holds the card and the ring together, so show's fade and scale act on both at once.
    m_baseView = UIView::make<UIView>(CGRectZero);
    m_baseView->setBackgroundColor(UIColor::clearColor());
    m_baseView->setOpaque(false);
    addSubview(m_baseView);

    m_contentView = UIView::make<UIView>(CGRectZero);
    m_contentView->setBackgroundColor(a.contentViewColor);
    m_contentView->layer()->setCornerRadius(a.contentViewCornerRadius);
    m_contentView->layer()->setBorderWidth(kBorderWidth);
    m_contentView->layer()->setBorderColor(a.contentViewBorderColor);
    m_baseView->addSubview(m_contentView);

    m_titleLabel = UIView::make<UILabel>(CGRectZero);
    m_titleLabel->setFont(a.titleFont);
    m_titleLabel->setTextColor(a.titleColor);
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    // One line only; fitTitleFont shrinks a long title, and whatever still does not fit is cut
    // off.
    m_titleLabel->setNumberOfLines(1);
    m_contentView->addSubview(m_titleLabel);

    m_subtitleLabel = UIView::make<UILabel>(CGRectZero);
    m_subtitleLabel->setFont(a.textFont);
    m_subtitleLabel->setTextColor(a.titleColor);
    m_subtitleLabel->setTextAlignment(NSTextAlignmentCenter);
    // Any number of lines, but layoutSubviews caps the height at textHeight, and the text is
    // truncated at its tail.
    m_subtitleLabel->setNumberOfLines(0);
    m_subtitleLabel->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_contentView->addSubview(m_subtitleLabel);

    // Over the card, so its ring covers the card's border where they meet.
    m_circleBackgroundView = UIView::make<UIView>(CGRectZero);
    m_circleBackgroundView->setBackgroundColor(a.circleBackgroundColor);
    m_circleBackgroundView->setUserInteractionEnabled(false);
    // Hidden when the appearance has no circle; layoutSubviews then gives the ring no size.
    m_circleBackgroundView->setHidden(!a.showCircularIcon);
    m_baseView->addSubview(m_circleBackgroundView);
    m_circleView = UIView::make<AlertCircleView>(CGRectZero);
    m_circleView->setIconHeight(a.circleIconHeight);
    m_circleBackgroundView->addSubview(m_circleView);
}

// The order matters: layoutSubviews places buttons in this order, so the close button, when there
// is one, is always last.
std::vector<std::shared_ptr<UIButton>> AlertView::buttons() const
{
    std::vector<std::shared_ptr<UIButton>> all;
    for (const Button& b : m_buttons)
        all.push_back(b.button);
    if (m_closeButton)
        all.push_back(m_closeButton);
    return all;
}

// Creates, styles and wires a button and adds it to the card; the caller keeps it. The targets
// capture only weak references, because the card holds the button, and a strong capture of the
// alert would form a cycle.
std::shared_ptr<UIButton> AlertView::makeButton(const std::string& title)
{
    auto button = UIView::make<UIButton>(CGRectZero);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(m_appearance.buttonFont);
    button->layer()->setCornerRadius(m_appearance.buttonCornerRadius);
    button->setClipsToBounds(true);
    styleButton(button);

    std::weak_ptr<AlertView> weakSelf = std::static_pointer_cast<AlertView>(shared_from_this());
    std::weak_ptr<UIButton> weakButton = button;
    button->addTarget(
        std::weak_ptr<void>(weakSelf),
        [weakSelf, weakButton](const std::shared_ptr<UIControl>&) {
            auto self = weakSelf.lock();
            auto tapped = weakButton.lock();
            // Either the alert or the button may already be gone; the tap then does nothing.
            if (self && tapped)
                self->buttonTapped(tapped);
        },
        UIControlEventTouchUpInside, "alert button");
    // A pressed button darkens while the finger is on it.
    auto shade = [weakSelf, weakButton](bool pressed) {
        auto self = weakSelf.lock();
        auto b = weakButton.lock();
        // This has no effect until show sets m_styleColor.
        if (self && b && self->m_styleColor)
            b->setBackgroundColor(pressed ? shaded(self->m_styleColor, kPressedShade) : self->m_styleColor);
    };
    button->addTarget(
        std::weak_ptr<void>(weakSelf), [shade](const std::shared_ptr<UIControl>&) { shade(true); },
        UIControlEventTouchDown | UIControlEventTouchDragEnter, "alert button pressed");
    button->addTarget(
        std::weak_ptr<void>(weakSelf), [shade](const std::shared_ptr<UIControl>&) { shade(false); },
        UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchDragExit | UIControlEventTouchCancel,
        "alert button released");
    m_contentView->addSubview(button);
    return button;
}

void AlertView::styleButton(const std::shared_ptr<UIButton>& button)
{
    // Before showing, the buttons wear the error style's colours; show gives them the style's own.
    button->setBackgroundColor(m_styleColor ? m_styleColor : colorFromRGB(errorStyleColor));
    // Titles stay white until show sets the chosen text colour.
    button->setTitleColor(m_buttonTextColor ? m_buttonTextColor : UIColor::whiteColor(), UIControlStateNormal);
}

std::shared_ptr<UIButton> AlertView::addButton(const std::string& title, std::function<void()> action)
{
    auto button = makeButton(title);
    // The action is stored next to its button; buttonTapped finds it by the button's pointer.
    m_buttons.push_back({button, std::move(action)});
    // The close button stays last.
    if (m_closeButton)
        m_contentView->bringSubviewToFront(m_closeButton);
    // Buttons may be added after show; the next layout makes room for them.
    setNeedsLayout();
    return button;
}

void AlertView::showError(const std::string& title, const std::string& subTitle,
                          const std::optional<std::string>& closeButtonTitle, double timeout, uint32_t colorStyle,
                          uint32_t colorTextButton, const UIImagePtr& circleIconImage, AlertAnimationStyle animationStyle)
{
    show(Style::Error, title, subTitle, closeButtonTitle, timeout, colorStyle, colorTextButton, circleIconImage,
         animationStyle);
}

void AlertView::showNotice(const std::string& title, const std::string& subTitle,
                           const std::optional<std::string>& closeButtonTitle, double timeout, uint32_t colorStyle,
                           uint32_t colorTextButton, const UIImagePtr& circleIconImage, AlertAnimationStyle animationStyle)
{
    show(Style::Notice, title, subTitle, closeButtonTitle, timeout, colorStyle, colorTextButton, circleIconImage,
         animationStyle);
}

void AlertView::show(Style style, const std::string& title, const std::string& subTitle,
                     const std::optional<std::string>& closeButtonTitle, double timeout, uint32_t colorStyle,
                     uint32_t colorTextButton, const UIImagePtr& circleIconImage, AlertAnimationStyle animationStyle)
{
    // Closing and Closed refuse too, so a closed alert cannot come back.
    if (m_state != State::New) {
        NSLog("alert \"%s\" not shown: an alert is shown only once", title.c_str());
        return;
    }
    auto window = UIWindow::keyWindow();
    if (!window) {
        NSLog("alert \"%s\" not shown: there is no key window to show it in", title.c_str());
        return;
    }
    // Set before anything else, and only after both checks pass.
    m_state = State::Showing;
    // Any other value, 7 for example, is taken as FadeAndScale.
    m_animationStyle = animationStyle == AlertAnimationStyleNone ? AlertAnimationStyleNone : AlertAnimationStyleFadeAndScale;
    m_styleColor = colorFromRGB(colorStyle);
    m_buttonTextColor = colorFromRGB(colorTextButton);

    m_titleLabel->setText(title);
    m_subtitleLabel->setText(subTitle);
    m_circleView->setCircleColor(m_styleColor);
    // A picture replaces the drawn icon: the circle keeps its colour but draws no icon.
    m_circleView->setIcon(circleIconImage ? AlertCircleIcon::None
                                          : (style == Style::Error ? AlertCircleIcon::Cross : AlertCircleIcon::Information));
    if (circleIconImage) {
        // Added after the circle view, so the picture lies above it inside the ring.
        m_circleImageView = UIView::make<UIImageView>(CGRectZero);
        m_circleImageView->setImage(circleIconImage);
        m_circleImageView->setContentMode(UIViewContentModeScaleAspectFit);
        m_circleBackgroundView->addSubview(m_circleImageView);
    }
    // The close button is made here, so it follows every button added before show; buttonTapped
    // treats it apart from the others.
    if (m_appearance.showCloseButton)
        m_closeButton = makeButton(closeButtonTitle.value_or(defaultCloseButtonTitle));
    // Buttons made before show still wear the error colours; this gives them this call's colours.
    for (const auto& button : buttons())
        styleButton(button);

    // The frame is set and the alert is put on the window before layout, so the animation below
    // starts from parts already in place.
    setFrame(window->bounds());
    window->addSubview(shared_from_this());
    layoutIfNeeded();

    // NaN, infinity, zero and negative values schedule no timer.
    if (std::isfinite(timeout) && timeout > 0) {
        std::weak_ptr<AlertView> weakSelf = std::static_pointer_cast<AlertView>(shared_from_this());
        m_timeout = NSTimer::scheduledTimerWithTimeInterval(timeout, false, [weakSelf](const NSTimerPtr&) {
            // close ignores an alert that is already closing or closed.
            if (auto self = weakSelf.lock())
                self->close();
        });
    }

    // Shown at once, at full alpha and scale.
    if (m_animationStyle == AlertAnimationStyleNone)
        return;
    // Starting values are invisible and scaled up by 1.15; they animate to the dimming level,
    // alpha 1 and no transform.
    m_backgroundView->setAlpha(0);
    m_baseView->setAlpha(0);
    m_baseView->setTransform(CGAffineTransformMakeScale(kStartScale, kStartScale));
    const CGFloat opacity = m_appearance.shadowOpacity;
    UIView::animateWithDuration(kShowDuration, 0, 1, 0, UIViewAnimationOptionCurveEaseOut, [this, opacity] {
        m_backgroundView->setAlpha(opacity);
        m_baseView->setAlpha(1);
        m_baseView->setTransform(CGAffineTransformIdentity);
    }, {});
}

void AlertView::close()
{
    // A second close, or a close before show, does nothing.
    if (m_state != State::Showing)
        return;
    m_state = State::Closing;
    // Nothing more may be tapped while it goes.
    setUserInteractionEnabled(false);
    // Once the alert is closed by hand, the timeout can no longer fire.
    if (m_timeout) {
        m_timeout->invalidate();
        m_timeout.reset();
    }
    // finish holds a strong reference, so the alert lives until it has taken itself off the
    // window, even if the window held the last reference.
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    auto finish = [self](bool) {
        self->m_state = State::Closed;
        self->removeFromSuperview();
    };
    // With no animation, the alert closes within this same call.
    if (m_animationStyle == AlertAnimationStyleNone) {
        finish(true);
        return;
    }
    // Only fades out; the scale is left as it is.
    UIView::animateWithDuration(kCloseDuration, [this] {
        m_backgroundView->setAlpha(0);
        m_baseView->setAlpha(0);
    }, finish);
}

void AlertView::buttonTapped(const std::shared_ptr<UIButton>& button)
{
    // Taps that arrive after close has begun are ignored.
    if (m_state != State::Showing)
        return;
    // Kept alive through an action that closes the alert or drops the last reference to it.
    auto self = shared_from_this();
    // The close button has no action; it only closes the alert.
    if (button == m_closeButton) {
        close();
        return;
    }
    auto found = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const Button& b) { return b.button == button; });
    if (found == m_buttons.end())
        return;
    // Copied before running: an action that adds a button may grow m_buttons and invalidate found,
    // and the copy keeps the running function alive.
    std::function<void()> action = found->action;
    if (action)
        action();
    // If the action has already closed the alert, this close does nothing.
    if (m_appearance.closesOnButtonTap)
        close();
}

bool AlertView::accessibilityPerformEscape()
{
    // Only an alert that the user can close without choosing (its close button, or a tap beside
    // it) closes on Esc.
    const bool closable = m_closeButton || (m_backgroundTap && m_appearance.closesOnBackgroundTap);
    if (!isShowing() || !closable)
        return false;
    close();
    return true;
}

void AlertView::backgroundTapped()
{
    // Only a finished tap closes the alert, and only when the appearance allows it.
    if (m_appearance.closesOnBackgroundTap && m_backgroundTap && m_backgroundTap->state() == UIGestureRecognizerStateEnded)
        close();
}

// Always starts from the appearance's font, so repeated layouts never shrink the title further.
void AlertView::fitTitleFont(CGFloat width)
{
    const UIFontPtr& font = m_appearance.titleFont;
    const std::string text = m_titleLabel->text().value_or("");
    const CGFloat needed = sizeWithAttributes(text, {font}).width;
    const CGFloat scale = m_appearance.titleMinimumScaleFactor;
    // An empty title measures 0 and keeps the full font.
    if (needed <= width || needed <= 0 || scale >= 1) {
        m_titleLabel->setFont(font);
        return;
    }
    // Shrunk as far as it must and may; what still does not fit is cut at its end.
    const CGFloat size = std::max(font->pointSize() * scale, std::floor(font->pointSize() * width / needed * 2) / 2);
    // Font 20, width 200, needed 250 and scale 0.5 give floor(32) / 2 = 16, which is above the
    // least size of 10, so 16 is used. A needed width of 1000 would give 4, which is raised to 10.
    // Sizes are rounded down to half points.
    m_titleLabel->setFont(font->fontWithSize(size));
}

void AlertView::layoutSubviews()
{
    UIView::layoutSubviews();
    const AlertAppearance& a = m_appearance;
    const CGRect b = bounds();
    m_backgroundView->setFrame(b);

    // A windowWidth of 240 in a 375-wide window keeps 240, while a 200-wide window caps it at 168.
    // innerWidth is then 216 or 144.
    const CGFloat cardWidth = std::max<CGFloat>(0, std::min(a.windowWidth, b.size.width - 2 * kScreenMargin));
    const CGFloat innerWidth = std::max<CGFloat>(0, cardWidth - 2 * kPadding);

    // The circle: its ring's centre on the card's top edge, moved down by circleTopPosition.
    const CGFloat ring = a.showCircularIcon ? a.circleHeight + 2 * a.circleBackgroundTopPosition : 0;
    // circleHeight 56 and circleBackgroundTopPosition 4 give a ring of 64. With circleTopPosition
    // 0, the ring sticks out 32 above the card and ends 32 below its top. With 40, nothing sticks
    // out and the ring ends at 72.
    const CGFloat overhang = a.showCircularIcon ? std::max<CGFloat>(0, ring / 2 - a.circleTopPosition) : 0;
    const CGFloat circleBottom = a.showCircularIcon ? a.circleTopPosition + ring / 2 : 0;

    // The title is never placed under the ring.
    const CGFloat titleY = a.showCircularIcon ? std::max(a.titleTop, circleBottom + kTitleGap) : a.titleTop;
    const CGFloat subtitleY = titleY + a.titleHeight + kTitleGap;
    const bool hasSubtitle = !m_subtitleLabel->text().value_or("").empty();
    // Measured at unlimited height, then capped at textHeight.
    const CGFloat subtitleHeight = hasSubtitle
        ? std::min(a.textHeight, m_subtitleLabel->sizeThatFits(CGSizeMake(innerWidth, HUGE_VAL)).height)
        : 0;

    const auto all = buttons();
    const size_t count = all.size();
    const bool row = a.buttonsLayout == AlertButtonsLayoutHorizontal;
    CGFloat buttonsHeight = 0;
    if (count > 0)
        buttonsHeight = row ? a.buttonHeight : count * a.buttonHeight + (count - 1) * kButtonSpacing;

    const CGFloat needed = subtitleY + subtitleHeight + (count > 0 ? kButtonsGap + buttonsHeight : 0) + kPadding;
    // windowHeight is the least height; more content makes the card taller.
    const CGFloat cardHeight = std::max(a.windowHeight, needed);

    // Centred in the window as a whole, circle included. Bounds and centre, not the frame, so a
    // running scale animation is left alone.
    const CGFloat total = overhang + cardHeight;
    // The height includes the overhang, so the ring's top lies at the base view's top.
    m_baseView->setBounds(CGRectMake(0, 0, cardWidth, total));
    m_baseView->setCenter(CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));

    m_contentView->setFrame(CGRectMake(0, overhang, cardWidth, cardHeight));
    // Centred across the card, with its centre circleTopPosition below the card's top: with
    // overhang 32, position 0 and ring 64, y is 0. A corner radius of half the side makes the
    // square round.
    m_circleBackgroundView->setFrame(CGRectMake((cardWidth - ring) / 2, overhang + a.circleTopPosition - ring / 2, ring, ring));
    m_circleBackgroundView->layer()->setCornerRadius(ring / 2);
    // Inset by circleBackgroundTopPosition on each side, which is the ring's thickness.
    m_circleView->setFrame(CGRectMake(a.circleBackgroundTopPosition, a.circleBackgroundTopPosition, a.circleHeight, a.circleHeight));
    if (m_circleImageView) {
        // The picture is at most circleHeight across and is centred in the ring.
        const CGFloat icon = std::min(a.circleIconHeight, a.circleHeight);
        m_circleImageView->setFrame(CGRectMake((ring - icon) / 2, (ring - icon) / 2, icon, icon));
    }

    m_titleLabel->setFrame(CGRectMake(kPadding, titleY, innerWidth, a.titleHeight));
    // Runs after the frame is set, so fitTitleFont works with the width just set.
    fitTitleFont(innerWidth);
    m_subtitleLabel->setFrame(CGRectMake(kPadding, subtitleY, innerWidth, subtitleHeight));

    // The buttons sit at the bottom; room the card has beyond its least height stays above them.
    CGFloat y = cardHeight - kPadding - buttonsHeight;
    if (row && count > 0) {
        // With innerWidth 216 and two buttons, each is 104 wide, at x 12 and 124.
        const CGFloat width = std::max<CGFloat>(0, (innerWidth - (count - 1) * kButtonSpacing) / count);
        for (size_t i = 0; i < count; ++i)
            all[i]->setFrame(CGRectMake(kPadding + i * (width + kButtonSpacing), y, width, a.buttonHeight));
    } else {
        // The column also covers the case of no buttons, where the loop does nothing.
        for (const auto& button : all) {
            button->setFrame(CGRectMake(kPadding, y, innerWidth, a.buttonHeight));
            y += a.buttonHeight + kButtonSpacing;
        }
    }
}
