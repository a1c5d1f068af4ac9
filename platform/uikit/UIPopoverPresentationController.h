#pragma once
// A popover: the presented controller's view in a rounded panel with an arrow that points at a
// rectangle of a source view. The panel takes the presented controller's preferredContentSize
// (320 x 480 when it gives none), shrunk to the room there is, and goes on the side of the source
// that the first permitted arrow direction (up, down, left, right) gives room for. A tap outside
// the panel closes it, with no message to the presented controller.
//
// On a narrow (phone-sized) window a popover adapts: its delegate's
// adaptivePresentationStyleForPresentationController answer is used in its place, and only
// UIModalPresentationNone keeps it a popover; without a delegate it is shown full screen.

#include "uikit/UIPresentationController.h"

using UIPopoverArrowDirection = unsigned long;
enum : UIPopoverArrowDirection {
    UIPopoverArrowDirectionUp = 1ul << 0,
    UIPopoverArrowDirectionDown = 1ul << 1,
    UIPopoverArrowDirectionLeft = 1ul << 2,
    UIPopoverArrowDirectionRight = 1ul << 3,
    UIPopoverArrowDirectionAny = UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown |
                                 UIPopoverArrowDirectionLeft | UIPopoverArrowDirectionRight,
    UIPopoverArrowDirectionUnknown = ~0ul,
};

// What a popover asks its delegate: the adaptive question of every presentation.
class UIPopoverPresentationControllerDelegate : public UIAdaptivePresentationControllerDelegate {};

class UIPopoverPresentationController : public UIPresentationController {
public:
    using UIPresentationController::UIPresentationController;

    UIModalPresentationStyle presentationStyle() const override { return UIModalPresentationPopover; }

    // The view the arrow points at (weak) and the rectangle in it; with no rectangle set the
    // arrow points at the whole source view.
    UIViewPtr sourceView() const { return m_sourceView.lock(); }
    void setSourceView(const UIViewPtr& view) { m_sourceView = view; }
    CGRect sourceRect() const { return m_sourceRect; }
    void setSourceRect(CGRect rect);

    // Any direction unless set; none set counts as any (logged).
    UIPopoverArrowDirection permittedArrowDirections() const { return m_permittedArrowDirections; }
    void setPermittedArrowDirections(UIPopoverArrowDirection directions);
    // The direction the arrow points now, unknown while the popover is not on screen.
    UIPopoverArrowDirection arrowDirection() const { return m_arrowDirection; }

    // The panel's colour; white unless set.
    UIColorPtr backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const UIColorPtr& color);

    // Where the presented view goes: the panel's content area, in the container's coordinates.
    CGRect frameOfPresentedViewInContainerView() const override;
    bool coversPresentingScreen() const override { return false; }

    // Whether the source view is set and in `window`.
    bool hasUsableSource(const UIWindow& window) const;

    // The geometry a popover takes in a container of `bounds` (the room for it `area`): the
    // content's frame, the arrow's direction and its tip. Exposed for the layout's tests.
    struct Placement {
        CGRect contentFrame;
        UIPopoverArrowDirection direction = UIPopoverArrowDirectionUnknown;
        CGPoint arrowTip;
    };
    static Placement placePopover(CGRect anchor, CGSize contentSize, CGRect area, UIPopoverArrowDirection permitted);
    static constexpr CGFloat arrowHeight = 13;
    static constexpr CGFloat arrowBaseWidth = 30;
    static constexpr CGFloat cornerRadius = 13;

protected:
    void presentationTransitionWillBegin() override;
    void containerViewWillLayoutSubviews() override;
    void applyTransitionState(bool shown) override;
    void animateTransition(bool presenting, const std::function<void()>& changes, std::function<void()> done) override;
    void containerTappedOutside() override;
    bool containsContentPoint(CGPoint point) const override;
    void dismissalTransitionDidEnd() override;

private:
    Placement currentPlacement() const;

    std::weak_ptr<UIView> m_sourceView;
    CGRect m_sourceRect = CGRectNull;
    UIPopoverArrowDirection m_permittedArrowDirections = UIPopoverArrowDirectionAny;
    UIPopoverArrowDirection m_arrowDirection = UIPopoverArrowDirectionUnknown;
    UIColorPtr m_backgroundColor;
    UIViewPtr m_panel;   // draws the rounded panel, its arrow and its shadow
    UIViewPtr m_content; // clips the presented view to the panel's corners
};
