#pragma once
// A screen's controller: it owns one root view, loaded on first access, and answers the
// lifecycle, layout, status-bar and orientation questions the system asks about that screen.
// It presents other controllers modally (full screen, popover, alert) and is dismissed again.
//
// Making one. A controller is made with std::make_shared<T>() (a no-argument constructor plays
// the part of initWithCoder for storyboards and of init in code); nothing happens until its view
// is first asked for. view() then runs loadView() and viewDidLoad() once. loadView() runs the
// view loader when one is set (a storyboard sets it: the loader builds the scene's views, connects
// the outlets and wires the actions), else makes a plain view of the main screen's size; a
// subclass may override it to build its view in code and hand it to setView().
//
// Lifecycle. viewWillAppear/viewDidAppear and viewWillDisappear/viewDidDisappear bracket every
// time the root view comes on screen or leaves it (as a window's root controller, or presented
// and dismissed). viewWillLayoutSubviews/viewDidLayoutSubviews bracket the root view's own
// layoutSubviews, on every layout pass of that view. Overrides call the base first.
//
// Presentation. presentViewController shows another controller over this one, in the style the
// presented controller asks for (modalPresentationStyle): full screen slides up from the bottom;
// a popover points at a source view; an alert controller shows as an alert or an action sheet.
// Completions run on the main thread after the animation has ended. A controller presents one
// controller at a time: a second request while one is up is refused with a log line (present from
// the presented controller to stack another). A request made while a presentation or dismissal is
// still animating waits until it has ended, then runs.
//
// Main thread only, like the views.

#include "uikit/UIGeometry.h"
#include "uikit/UIResponder.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIPresentationController;
class UIPopoverPresentationController;
class UIViewController;
using UIViewControllerPtr = std::shared_ptr<UIViewController>;

// How a presented controller is shown (the platform's values).
enum UIModalPresentationStyle : NSInteger {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationPageSheet = 1,
    UIModalPresentationFormSheet = 2,
    UIModalPresentationCurrentContext = 3,
    UIModalPresentationCustom = 4,
    UIModalPresentationOverFullScreen = 5,
    UIModalPresentationOverCurrentContext = 6,
    UIModalPresentationPopover = 7,
    // No adaptation: what a popover delegate answers to keep a popover a popover on a phone.
    UIModalPresentationNone = -1,
    UIModalPresentationAutomatic = -2,
};

// The directions of the screen (the platform's values).
enum UIInterfaceOrientation : NSInteger {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3,
};

