/*
 * Implements a view controller's lazily loaded root view, its appearance callbacks and modal
 * presentation. A loadView call creates the view, and each controller whose view loaded is
 * remembered weakly for memory warnings. Present and dismiss requests are queued process-wide and
 * run one at a time. Each queued closure calls presentNow or dismissNow, which link presenter and
 * presented controllers and hand the animation to a presentation controller. That controller's
 * completion clears the running slot and starts the next waiting request, and a four-state counter
 * keeps each will/did appearance pair to one call per transition.
 */
#include "uikit/UIViewController.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIPresentationController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <deque>
#include <typeinfo>
#include <vector>

namespace {

// Presentations and dismissals run one at a time across the process: a request that arrives
// while one animates waits for its end.
struct TransitionQueue {
    // Weak, so a presentation that has been torn down cannot block the queue.
    std::weak_ptr<UIPresentationController> running;
    // Requests in arrival order; each closure performs one present or dismiss.
    std::deque<std::function<void()>> waiting;
};

TransitionQueue& transitions()
{
    static TransitionQueue queue;
    return queue;
}

// A transition whose window has gone counts as over, so it cannot hold the others up.
bool transitionInFlight()
{
    auto running = transitions().running.lock();
    return running && running->isTransitioning();
}

// Clears the slot only if it still holds this presentation, so a late completion cannot clear a
// newer one.
void transitionEnded(const std::shared_ptr<UIPresentationController>& presentation)
{
    if (transitions().running.lock() == presentation)
        transitions().running.reset();
}

// Controllers whose view is loaded, for memory warnings.
std::vector<std::weak_ptr<UIViewController>>& loadedControllers()
{
    static std::vector<std::weak_ptr<UIViewController>> list;
    return list;
}

// Starts the oldest waiting request if nothing animates. Each queued closure calls this again
// after it runs, so a request that fails, or ends without animating, lets the next one go.
void runNextWaitingTransition()
{
    auto& queue = transitions();
    if (transitionInFlight() || queue.waiting.empty())
        return;
    // Popped before it runs, so a call back into this function from inside it sees only the
    // requests after it.
    auto next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    next();
}

// The controller's class name, for log lines.
std::string describe(const UIViewController* controller)
{
    if (!controller)
        return "(null)";
    // typeid of the dereferenced object names the dynamic class. When demangling fails the mangled
    // name is used, and the demangled buffer is freed either way.
    const char* mangled = typeid(*controller).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

} // namespace

UIViewController::UIViewController() = default;

UIViewController::~UIViewController() = default;

// --- The root view ---

UIViewPtr UIViewController::view()
{
    loadViewIfNeeded();
    return m_view;
}

void UIViewController::loadViewIfNeeded()
{
    // m_loadingView stops a loadView that asks for view() from loading again; during loading,
    // view() returns whatever m_view holds so far.
    if (m_view || m_loadingView)
        return;
    m_loadingView = true;
    loadView();
    m_loadingView = false;
    if (!m_view) {
        NSLog("UIViewController: loading the view of %s gave no view", describe(this).c_str());
        return;
    }
    auto& loaded = loadedControllers();
    // Expired entries are pruned on each load, so the list does not keep growing with controllers
    // that are gone.
    std::erase_if(loaded, [](const auto& weak) { return weak.expired(); });
    loaded.push_back(weak_from_this());
    viewDidLoad();
}

void UIViewController::setView(const UIViewPtr& view)
{
    // Setting the same view again does nothing. The old view's back-link is cleared only if it
    // still points here.
    if (m_view == view)
        return;
    if (m_view && m_view->m_viewController.lock().get() == this)
        m_view->m_viewController.reset();
    m_view = view;
    if (m_view)
        attachView(m_view);
}

void UIViewController::attachView(const UIViewPtr& view)
{
    // A view has one controller: taking it from another leaves that one without a view.
    if (auto previous = view->m_viewController.lock(); previous && previous.get() != this)
        previous->m_view.reset();
    view->m_viewController = weak_from_this();
    view->setNeedsLayout();
}

void UIViewController::loadView()
{
    // A loader receives a strong reference to this controller, so the controller must be owned by
    // a shared_ptr. Without a loader the view is screen-sized and stretches with its superview.
    if (m_viewLoader) {
        auto self = weak_from_this().lock();
        if (!self) {
            NSLog("UIViewController: a controller must be held by a shared_ptr to load its view");
            return;
        }
        setView(m_viewLoader(self));
        return;
    }
    auto view = UIView::make<UIView>(UIScreen::mainScreen()->bounds());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(view);
}

std::shared_ptr<UIResponder> UIViewController::nextResponder() const
{
    // A presented controller passes events up to its presenter; otherwise they go to the root
    // view's superview, or nowhere.
    if (auto presenting = m_presenting.lock())
        return presenting;
    return m_view ? m_view->superview() : nullptr;
}

// --- Lifecycle ---

void UIViewController::viewDidLoad() {}
void UIViewController::viewWillAppear(bool) {}
void UIViewController::viewDidAppear(bool) {}
void UIViewController::viewWillDisappear(bool) {}
void UIViewController::viewDidDisappear(bool) {}
void UIViewController::viewWillLayoutSubviews() {}
void UIViewController::viewDidLayoutSubviews() {}
void UIViewController::didReceiveMemoryWarning() {}

void UIViewController::sendMemoryWarningToAllControllers()
{
    // Collects strong references first, so a handler that loads a view, and with it adds to the
    // list, does not change the list being walked.
    std::vector<UIViewControllerPtr> live;
    for (const auto& weak : loadedControllers())
        if (auto controller = weak.lock(); controller && controller->isViewLoaded())
            live.push_back(controller);
    for (const auto& controller : live)
        controller->didReceiveMemoryWarning();
}

void UIViewController::beginAppearance(bool appearing, bool animated)
{
    // m_appearance is 0 disappeared, 1 appearing, 2 appeared, 3 disappearing. Will-appear fires
    // only from 0 or 3, and will-disappear only from 1 or 2, so a repeated begin is ignored. The
    // animated flag is kept for the matching did call.
    if (appearing && (m_appearance == 0 || m_appearance == 3)) {
        m_appearance = 1;
        viewWillAppear(animated);
    } else if (!appearing && (m_appearance == 1 || m_appearance == 2)) {
        m_appearance = 3;
        viewWillDisappear(animated);
    } else {
        return;
    }
    m_appearanceAnimated = animated;
}

void UIViewController::endAppearance()
{
    // Finishes whichever change is under way; from 0 or 2 nothing happens.
    if (m_appearance == 1) {
        m_appearance = 2;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == 3) {
        m_appearance = 0;
        viewDidDisappear(m_appearanceAnimated);
    }
}

// --- Answers ---

bool UIViewController::prefersStatusBarHidden() const { return false; }

UIStatusBarStyle UIViewController::preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }

