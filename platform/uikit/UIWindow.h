#pragma once
// The root view of a screen. It owns the renderer that paints its tree into pixels of its size at
// the main screen's scale. A change anywhere in its tree asks the main run loop for a frame; the
// frame's layout and display stages then lay out what needs it and paint what changed, so a
// backend (a desktop window, or the headless screen of the tests) only shows the renderer's
// pixels. With nothing changing no frame is asked for.
//
// A window shows one root view controller's view, with the screens it presents over it, and
// over all of them a phone's status bar and home indicator within the safe-area insets.

#include "uikit/UIGeometry.h"
#include "uikit/UIScreen.h"
#include "uikit/UIView.h"

#include <cstdint>
#include <memory>

class ScreenRenderer;
class UIStatusBar;
class UIViewController;

class UIWindow : public UIView {
public:
    UIWindow();
    ~UIWindow() override;

    // Covers the frame given; its renderer works at the main screen's scale. A window made by
    // make<UIWindow>(UIScreen::mainScreen()->bounds()) covers the screen.
    void initWithFrame(CGRect frame) override;

    UIScreenPtr screen() const;
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // The window last made key, or null.
    static std::shared_ptr<UIWindow> keyWindow();

    // True when something in the tree changed since the last frame.
    bool needsFrame() const;
    // Runs pending layout and paints what changed, now (the display stage does this each frame).
    // Returns false, painting nothing, when nothing changed.
    bool renderFrame();
    // Made (again) at the window's size when first asked for or when the size has changed.
    ScreenRenderer& renderer();

    // --- Controllers ---
    // The controller whose view fills the window under everything it presents. Setting one puts
    // its view in, sized to the window, and takes the previous one's out (dismissing what that one
    // presented). A controller that is presented, or the root of another window, is refused with a
    // log line. The root's view appears (viewWillAppear, viewDidAppear) while the window is visible.
    std::shared_ptr<UIViewController> rootViewController() const { return m_rootViewController; }
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);
    // The edges a phone's status bar, rounded corners and home indicator cover, for the window's
    // size (see UIStatusBar::safeAreaInsetsForScreenSize).
    UIEdgeInsets safeAreaInsets() const;
    // The status bar, there once the window has a root controller (else null).
    std::shared_ptr<UIStatusBar> statusBar() const { return m_statusBar; }
    // Reads the status-bar answers again from the controller whose screen is on top: the root, or
    // the last one presented over the whole window.
    void updateStatusBarAppearance();
    // The controller whose answers the status bar follows now (null without a root).
    std::shared_ptr<UIViewController> statusBarController() const;

    void layoutSubviews() override;

private:
    friend class UIView;
    friend class UIPresentationController;
    // Adds a presentation's view over the screens and under the status bar.
    void addPresentationView(const UIViewPtr& view);
    void installStatusBar();
    void rootDidAppear();
    void requestFrame();
    void observeFrames();

    std::unique_ptr<ScreenRenderer> m_renderer;
    CGSize m_rendererSize;
    uint64_t m_observers[2] = {0, 0};
    std::shared_ptr<UIViewController> m_rootViewController;
    std::shared_ptr<UIStatusBar> m_statusBar;
    UIViewPtr m_homeIndicator;
    bool m_needsFrame = false;
};
