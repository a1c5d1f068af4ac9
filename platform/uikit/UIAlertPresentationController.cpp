/*
 * Presents an alert controller as a centred alert card or as a bottom action sheet over a dimming
 * view that fills the container. The frame method measures the card through the alert controller
 * and fits it into the container's safe area. Presentation adds the dimming view,
 * `applyTransitionState` places the dimming view and card for the shown and hidden ends of a
 * transition, `animateTransition` animates between them, and dismissal releases the dimming view.
 * The alert comes from the presented controller by a dynamic cast, so every method copes with a
 * controller that is not an alert.
 */
#include "uikit/UIAlertPresentationController.h"

#include "uikit/UIAlertController.h"
#include "uikit/UIWindow.h"

#include <algorithm>

namespace {
constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kScreenMargin = 16;
constexpr CGFloat kSheetMargin = 8;
constexpr CGFloat kSheetMaxWidth = 500;
constexpr CGFloat kDimmingAlpha = 0.2;
constexpr CGFloat kAlertStartScale = 1.15;
} // namespace

UIAlertPresentationController::UIAlertPresentationController(const std::shared_ptr<UIAlertController>& presented,
                                                             bool sheet)
    : UIPresentationController(presented, nullptr), m_sheet(sheet)
{
}

// Null when the presented controller is not a UIAlertController; callers check for that.
std::shared_ptr<UIAlertController> UIAlertPresentationController::alert() const
{
    return std::dynamic_pointer_cast<UIAlertController>(presentedViewController());
}

// Safe-area insets come from the window when there is one, else they are zero.
CGRect UIAlertPresentationController::frameOfPresentedViewInContainerView() const
{
    auto a = alert();
    const CGSize container = containerSize();
    UIEdgeInsets safe = UIEdgeInsetsZero;
    if (auto w = window())
        safe = w->safeAreaInsets();
    if (!a)
        return CGRectZero;
    // Alert: capped at 270 wide and centred in the safe area. For a 390×844 container with insets
    // 47 top and 34 bottom, width is min(270, 358) = 270 and x is 60. Room is 844 − 81 − 32 = 731,
    // and a 200-high card lands at y = 47 + (763 − 200) / 2 = 328.5.
    if (!m_sheet) {
        const CGFloat width = std::max<CGFloat>(0, std::min(kAlertWidth, container.width - 2 * kScreenMargin));
        const CGFloat room = container.height - safe.top - safe.bottom - 2 * kScreenMargin;
        const CGFloat height = std::max<CGFloat>(0, std::min(a->measureCard(UIAlertController::Layout::Alert, width), room));
        return CGRectMake((container.width - width) / 2, safe.top + (container.height - safe.top - safe.bottom - height) / 2,
                          width, height);
    }
    // Sheet: capped at 500 wide and sitting on the bottom inset, or on the margin if the inset is
    // smaller. In the same container, width is min(500, 374) = 374, bottom is max(34, 8) = 34 and
    // room is 844 − 34 − 47 = 763, so a 300-high sheet gets y = 844 − 34 − 300 = 510.
    const CGFloat width = std::max<CGFloat>(0, std::min(kSheetMaxWidth, container.width - 2 * kSheetMargin - safe.left - safe.right));
    const CGFloat bottom = std::max(safe.bottom, kSheetMargin);
    const CGFloat room = container.height - bottom - std::max(safe.top, kSheetMargin);
    const CGFloat height = std::max<CGFloat>(0, std::min(a->measureCard(UIAlertController::Layout::Sheet, width), room));
    return CGRectMake((container.width - width) / 2, container.height - bottom - height, width, height);
}

void UIAlertPresentationController::presentationTransitionWillBegin()
{
    auto container = containerView();
    m_dimming = UIView::make<UIView>(container->bounds());
    m_dimming->setBackgroundColor(UIColor::colorWithWhite(0, kDimmingAlpha));
    m_dimming->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The dimming view takes no touches itself, so taps go to the views under it.
    m_dimming->setUserInteractionEnabled(false);
    container->addSubview(m_dimming);
    // The dimming view is added before the base class begins, so it sits below the card.
    UIPresentationController::presentationTransitionWillBegin();
}

void UIAlertPresentationController::containerViewWillLayoutSubviews()
{
    // Null before presentation and after dismissal; otherwise it is resized with the container.
    if (m_dimming)
        m_dimming->setFrame(containerView()->bounds());
    UIPresentationController::containerViewWillLayoutSubviews();
}

void UIAlertPresentationController::applyTransitionState(bool shown)
{
    auto card = presentedView();
    if (m_dimming)
        m_dimming->setAlpha(shown ? 1 : 0);
    if (!card)
        return;
    CGRect frame = frameOfPresentedViewInContainerView();
    // A hidden sheet is pushed just below the container's bottom edge, so it slides up and back
    // down.
    if (m_sheet) {
        if (!shown)
            frame.origin.y = containerSize().height;
        card->setFrame(frame);
    } else if (shown || !isPresenting()) {
        card->setTransform(CGAffineTransformIdentity);
        card->setFrame(frame);
        card->setAlpha(shown ? 1 : 0);
    } else {
        // Before presenting, the frame is set on the unscaled card, then the card is scaled to
        // 1.15 and made clear, so it shrinks and fades in.
        card->setTransform(CGAffineTransformIdentity);
        card->setFrame(frame);
        card->setTransform(CGAffineTransformMakeScale(kAlertStartScale, kAlertStartScale));
        card->setAlpha(0);
    }
    card->layoutIfNeeded();
}

void UIAlertPresentationController::animateTransition(bool presenting, const std::function<void()>& changes,
                                                      std::function<void()> done)
{
    // The animation's finished flag is dropped and `done` always runs.
    auto completion = [done = std::move(done)](bool) { done(); };
    // Presenting takes 0.45 s for a sheet and 0.3 s for an alert; dismissing takes 0.3 s and 0.2
    // s.
    if (presenting)
        UIView::animateWithDuration(m_sheet ? 0.45 : 0.3, 0, 1, 0, UIViewAnimationOptionCurveEaseOut, changes, completion);
    else
        UIView::animateWithDuration(m_sheet ? 0.3 : 0.2, changes, completion);
}

void UIAlertPresentationController::containerTappedOutside()
{
    // Only a sheet reacts to taps outside it; an alert ignores them.
    if (auto a = alert(); a && m_sheet)
        a->tappedOutside();
}

void UIAlertPresentationController::dismissalTransitionDidEnd()
{
    m_dimming.reset();
}
