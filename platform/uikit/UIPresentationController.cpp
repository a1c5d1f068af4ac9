/*
 * Runs one modal presentation over a window. runPresentation builds a UIPresentationContainerView
 * with a tap recognizer and adds it to the window. presentationTransitionWillBegin then places the
 * presented view, the hidden state is applied, and the transition moves to the shown state.
 * runDismissal moves back, and removeContainer takes the container away. The phase (Presenting,
 * Shown, Dismissing, Idle) is shared with the container view, which takes every touch and blocks
 * gestures until Shown. Subclasses change the look through the virtual layout, transition and tap
 * hooks; the base slides the presented view up from below.
 */
#include "uikit/UIPresentationController.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>

namespace {
constexpr NSTimeInterval kSlideInDuration = 0.5;
constexpr NSTimeInterval kSlideOutDuration = 0.35;
// Below this width a window is a phone's (tablets start at 744 points).
constexpr CGFloat kCompactWidthLimit = 600;
} // namespace

// The view over the window that holds one presentation. While the presentation animates it takes
// every touch, so nothing under it or in it reacts half way; afterwards a tap on it outside the
// presented content goes to its presentation controller.
class UIPresentationContainerView : public UIView {
public:
    // Weak, so the container, which the controller holds, does not keep the controller alive.
    std::weak_ptr<UIPresentationController> owner;

    UIViewPtr hitTest(CGPoint point, const UIEventPtr& event) override
    {
        auto presentation = owner.lock();
        // Outside Shown, any point inside returns the container itself, so neither its subviews
        // nor the views under it receive the touch.
        if (presentation && presentation->m_phase != UIPresentationController::Phase::Shown) {
            if (isHidden() || !pointInside(point, event))
                return nullptr;
            return shared_from_this();
        }
        return UIView::hitTest(point, event);
    }

    void layoutSubviews() override
    {
        // Every layout pass of the container reruns the controller's layout, so a window resize
        // re-places the presented view.
        if (auto presentation = owner.lock())
            presentation->containerViewWillLayoutSubviews();
    }

    bool gestureRecognizerShouldBegin(const std::shared_ptr<UIGestureRecognizer>& recognizer) override
    {
        auto presentation = owner.lock();
        // Gestures begin only once Shown. The container's own tap begins only outside the content;
        // gestures on other views follow the default rule.
        if (!presentation || presentation->m_phase != UIPresentationController::Phase::Shown)
            return false;
        if (recognizer->view().get() != this)
            return UIView::gestureRecognizerShouldBegin(recognizer);
        return !presentation->containsContentPoint(recognizer->locationInView(shared_from_this()));
    }

    // The presentation covers what lies under it: Esc ends here.
    bool accessibilityViewIsModal() const override { return true; }
    bool accessibilityPerformEscape() override
    {
        if (auto presentation = owner.lock())
            presentation->escape();
        return true;
    }
};

UIPresentationController::UIPresentationController(const UIViewControllerPtr& presentedViewController,
                                                   const UIViewControllerPtr& presentingViewController)
    : m_presented(presentedViewController), m_presenting(presentingViewController)
{
}

UIPresentationController::~UIPresentationController()
{
    // Takes the container off the window if no dismissal has already removed it.
    if (m_container)
        m_container->removeFromSuperview();
}

UIModalPresentationStyle UIPresentationController::presentationStyle() const
{
    return UIModalPresentationFullScreen;
}

UIViewPtr UIPresentationController::presentedView() const
{
    auto presented = m_presented.lock();
    // Null when the presented controller is gone or its view has not been loaded; callers then
    // place nothing.
    return presented ? presented->viewIfLoaded() : nullptr;
}

CGRect UIPresentationController::frameOfPresentedViewInContainerView() const
{
    return CGRectMake(0, 0, containerSize().width, containerSize().height);
}

bool UIPresentationController::coversPresentingScreen() const
{
    return true;
}

bool UIPresentationController::isCompactWidth(const UIWindow& window)
{
    // Example: a 390-point window is compact, a 744-point one is not.
    return window.bounds().size.width < kCompactWidthLimit;
}

CGSize UIPresentationController::containerSize() const
{
    // The container's size while it exists, else the window's, else zero.
    if (m_container)
        return m_container->bounds().size;
    if (auto w = m_window.lock())
        return w->bounds().size;
    return CGSizeZero;
}

void UIPresentationController::presentationTransitionWillBegin()
{
    if (auto view = presentedView()) {
        view->setTransform(CGAffineTransformIdentity);
        // No autoresizing: applyTransitionState sets the frame itself on every layout pass.
        view->setAutoresizingMask(UIViewAutoresizingNone);
        m_container->addSubview(view);
    }
}

void UIPresentationController::containerViewWillLayoutSubviews()
{
    // Shown while Presenting or Shown, hidden while Dismissing or Idle, so a layout during an
    // animation lands on the end state.
    applyTransitionState(m_phase == Phase::Presenting || m_phase == Phase::Shown);
}

void UIPresentationController::applyTransitionState(bool shown)
{
    auto view = presentedView();
    if (!view)
        return;
    CGRect frame = frameOfPresentedViewInContainerView();
    // Hidden means pushed down by the container's height, just off the bottom edge; animating
    // between the two frames makes the slide.
    if (!shown)
        frame.origin.y += containerSize().height;
    view->setFrame(frame);
}