void UIViewController::setNeedsStatusBarAppearanceUpdate()
{
    if (auto window = m_view ? m_view->window() : nullptr)
        window->updateStatusBarAppearance();
}

UIInterfaceOrientationMask UIViewController::supportedInterfaceOrientations() const
{
    return UIInterfaceOrientationMaskAllButUpsideDown;
}

UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const
{
    return UIInterfaceOrientationPortrait;
}

bool UIViewController::shouldAutorotate() const { return true; }

// --- Presentation ---

void UIViewController::setModalPresentationStyle(UIModalPresentationStyle style)
{
    // Automatic is stored as full screen, so both ask for the same controller.
    if (style == UIModalPresentationAutomatic)
        style = UIModalPresentationFullScreen;
    if (style == m_modalPresentationStyle)
        return;
    m_modalPresentationStyle = style;
    // Made again for the new style on next use, unless it is running a presentation.
    if (!m_activePresentation)
        m_presentationController.reset();
}

void UIViewController::setPreferredContentSize(CGSize size)
{
    // Rejects NaN and infinities as well as negatives, keeping the old size.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
        NSLog("UIViewController: ignoring a preferred content size that is negative or not finite");
        return;
    }
    m_preferredContentSize = size;
}

bool UIViewController::isBeingPresented() const
{
    return m_activePresentation && m_activePresentation->isPresenting();
}

bool UIViewController::isBeingDismissed() const
{
    return m_activePresentation && m_activePresentation->isDismissing();
}

