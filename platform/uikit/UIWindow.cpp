/*
 * Owns the pixels of one window and gets them repainted through the main run loop, and shows a
 * root controller's view with a status bar and home indicator over it. requestFrame sets
 * m_needsFrame and wakes the loop; two frame observers, registered once by observeFrames, lay the
 * tree out in the layout stage and call renderFrame in the display stage. The renderer is made
 * lazily and made again when the window's size or the screen's scale changes.
 * setRootViewController swaps the root's view in, brackets the old and new roots' appearance, and
 * installs the status bar. The status bar's look follows statusBarController, found by walking the
 * presented chain.
 */
#include "uikit/UIWindow.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/CALayer.h"
#include "uikit/ScreenRenderer.h"
#include "uikit/UIPresentationController.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIViewController.h"

#include <algorithm>


namespace {
// A weak, function-local static, so being key never keeps a window alive; keyWindow() is null once
// that window is destroyed.
std::weak_ptr<UIWindow>& keyWindowRef()
{
    static std::weak_ptr<UIWindow> key;
    return key;
}
} // namespace

UIWindow::UIWindow()
{
    // Windows start hidden, as on the platform; makeKeyAndVisible shows one.
    m_hidden = true;
}

UIWindow::~UIWindow()
{
    // An id of 0 means that observer was never registered; the closures hold the window weakly, so
    // removal only stops the loop from calling them.
    if (m_observers[0] || m_observers[1]) {
        const auto& loop = NSRunLoop::mainRunLoop();
        loop->removeFrameObserver(m_observers[0]);
        loop->removeFrameObserver(m_observers[1]);
    }
}

void UIWindow::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
    // Drops the old renderer so the next renderer() call makes one at the new size; observeFrames
    // only succeeds once the window is held by a shared_ptr, else requestFrame tries again later.
    m_renderer.reset();
    observeFrames();
}

UIScreenPtr UIWindow::screen() const
{
    return UIScreen::mainScreen();
}

void UIWindow::makeKeyAndVisible()
{
    keyWindowRef() = std::static_pointer_cast<UIWindow>(weak_from_this().lock());
    // Shown before rootDidAppear, which returns early while the window is hidden.
    setHidden(false);
    rootDidAppear();
}

bool UIWindow::isKeyWindow() const
{
    return keyWindowRef().lock().get() == this;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow()
{
    return keyWindowRef().lock();
}

ScreenRenderer& UIWindow::renderer()
{
    const CGSize size = bounds().size;
    const CGFloat scale = screen()->scale();
    // Made again when the size or scale differs, e.g. a 390x844 window turned to 844x390; the new
    // renderer starts empty, hence forgetPaintedArea on it.
    if (!m_renderer || !(size == m_rendererSize) || scale != m_renderer->scale()) {
        m_renderer = std::make_unique<ScreenRenderer>(size, scale);
        m_rendererSize = size;
        forgetPaintedArea(*m_renderer);
    }
    return *m_renderer;
}

bool UIWindow::needsFrame() const
{
    return m_needsFrame || (m_renderer && m_renderer->hasDirtyArea());
}

bool UIWindow::renderFrame()
{
    layoutIfNeeded();
    // Cleared before painting, so a request raised during the paint sets the flag again and asks
    // for one more frame instead of being lost.
    m_needsFrame = false;
    return renderer().renderFrame(*this);
}

void UIWindow::requestFrame()
{
    // Many changes in one turn collapse into a single frame request.
    if (m_needsFrame)
        return;
    m_needsFrame = true;
    observeFrames();
    NSRunLoop::mainRunLoop()->setNeedsFrame();
}

void UIWindow::observeFrames()
{
    // Registers once, and only on the main thread, where the main run loop runs its observers.
    if (m_observers[0] || !NSRunLoop::isMainThread())
        return;
    auto self = std::static_pointer_cast<UIWindow>(weak_from_this().lock());
    if (!self)
        return;
    std::weak_ptr<UIWindow> weak = self;
    const auto& loop = NSRunLoop::mainRunLoop();
    // Layout runs only on a requested frame; the display observer also paints when only the
    // renderer has dirty areas.
    m_observers[0] = loop->addFrameObserver(NSRunLoopFrameStage::Layout, [weak](double) {
        if (auto w = weak.lock(); w && w->m_needsFrame)
            w->layoutIfNeeded();
    });
    m_observers[1] = loop->addFrameObserver(NSRunLoopFrameStage::Display, [weak](double) {
        if (auto w = weak.lock(); w && w->needsFrame())
            w->renderFrame();
    });
}

// --- Controllers ---

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller)
{
    if (controller == m_rootViewController)
        return;
    // m_presenting set means it is presented; m_rootOfWindow set means it is the root of some
    // other window, since this one's own root returned above.
    if (controller && (!controller->m_presenting.expired() || !controller->m_rootOfWindow.expired())) {
        NSLog("UIWindow: cannot make a controller that is already on screen the root view controller");
        return;
    }
    auto self = std::static_pointer_cast<UIWindow>(weak_from_this().lock());
    if (!self) {
        NSLog("UIWindow: a window must be held by a shared_ptr to have a root view controller");
        return;
    }
    // The old root's presented screens go without animation, and its view leaves only if it is
    // still in this window, all between the disappearance calls.
    if (auto old = m_rootViewController) {
        if (old->presentedViewController())
            old->dismissViewControllerAnimated(false);
        old->beginAppearance(false, false);
        if (auto view = old->viewIfLoaded(); view && view->superview().get() == this)
            view->removeFromSuperview();
        old->m_rootOfWindow.reset();
        old->endAppearance();
    }
    m_rootViewController = controller;
    if (!controller)
        return;
    controller->m_rootOfWindow = self;
    installStatusBar();
    if (auto view = controller->view()) {
        view->setTransform(CGAffineTransformIdentity);
        view->setFrame(bounds());
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // Index 0 keeps the root view under presentation views and the status bar.
        insertSubview(view, 0);
    }
    rootDidAppear();
    updateStatusBarAppearance();
}

