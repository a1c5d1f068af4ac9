/*
 * Keeps per-state titles, title colours and pictures in maps and, whenever one of them or the
 * control state changes, pushes the present state's values into a label and an image view made on
 * first need, through updateContent. Lookups fall back to the normal state only when the exact
 * state mask has no entry, so a mask such as highlighted plus selected that was never set shows
 * the normal value, not the highlighted one. content measures the picture and title, and both
 * layoutSubviews and intrinsicContentSize build on it, so size and placement agree. Pressed and
 * disabled pictures of custom buttons are drawn with cairo and cached against the picture they
 * came from.
 */
#include "uikit/UIButton.h"

#include "uikit/TextLayout.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIStackView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kTitleFontSize = 15;
constexpr CGFloat kSystemPressedAlpha = 0.2;
constexpr CGFloat kSystemDisabledAlpha = 0.35;
constexpr double kDarken = 0.35; // black laid over a pressed picture
constexpr double kPale = 0.4;    // alpha of a disabled picture

// Tries the exact state mask, then the normal state, and gives null when neither is set. Example:
// state highlighted (1) with only normal (0) set returns the normal entry. The pointer points into
// the map and is only good until the map next changes.
template <class V>
const V* lookup(const std::map<UIControlState, V>& values, UIControlState state)
{
    auto it = values.find(state);
    if (it == values.end())
        it = values.find(UIControlStateNormal);
    return it == values.end() ? nullptr : &it->second;
}

} // namespace

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType buttonType)
{
    return UIView::make<UIButton>(CGRectZero, buttonType);
}

// Any type other than custom becomes system, so rounded-rect and unknown values behave as system
// buttons.
UIButton::UIButton(UIButtonType buttonType)
    : m_buttonType(buttonType == UIButtonTypeCustom ? UIButtonTypeCustom : UIButtonTypeSystem)
{
}

// Setting or clearing restyles the subviews at once; clearing the normal title leaves no fallback,
// so states without their own title then show none.
void UIButton::setTitle(std::optional<std::string> title, UIControlState state)
{
    if (title)
        m_titles[state] = std::move(*title);
    else
        m_titles.erase(state);
    updateContent();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const
{
    const std::string* title = lookup(m_titles, state);
    return title ? std::optional<std::string>(*title) : std::nullopt;
}

void UIButton::setTitleColor(const UIColorPtr& color, UIControlState state)
{
    if (color)
        m_titleColors[state] = color;
    else
        m_titleColors.erase(state);
    updateContent();
}

UIColorPtr UIButton::titleColorForState(UIControlState state) const
{
    if (const UIColorPtr* color = lookup(m_titleColors, state))
        return *color;
    // With no colour for the state or for normal, the button type decides: white for custom,
    // system blue for system.
    return m_buttonType == UIButtonTypeCustom ? UIColor::whiteColor() : UIColor::systemBlueColor();
}

void UIButton::setImage(const UIImagePtr& image, UIControlState state)
{
    if (image)
        m_images[state] = image;
    else
        m_images.erase(state);
    updateContent();
}

UIImagePtr UIButton::imageForState(UIControlState state) const
{
    const UIImagePtr* image = lookup(m_images, state);
    return image ? *image : nullptr;
}

// Made hidden on the first call and added last, so it draws over the image view, which imageView
// inserts at index 0.
std::shared_ptr<UILabel> UIButton::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = UIView::make<UILabel>(CGRectZero);
        m_titleLabel->setFont(UIFont::systemFontOfSize(kTitleFontSize));
        m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
        m_titleLabel->setLineBreakMode(NSLineBreakByTruncatingMiddle);
        m_titleLabel->setHidden(true);
        addSubview(m_titleLabel); // above the picture
        // m_titleLabel is already set, so updateContent does not come back into this branch.
        updateContent();
    }
    return m_titleLabel;
}

std::shared_ptr<UIImageView> UIButton::imageView()
{
    if (!m_imageView) {
        m_imageView = UIView::make<UIImageView>(CGRectZero);
        m_imageView->setHidden(true);
        insertSubview(m_imageView, 0);
        updateContent();
    }
    return m_imageView;
}

// The base's redisplay runs first, then the subviews are restyled for the new state.
void UIButton::stateDidChange()
{
    UIControl::stateDidChange();
    updateContent();
}

UIImagePtr UIButton::adjustedImage(const UIImagePtr& image, bool darken)
{
    // The cache is keyed by a weak pointer to the source: a different picture, or the old one
    // destroyed, drops both copies.
    if (m_adjustedSource.lock() != image) {
        m_adjustedSource = image;
        m_darkened.reset();
        m_paled.reset();
    }
    UIImagePtr& slot = darken ? m_darkened : m_paled;
    if (slot)
        return slot;
    const CGSize size = image->size();
    UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (cairo_t* cr = CGContextGetCairo(context)) {
        if (darken) {
            image->drawInRect({{0, 0}, size});
            cairo_save(cr);
            // ATOP lays the translucent black only where the picture already has coverage, so
            // transparent areas stay clear.
            cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
            cairo_set_source_rgba(cr, 0, 0, 0, kDarken);
            cairo_paint(cr);
            cairo_restore(cr);
        } else {
            CGContextSetAlpha(context, kPale);
            image->drawInRect({{0, 0}, size});
        }
        slot = UIGraphicsGetImageFromCurrentImageContext();
    }
    UIGraphicsEndImageContext();
    // The unchanged picture is cached too, so no drawing is retried until the source picture
    // changes.
    if (!slot)
        slot = image; // no context to draw in: show it unchanged
    return slot;
}