using UIInterfaceOrientationMask = unsigned long;
enum : UIInterfaceOrientationMask {
    UIInterfaceOrientationMaskPortrait = 1ul << UIInterfaceOrientationPortrait,
    UIInterfaceOrientationMaskLandscapeLeft = 1ul << UIInterfaceOrientationLandscapeLeft,
    UIInterfaceOrientationMaskLandscapeRight = 1ul << UIInterfaceOrientationLandscapeRight,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1ul << UIInterfaceOrientationPortraitUpsideDown,
    UIInterfaceOrientationMaskLandscape = UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight,
    UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape |
                                    UIInterfaceOrientationMaskPortraitUpsideDown,
    UIInterfaceOrientationMaskAllButUpsideDown = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape,
};

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // --- The root view ---
    // Loads the view on first access (loadView, then viewDidLoad). Null only when loading failed
    // to give a view (logged).
    UIViewPtr view();
    UIViewPtr viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded();
    // Sets the root view; null unloads it (the next view() loads it again).
    void setView(const UIViewPtr& view);

    // Builds the root view for loadView: a storyboard sets one that makes the scene's views,
    // connects the outlets on `owner` and wires its actions. It may return null (logged).
    using ViewLoader = std::function<UIViewPtr(const std::shared_ptr<UIViewController>& owner)>;
    void setViewLoader(ViewLoader loader) { m_viewLoader = std::move(loader); }
    bool hasViewLoader() const { return static_cast<bool>(m_viewLoader); }

    // After the root view in the responder chain: the presenting controller for a presented one,
    // else the root view's superview.
    std::shared_ptr<UIResponder> nextResponder() const override;

    // An optional title (the platform's navigation title; nothing here shows it).
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }

    // --- Lifecycle hooks: overrides call the base first ---
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    virtual void didReceiveMemoryWarning();
    // Sends didReceiveMemoryWarning to every controller whose view is loaded (the application
    // calls it when the system runs short of memory).
    static void sendMemoryWarningToAllControllers();

    // --- Answers the system asks for ---
    // The status bar's look while this controller's screen is the one on top; the base answers
    // no and the default style (dark content).
    virtual bool prefersStatusBarHidden() const;
    virtual UIStatusBarStyle preferredStatusBarStyle() const;
    // Asks the window to read the two answers above again.
    void setNeedsStatusBarAppearanceUpdate();
    // The base answers every orientation but upside down, and portrait for presentation.
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const;
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
    virtual bool shouldAutorotate() const;

    // --- Modal presentation ---
    // Full screen by default (automatic means full screen on this platform).
    UIModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(UIModalPresentationStyle style);
    // The size the controller asks for inside a popover; zero means the popover's default.
    virtual CGSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(CGSize size);

    // The controller this one presents, and the one that presents this one (null when none).
    UIViewControllerPtr presentedViewController() const { return m_presented; }
    UIViewControllerPtr presentingViewController() const { return m_presenting.lock(); }
    // True from the start of the presentation's animation to the end of the dismissal's.
    bool isBeingPresented() const;
    bool isBeingDismissed() const;

    // The object that manages this controller's presentation, made for modalPresentationStyle
    // on first use (and made again when the style changes before the controller is presented).
    std::shared_ptr<UIPresentationController> presentationController();
    // The same object when the style is popover, else null.
    std::shared_ptr<UIPopoverPresentationController> popoverPresentationController();

    // Shows `viewControllerToPresent` over this controller's screen. Refused with a log line
    // (and no completion) when it is null, this controller itself, already presented or a
    // window's root, when this controller already presents one, when this controller's view is
    // not in a window, or when a popover has no source view in that window.
    void presentViewController(const UIViewControllerPtr& viewControllerToPresent, bool animated,
                               std::function<void()> completion = {});
    // Sent to the presenter, dismisses the controller it presents (and any it presents in turn);
    // sent to a presented controller that presents nothing, asks its presenter to dismiss it.
    // With nothing to dismiss the completion runs on the next turn of the run loop.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

protected:
    // The presentation controller running this controller's presentation now (the one a popover
    // adapted into, on a narrow screen), or null while it is not presented.
    std::shared_ptr<UIPresentationController> activePresentationController() const { return m_activePresentation; }
    // Makes the presentation controller for `style` (popover: a UIPopoverPresentationController,
    // anything else: full screen). Alert controllers make their own.
    virtual std::shared_ptr<UIPresentationController> makePresentationController(UIModalPresentationStyle style);
    // What a popover becomes on a narrow screen when its delegate answers `style` (not none):
    // the base presents full screen.
    virtual std::shared_ptr<UIPresentationController> makeAdaptedPresentationController(UIModalPresentationStyle style);

private:
    friend class UIPresentationController;
    friend class UIWindow;
    friend class UIView;

    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    void attachView(const UIViewPtr& view);
    void presentNow(const UIViewControllerPtr& presented, bool animated, std::function<void()> completion);
    void dismissNow(bool animated, std::function<void()> completion);

    UIViewPtr m_view;
    ViewLoader m_viewLoader;
    std::optional<std::string> m_title;
    bool m_loadingView = false;
    // Appearance state: 0 gone, 1 appearing, 2 shown, 3 disappearing.
    int m_appearance = 0;
    bool m_appearanceAnimated = false;

    UIModalPresentationStyle m_modalPresentationStyle = UIModalPresentationFullScreen;
    CGSize m_preferredContentSize;
    std::shared_ptr<UIPresentationController> m_presentationController;
    // The controller that runs the presentation on screen: the one above, or the one a popover
    // adapted into.
    std::shared_ptr<UIPresentationController> m_activePresentation;
    UIViewControllerPtr m_presented;
    std::weak_ptr<UIViewController> m_presenting;
    std::weak_ptr<UIWindow> m_rootOfWindow;
};
