#pragma once
// How an alert controller is shown when it is not in a popover: over a dimmed screen, an alert
// card in the middle (fading in from a little larger) or an action sheet rising from the bottom
// edge. The screen under it stays in the window. A tap on the dimmed screen around an action sheet
// chooses its cancel action; around an alert it does nothing.

#include "uikit/UIPresentationController.h"

class UIAlertController;

class UIAlertPresentationController : public UIPresentationController {
public:
    // `sheet`: the bottom action sheet, else the centred alert.
    UIAlertPresentationController(const std::shared_ptr<UIAlertController>& presentedViewController, bool sheet);

    UIModalPresentationStyle presentationStyle() const override { return UIModalPresentationCustom; }
    CGRect frameOfPresentedViewInContainerView() const override;
    bool coversPresentingScreen() const override { return false; }
    bool isSheet() const { return m_sheet; }

protected:
    void presentationTransitionWillBegin() override;
    void containerViewWillLayoutSubviews() override;
    void applyTransitionState(bool shown) override;
    void animateTransition(bool presenting, const std::function<void()>& changes, std::function<void()> done) override;
    void containerTappedOutside() override;
    void dismissalTransitionDidEnd() override;

private:
    std::shared_ptr<UIAlertController> alert() const;

    bool m_sheet;
    UIViewPtr m_dimming;
};
