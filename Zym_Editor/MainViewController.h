#pragma once
// The app's main screen: two title labels that slide in, a description and a settings button
// that fade in, then the media button that starts picking a photo or a video. On load it asks
// for tracking authorisation (then collapses the banner slot), plays the intro and empties the
// app's Documents and temporary folders.

#include "foundation/NSFileManager.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIViewController.h"

#include <memory>

class AdBannerView;
class SnapAPI;
class UIButton;
class UILabel;

class MainViewController : public UIViewController {
public:
    // The storyboard's way in: every outlet empty, no share-kit object yet.
    MainViewController() = default;

    // Outlets, connected by the storyboard.
    std::weak_ptr<UILabel> zym;
    std::weak_ptr<UILabel> editor;
    std::weak_ptr<UILabel> desc;
    std::weak_ptr<UIButton> settings;
    std::weak_ptr<UIButton> mediaButton;
    std::weak_ptr<AdBannerView> banner;

    void viewDidLoad() override;
    UIStatusBarStyle preferredStatusBarStyle() const override;

    // The intro: both titles 250 points up, the settings button and the description hidden, the
    // media button disabled in grey; then the titles spring back one after the other, the two
    // fade in, and the media button becomes usable (1.8 s in all).
    void animateIntro();

    // The settings button's action: shows the settings alert.
    void handleSettings(const std::shared_ptr<UIButton>& sender);
    // The media button's action.
    void sendMedia(const std::shared_ptr<UIButton>& sender);

    // Made on first use and kept for the screen's life.
    const std::shared_ptr<SnapAPI>& snapAPI();

private:
    // Collapses the banner slot to zero height at the screen's edge it sits on.
    void collapseBanner();

    std::shared_ptr<SnapAPI> m_snapAPI;
};

// Deletes every entry of the app's Documents folder, in the listing's order. The first failure
// (listing or removal) ends the clean-up, leaves the rest, and prints one line to standard output:
// the error's text. Nothing is printed otherwise.
void clearDocumentsDirectory(const NSFileManagerPtr& fileManager);
// The same for the app's temporary folder, silently.
void clearTmpDirectory(const NSFileManagerPtr& fileManager);