void UIWindow::rootDidAppear()
{
    auto root = m_rootViewController;
    // State 0 prevents a second viewWillAppear; e.g. a root set on a hidden window waits here
    // until makeKeyAndVisible calls this again.
    if (!root || isHidden() || !root->isViewLoaded() || root->m_appearance != 0)
        return;
    root->beginAppearance(true, false);
    root->endAppearance();
}

UIEdgeInsets UIWindow::safeAreaInsets() const
{
    return UIStatusBar::safeAreaInsetsForScreenSize(bounds().size);
}

void UIWindow::installStatusBar()
{
    // Made once per window, with zero frames until layoutSubviews places them.
    if (m_statusBar)
        return;
    m_statusBar = UIView::make<UIStatusBar>(CGRectZero);
    m_homeIndicator = UIView::make<UIView>(CGRectZero);
    m_homeIndicator->setUserInteractionEnabled(false);
    m_homeIndicator->layer()->setCornerRadius(2.5);
    addSubview(m_statusBar);
    addSubview(m_homeIndicator);
    setNeedsLayout();
}

void UIWindow::layoutSubviews()
{
    UIView::layoutSubviews();
    if (!m_statusBar)
        return;
    const CGRect b = bounds();
    const UIEdgeInsets insets = safeAreaInsets();
    m_statusBar->setFrame(CGRectMake(0, 0, b.size.width, insets.top));
    // The home indicator: a short bar centred over the bottom inset.
    const CGFloat width = std::min<CGFloat>(134, b.size.width / 3);
    // For a 390-point-wide window: width = min(134, 130) = 130, x = (390 - 130) / 2 = 130, a
    // 5-point bar 13 points above the bottom.
    m_homeIndicator->setFrame(CGRectMake((b.size.width - width) / 2, b.size.height - 13, width, 5));
    m_homeIndicator->setHidden(insets.bottom <= 0);
}

void UIWindow::addPresentationView(const UIViewPtr& view)
{
    // Keeps the status bar above every presentation; without it in this window the view just goes
    // on top.
    if (m_statusBar && m_statusBar->superview().get() == this)
        insertSubviewBelowSubview(view, m_statusBar);
    else
        addSubview(view);
}

std::shared_ptr<UIViewController> UIWindow::statusBarController() const
{
    auto controller = m_rootViewController;
    // Steps to a presented controller only while it covers the presenting screen and is fully
    // shown (state 2); e.g. root presents A full screen, A presents a popover B: the answer is A.
    while (controller) {
        auto next = controller->presentedViewController();
        if (!next || !next->m_activePresentation || !next->m_activePresentation->coversPresentingScreen() ||
            next->m_appearance != 2)
            break;
        controller = next;
    }
    return controller;
}

void UIWindow::updateStatusBarAppearance()
{
    if (!m_statusBar)
        return;
    auto controller = statusBarController();
    if (!controller)
        return;
    m_statusBar->setStyle(controller->preferredStatusBarStyle());
    m_statusBar->setHidden(controller->prefersStatusBarHidden());
    // White on light status-bar content, black otherwise.
    m_homeIndicator->setBackgroundColor(m_statusBar->drawsLightContent() ? UIColor::whiteColor()
                                                                         : UIColor::blackColor());
}