void UIPresentationController::animateTransition(bool presenting, const std::function<void()>& changes,
                                                 std::function<void()> done)
{
    auto completion = [done = std::move(done)](bool) { done(); };
    // Presenting eases out over 0.5 seconds; dismissing takes 0.35 seconds on the default curve.
    if (presenting)
        UIView::animateWithDuration(kSlideInDuration, 0, 1, 0, UIViewAnimationOptionCurveEaseOut, changes, completion);
    else
        UIView::animateWithDuration(kSlideOutDuration, changes, completion);
}

void UIPresentationController::containerTappedOutside() {}

void UIPresentationController::dismissalTransitionDidEnd() {}

bool UIPresentationController::containsContentPoint(CGPoint point) const
{
    auto view = presentedView();
    return view && CGRectContainsPoint(view->frame(), point);
}

void UIPresentationController::escape()
{
    if (m_phase != Phase::Shown)
        return;
    // The presented controller's own cancel first; else what a tap outside it does (a popover
    // closes, a full-screen presentation stays).
    if (auto presented = m_presented.lock(); presented && presented->accessibilityPerformEscape())
        return;
    containerTappedOutside();
}

void UIPresentationController::handleOutsideTap(CGPoint point)
{
    // The point is in container coordinates; taps on the content do nothing.
    if (m_phase == Phase::Shown && !containsContentPoint(point))
        containerTappedOutside();
}

void UIPresentationController::runPresentation(const std::shared_ptr<UIWindow>& window, bool animated,
                                               std::function<void()> done)
{
    auto presented = m_presented.lock();
    auto presenting = m_presenting.lock();
    // Held by finish, so the controller lives until the transition completes.
    auto self = shared_from_this();
    m_window = window;
    m_phase = Phase::Presenting;

    auto container = UIView::make<UIPresentationContainerView>(window->bounds());
    container->owner = self;
    container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    std::weak_ptr<UIPresentationController> weak = self;
    // Captured weakly, so the recognizer does not keep the controller alive.
    tap->addTarget(std::weak_ptr<void>(), [weak](const UIGestureRecognizerPtr& recognizer) {
        if (auto presentation = weak.lock(); presentation && presentation->m_container)
            presentation->handleOutsideTap(recognizer->locationInView(presentation->m_container));
    });
    container->addGestureRecognizer(tap);
    m_container = container;
    window->addPresentationView(container);

    presentationTransitionWillBegin();
    // Read once, so finish and the presenting controller's appearance calls agree.
    const bool covers = coversPresentingScreen();
    presented->beginAppearance(true, animated);
    if (covers && presenting)
        presenting->beginAppearance(false, animated);
    // The hidden state is where the animation starts.
    applyTransitionState(false);

    auto finish = [self, presented, presenting, covers, done = std::move(done)]() {
        self->m_phase = Phase::Shown;
        auto w = self->m_window.lock();
        if (covers && w && self->m_container) {
            // The screens under a full-screen presentation leave the window until it goes.
            for (const auto& view : w->subviews()) {
                if (view == self->m_container)
                    break;
                self->m_coveredViews.push_back(view);
                view->removeFromSuperview();
            }
        }
        presented->endAppearance();
        if (covers && presenting)
            presenting->endAppearance();
        if (w)
            w->updateStatusBarAppearance();
        done();
    };
    if (animated) {
        animateTransition(true, [self]() { self->applyTransitionState(true); }, std::move(finish));
    } else {
        applyTransitionState(true);
        // Even without animation, finish runs later on the main run loop, after runPresentation
        // has returned.
        NSRunLoop::mainRunLoop()->performBlock(std::move(finish));
    }
}

void UIPresentationController::runDismissal(bool animated, std::function<void()> done)
{
    auto presented = m_presented.lock();
    auto self = shared_from_this();
    // Dismissing at once, so the container again takes every touch and applyTransitionState sees
    // the dismissal.
    m_phase = Phase::Dismissing;
    if (presented)
        presented->beginAppearance(false, animated);

    auto finish = [self, presented, done = std::move(done)]() {
        self->removeContainer();
        self->m_phase = Phase::Idle;
        if (presented)
            presented->endAppearance();
        done();
    };
    if (animated) {
        animateTransition(false, [self]() { self->applyTransitionState(false); }, std::move(finish));
    } else {
        applyTransitionState(false);
        NSRunLoop::mainRunLoop()->performBlock(std::move(finish));
    }
}

void UIPresentationController::restoreCoveredViews()
{
    auto w = m_window.lock();
    if (!w) {
        m_coveredViews.clear();
        return;
    }
    // Indices count from 0, so the views go back at the bottom of the window in their original
    // order.
    NSInteger index = 0;
    for (const auto& view : m_coveredViews) {
        // Window-level screens fill the window, which may have changed size meanwhile.
        view->setFrame(w->bounds());
        w->insertSubview(view, index++);
    }
    m_coveredViews.clear();
}

void UIPresentationController::removeContainer()
{
    if (!m_container)
        return;
    if (auto view = presentedView(); view && view->superview())
        view->removeFromSuperview();
    m_container->removeFromSuperview();
    m_container.reset();
    // Idle is set and the subclass hook runs only after the container is gone.
    m_phase = Phase::Idle;
    dismissalTransitionDidEnd();
}
