#pragma once
// Manages how one presented controller is shown: the views around it (a container over the
// window, a dimming layer, a popover's chrome), where the presented view goes, and the animation
// in and out. The base presents full screen: the presented view covers the window and slides up
// from the bottom; once it is up, the screens under it are taken out of the window until it is
// dismissed. Subclasses shape other presentations (popovers, alerts) by overriding the hooks.
//
// A presented controller makes its presentation controller on first use of
// presentationController(), for its modalPresentationStyle. It keeps the presenting and presented
// controllers weakly; the presented controller keeps it.

#include "uikit/UIGeometry.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

#include <functional>
#include <memory>
#include <vector>

class UIPresentationController;
class UIWindow;

// What a presentation asks its delegate. Every method is optional: one a delegate does not
// override answers as for a presentation without a delegate.
class UIAdaptivePresentationControllerDelegate {
public:
    virtual ~UIAdaptivePresentationControllerDelegate() = default;
    // The style to use on a narrow (phone-sized) screen in place of the presentation's own:
    // UIModalPresentationNone keeps it. Without a delegate a popover becomes full screen.
    virtual UIModalPresentationStyle adaptivePresentationStyleForPresentationController(
        const std::shared_ptr<UIPresentationController>& controller)
    {
        return UIModalPresentationFullScreen;
    }
};

class UIPresentationController : public std::enable_shared_from_this<UIPresentationController> {
public:
    // `presentingViewController` may be null: it is set when the presentation starts.
    UIPresentationController(const UIViewControllerPtr& presentedViewController,
                             const UIViewControllerPtr& presentingViewController);
    virtual ~UIPresentationController();
    UIPresentationController(const UIPresentationController&) = delete;
    UIPresentationController& operator=(const UIPresentationController&) = delete;

    UIViewControllerPtr presentedViewController() const { return m_presented.lock(); }
    UIViewControllerPtr presentingViewController() const { return m_presenting.lock(); }
    // The style this controller shows (full screen for the base).
    virtual UIModalPresentationStyle presentationStyle() const;

    // Weak, as delegates are.
    std::shared_ptr<UIAdaptivePresentationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIAdaptivePresentationControllerDelegate>& delegate) { m_delegate = delegate; }

    // The view over the window that holds the presentation while it is on screen (else null).
    UIViewPtr containerView() const { return m_container; }
    // The presented controller's root view.
    UIViewPtr presentedView() const;
    // Where the presented view goes in the container: its bounds for the base.
    virtual CGRect frameOfPresentedViewInContainerView() const;
    // Whether the presentation covers the whole window, so the screens under it leave the window
    // once it is up and the presented controller decides the status bar's look.
    virtual bool coversPresentingScreen() const;

    // True while the presentation or the dismissal is animating.
    bool isPresenting() const { return m_phase == Phase::Presenting; }
    bool isDismissing() const { return m_phase == Phase::Dismissing; }
    // Presenting or dismissing in a window that still exists.
    bool isTransitioning() const { return (isPresenting() || isDismissing()) && !m_window.expired(); }

    // Whether a window is narrow enough (a phone) for popovers to adapt.
    static bool isCompactWidth(const UIWindow& window);

protected:
    // Puts the presented view (and any chrome) into the container; the base adds the presented
    // view at frameOfPresentedViewInContainerView().
    virtual void presentationTransitionWillBegin();
    // Lays out the chrome and the presented view again (the container's size changed).
    virtual void containerViewWillLayoutSubviews();
    // Sets what animates: `shown` false is the state before the presentation and after the
    // dismissal. The base moves the presented view below the bottom edge.
    virtual void applyTransitionState(bool shown);
    // Runs the animation of applyTransitionState(shown) over the right time and curve, then calls
    // `done`. The base slides with a spring in and eases out.
    virtual void animateTransition(bool presenting, const std::function<void()>& changes, std::function<void()> done);
    // A tap landed on the container outside the presented content; the base does nothing.
    virtual void containerTappedOutside();
    // Whether a container point is part of the presented content (not "outside").
    virtual bool containsContentPoint(CGPoint point) const;
    // The container has gone; a subclass lets go of its chrome.
    virtual void dismissalTransitionDidEnd();

    UIWindow* window() const { return m_window.lock().get(); }
    CGSize containerSize() const;

private:
    friend class UIViewController;
    friend class UIPresentationContainerView;
    enum class Phase { Idle, Presenting, Shown, Dismissing };

    // Driven by UIViewController.
    void runPresentation(const std::shared_ptr<UIWindow>& window, bool animated, std::function<void()> done);
    void runDismissal(bool animated, std::function<void()> done);
    // Puts back the views this presentation took out of the window (it is going away).
    void restoreCoveredViews();
    // Takes the container out at once (a presentation under the one being dismissed).
    void removeContainer();
    void handleOutsideTap(CGPoint point);
    // The Esc key while this presentation is on top: the presented controller's escape, else a
    // tap outside.
    void escape();

    std::weak_ptr<UIViewController> m_presented;
    std::weak_ptr<UIViewController> m_presenting;
    std::weak_ptr<UIAdaptivePresentationControllerDelegate> m_delegate;
    std::weak_ptr<UIWindow> m_window;
    UIViewPtr m_container;
    std::vector<UIViewPtr> m_coveredViews;
    Phase m_phase = Phase::Idle;
};