// The fade is skipped only when the exact state mask has its own colour; a colour set for normal
// alone does not stop it, e.g. a pressed system button with only a normal colour shows that colour
// at alpha 0.2.
void UIButton::updateContent()
{
    const UIControlState s = state();
    const bool system = m_buttonType == UIButtonTypeSystem;
    const bool pressed = s & UIControlStateHighlighted;
    const bool disabled = s & UIControlStateDisabled;

    // Unless the state has its own colour, a pressed system button fades its content, and a
    // disabled one greys its title and fades its picture.
    CGFloat titleAlpha = 1, imageAlpha = 1;
    UIColorPtr titleColour = currentTitleColor();
    if (system && pressed && !m_titleColors.count(s)) {
        titleAlpha = imageAlpha = kSystemPressedAlpha;
    } else if (system && disabled && !m_titleColors.count(s)) {
        titleColour = UIColor::colorWithRed(142 / 255.0, 142 / 255.0, 147 / 255.0, 1);
        imageAlpha = kSystemDisabledAlpha;
    }

    const std::optional<std::string> title = currentTitle();
    const bool hasTitle = title && !title->empty();
    // The label is made only once a non-empty title appears; after that it stays and is hidden
    // when the title is empty or gone.
    if (hasTitle && !m_titleLabel)
        titleLabel();
    if (m_titleLabel) {
        m_titleLabel->setText(title);
        m_titleLabel->setTextColor(titleColour);
        m_titleLabel->setAlpha(titleAlpha);
        m_titleLabel->setHidden(!hasTitle);
    }

    UIImagePtr image = currentImage();
    if (image && !m_imageView)
        imageView();
    if (m_imageView) {
        UIImagePtr shown = image;
        // Custom buttons alter the picture itself and keep alpha 1; system buttons only change the
        // view's alpha. Pressed is checked before disabled, so a pressed disabled custom button is
        // darkened.
        if (image && !system) {
            if (pressed && !m_images.count(s))
                shown = adjustedImage(image, true);
            else if (disabled && !m_images.count(s))
                shown = adjustedImage(image, false);
        }
        m_imageView->setImage(shown);
        m_imageView->setAlpha(imageAlpha);
        m_imageView->setHidden(!image);
    }
    // The content size may have changed, so layout is redone and an enclosing stack view is told.
    setNeedsLayout();
    UIStackView::arrangedContentDidChange(*this);
}

UIButton::Content UIButton::content() const
{
    Content c;
    c.image = currentImage();
    if (c.image)
        c.imageSize = c.image->size();
    const std::optional<std::string> title = currentTitle();
    if (title && !title->empty()) {
        TextStyle style;
        // Before the label exists the default 15-point font is used, so measurements match what
        // the label will show; the title is measured with no size limit and rounded up to whole
        // points.
        style.font = m_titleLabel ? m_titleLabel->font() : UIFont::systemFontOfSize(kTitleFontSize);
        c.titleSize = TextLayout::measure(*title, style, CGSizeZero);
        c.titleSize = {std::ceil(c.titleSize.width), std::ceil(c.titleSize.height)};
    }
    return c;
}

void UIButton::layoutSubviews()
{
    UIControl::layoutSubviews();
    const CGRect b = bounds();
    Content c = content();
    CGSize imageSize = c.imageSize;
    // A picture larger than the bounds in either direction is scaled uniformly to fit. Example:
    // 60x30 in 40x40 bounds gives k = min(40/60, 40/30) = 0.667, so 40x20; pictures that fit keep
    // their size.
    if (imageSize.width > 0 && imageSize.height > 0 &&
        (imageSize.width > b.size.width || imageSize.height > b.size.height)) {
        const CGFloat k = std::max<CGFloat>(0, std::min(b.size.width / imageSize.width, b.size.height / imageSize.height));
        imageSize = {imageSize.width * k, imageSize.height * k};
    }
    CGSize titleSize = c.titleSize;
    // The title width is cut to the room the picture leaves, never below zero; the height keeps
    // its measured value and may exceed the bounds.
    titleSize.width = std::max<CGFloat>(0, std::min(titleSize.width, b.size.width - imageSize.width));
    titleSize.height = std::min(titleSize.height, std::max<CGFloat>(b.size.height, titleSize.height));

    // Picture and title are centred horizontally as one run, picture first, and each is centred
    // vertically on the midline. Example: width 100, picture 20, title 50 gives left = 15 and the
    // title at 35.
    const CGFloat left = b.origin.x + (b.size.width - imageSize.width - titleSize.width) * 0.5;
    const CGFloat middle = b.origin.y + b.size.height * 0.5;
    if (m_imageView)
        m_imageView->setFrame({{left, middle - imageSize.height * 0.5}, imageSize});
    if (m_titleLabel)
        m_titleLabel->setFrame({{left + imageSize.width, middle - titleSize.height * 0.5}, titleSize});
}

CGSize UIButton::intrinsicContentSize() const
{
    const Content c = content();
    // Widths add and the height is the taller of the two; sizeThatFits ignores its argument and
    // returns this.
    return {c.imageSize.width + c.titleSize.width, std::max(c.imageSize.height, c.titleSize.height)};
}

CGSize UIButton::sizeThatFits(CGSize) const { return intrinsicContentSize(); }