std::shared_ptr<UIPresentationController> UIViewController::presentationController()
{
    // During a presentation, returns the configured controller if there is one, otherwise the
    // active one. When idle, a controller is made for the current style on first use.
    if (m_activePresentation)
        return m_presentationController ? m_presentationController : m_activePresentation;
    if (!m_presentationController)
        m_presentationController = makePresentationController(m_modalPresentationStyle);
    return m_presentationController;
}

std::shared_ptr<UIPopoverPresentationController> UIViewController::popoverPresentationController()
{
    if (m_modalPresentationStyle != UIModalPresentationPopover)
        return nullptr;
    return std::dynamic_pointer_cast<UIPopoverPresentationController>(presentationController());
}

std::shared_ptr<UIPresentationController> UIViewController::makePresentationController(UIModalPresentationStyle style)
{
    auto self = weak_from_this().lock();
    if (style == UIModalPresentationPopover)
        return std::make_shared<UIPopoverPresentationController>(self, nullptr);
    return std::make_shared<UIPresentationController>(self, nullptr);
}

std::shared_ptr<UIPresentationController>
UIViewController::makeAdaptedPresentationController(UIModalPresentationStyle style)
{
    // Null for None or Popover tells presentNow to keep the popover; any other style gets a plain
    // presentation controller.
    if (style == UIModalPresentationNone || style == UIModalPresentationPopover)
        return nullptr;
    return std::make_shared<UIPresentationController>(weak_from_this().lock(), nullptr);
}

void UIViewController::presentViewController(const UIViewControllerPtr& viewControllerToPresent, bool animated,
                                             std::function<void()> completion)
{
    if (!NSRunLoop::isMainThread()) {
        NSLog("UIViewController: presentViewController must be called on the main thread");
        return;
    }
    auto self = weak_from_this().lock();
    if (!self) {
        NSLog("UIViewController: a controller must be held by a shared_ptr to present");
        return;
    }
    if (!viewControllerToPresent) {
        NSLog("UIViewController: cannot present a null view controller");
        return;
    }
    // Only thread and ownership are checked now; the rest waits in the queue, so a request made
    // during another transition starts when that one ends. The closure keeps both controllers
    // alive until it runs.
    transitions().waiting.push_back([self, viewControllerToPresent, animated, completion]() mutable {
        self->presentNow(viewControllerToPresent, animated, std::move(completion));
        runNextWaitingTransition();
    });
    runNextWaitingTransition();
}

void UIViewController::presentNow(const UIViewControllerPtr& presented, bool animated,
                                  std::function<void()> completion)
{
    const std::string what = describe(presented.get());
    if (presented.get() == this) {
        NSLog("UIViewController: %s cannot present itself", what.c_str());
        return;
    }
    // A controller already presented elsewhere, or serving as a window's root, is refused.
    if (!presented->m_presenting.expired() || !presented->m_rootOfWindow.expired()) {
        NSLog("UIViewController: cannot present %s: it is already on screen", what.c_str());
        return;
    }
    if (m_presented) {
        NSLog("UIViewController: cannot present %s on %s, which is already presenting %s", what.c_str(),
              describe(this).c_str(), describe(m_presented.get()).c_str());
        return;
    }
    if (presented->m_presented) {
        NSLog("UIViewController: cannot present %s: it is presenting a controller of its own", what.c_str());
        return;
    }
    auto window = m_view ? m_view->window() : nullptr;
    if (!window) {
        NSLog("UIViewController: cannot present %s on %s, whose view is not in a window", what.c_str(),
              describe(this).c_str());
        return;
    }

    auto configured = presented->presentationController();
    auto active = configured;
    auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(configured);
    // In a compact-width window a popover adapts: the delegate picks the style, or full screen
    // without one. If that style yields a replacement, the replacement runs the presentation while
    // the popover stays configured.
    if (popover && UIPresentationController::isCompactWidth(*window)) {
        UIModalPresentationStyle adapted = UIModalPresentationFullScreen;
        if (auto delegate = popover->delegate())
            adapted = delegate->adaptivePresentationStyleForPresentationController(popover);
        if (auto replacement = presented->makeAdaptedPresentationController(adapted)) {
            active = replacement;
            popover.reset();
        }
    }
    if (popover && !popover->hasUsableSource(*window)) {
        NSLog("UIViewController: cannot present %s as a popover: its source view is not set or not in the window",
              what.c_str());
        return;
    }
    // view() loads the view if needed; a load that gives none stops here before anything is
    // linked.
    if (!presented->view()) {
        NSLog("UIViewController: cannot present %s: it has no view", what.c_str());
        return;
    }

    auto self = shared_from_this();
    m_presented = presented;
    presented->m_presenting = self;
    presented->m_activePresentation = active;
    active->m_presenting = self;
    active->m_presented = presented;
    // When a replacement runs, the configured controller also learns its presenter, so dismissal
    // has a link to clear.
    if (active != configured)
        configured->m_presenting = self;

    // Set before the animation starts, so requests that arrive meanwhile wait.
    transitions().running = active;
    active->runPresentation(window, animated, [active, completion = std::move(completion)]() {
        transitionEnded(active);
        if (completion)
            completion();
        runNextWaitingTransition();
    });
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    if (!NSRunLoop::isMainThread()) {
        NSLog("UIViewController: dismissViewControllerAnimated must be called on the main thread");
        return;
    }
    auto self = weak_from_this().lock();
    if (!self) {
        NSLog("UIViewController: a controller must be held by a shared_ptr to dismiss");
        return;
    }
    transitions().waiting.push_back([self, animated, completion]() mutable {
        self->dismissNow(animated, std::move(completion));
        runNextWaitingTransition();
    });
    runNextWaitingTransition();
}

// Called on a presenter, it dismisses what that presenter shows. Called on a presented controller
// that presents nothing, it dismisses itself through its presenter.
void UIViewController::dismissNow(bool animated, std::function<void()> completion)
{
    UIViewControllerPtr presenter;
    if (m_presented)
        presenter = shared_from_this();
    else
        presenter = m_presenting.lock();
    if (!presenter || !presenter->m_presented) {
        // Nothing to dismiss: the caller still hears back, on the next turn as after an animation.
        if (completion)
            NSRunLoop::mainRunLoop()->performBlock(std::move(completion));
        return;
    }

    // The presented controller and every one it presents in turn, bottom to top.
    std::vector<UIViewControllerPtr> stack;
    // If A presents B and B presents C, dismissing from A gives the stack [B, C]: B goes at once
    // and C animates out.
    for (auto c = presenter->m_presented; c; c = c->m_presented)
        stack.push_back(c);
    auto top = stack.back();
    auto bottomPresentation = stack.front()->m_activePresentation;

    // The presenter's screen comes back under everything, then those between the presenter and
    // the top one go at once, under the top one.
    if (bottomPresentation)
        bottomPresentation->restoreCoveredViews();
    // Every controller except the top gets a non-animated disappear and loses its container now.
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        auto& c = stack[i];
        c->beginAppearance(false, false);
        if (c->m_activePresentation) {
            c->m_activePresentation->m_coveredViews.clear();
            c->m_activePresentation->removeContainer();
        }
        c->endAppearance();
    }

    auto topPresentation = top->m_activePresentation;
    if (!topPresentation) {
        NSLog("UIViewController: %s has no presentation to dismiss", describe(top.get()).c_str());
        return;
    }

    transitions().running = topPresentation;
    topPresentation->runDismissal(
        animated, [presenter, stack, topPresentation, completion = std::move(completion)]() {
            // Unlinks from the top down; afterwards the presenter presents nothing, and each
            // controller in the stack can be presented again.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                auto& c = *it;
                if (auto up = c->m_presenting.lock())
                    up->m_presented.reset();
                c->m_presenting.reset();
                c->m_activePresentation.reset();
                if (c->m_presentationController)
                    c->m_presentationController->m_presenting.reset();
            }
            transitionEnded(topPresentation);
            presenter->endAppearance();
            if (auto window = presenter->m_view ? presenter->m_view->window() : nullptr)
                window->updateStatusBarAppearance();
            if (completion)
                completion();
            runNextWaitingTransition();
        });
    // The presenter starts appearing here; endAppearance in the completion above finishes it.
    presenter->beginAppearance(true, animated);
}
