#pragma once
// The app's main screen: two title labels that slide in, a description and a settings button
// that fade in, then the media button that starts picking a photo or a video. On load it asks
// for tracking authorisation (then collapses the banner slot), plays the intro and empties the
// app's Documents and temporary folders.
//
// The media flow. The media button tests connectivity and opens the photo-library picker. A
// picked photo goes through the photo editor and the edited full-resolution picture is sent; a
// video of at most 60 seconds is sent whole; a longer one is offered as one-minute parts in a
// popover at the media button, and the chosen minute is cut out in the background and sent.
// Sending hands the content to the share kit and observes nothing more. A photo or a whole video
// is sent only while the network is up (else the no-internet alert); a cut part is sent with no
// connectivity test. Main thread only, except the cut's completion, which only hops to the main
// queue.

#include "QPPhotoEditorSDK/QPPhotoEditorViewControllerDelegate.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSURL.h"
#include "uikit/UIImage.h"
#include "uikit/UIImagePickerController.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

class AdBannerView;
class SnapAPI;
class UIButton;
class UILabel;

class MainViewController : public UIViewController,
                           public UIImagePickerControllerDelegate,
                           public QPPhotoEditorViewControllerDelegate {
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
    // Made on first use and kept for the screen's life; every send goes through it.
    const std::shared_ptr<SnapAPI>& snapAPI();

    // --- The media flow ---

    // The media button's action: disables the button; without a network shows the no-internet
    // alert (and enables the button again under it, so the user can retry once it is closed),
    // else opens the picker.
    void sendMedia(const std::shared_ptr<UIButton>& sender);
    // Enables the media button and presents the picker, full screen, for photos and videos;
    // videos are handed over as they are (passthrough).
    void presentImagePicker();

    // The picker's answers: both dismiss it; a pick is routed once it has gone.
    void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                                            const NSDictionary& info) override;
    // Routes a pick: a photo opens the editor full screen on it; a video of at most 60 seconds
    // (or of no readable length) is sent whole; a longer one gets the part chooser. A pick of any
    // other type, or without its image or URL, is ignored.
    void handlePickedMedia(const NSDictionary& info);
    // The part chooser for a video longer than 60 seconds: ceil(duration / 60) rows in a 300 x 200
    // popover at the media button, arrow up or down. Nothing is offered for a count beyond int64
    // or without a connected media button.
    void presentPartChooser(const NSURLPtr& url, double duration);

    // Cuts part `part` out of the video and sends it once the export is done. Holds the screen
    // only weakly: a screen that is gone by the choice or by the end of the cut stops the flow.
    static void cutAndShare(int64_t part, const std::weak_ptr<MainViewController>& screen, const NSURLPtr& url,
                            double duration);
    // Sends a cut part, with no connectivity test.
    static void shareCutVideo(const NSURLPtr& url, const std::weak_ptr<MainViewController>& screen);
    // Sends a whole video, or shows the no-internet alert.
    void shareVideo(const NSURLPtr& url);
    // Sends a photo, or shows the no-internet alert; no image sends nothing.
    void sharePhoto(const UIImagePtr& image);

    // The editor's answers: both dismiss it; a finished picture is sent once it has gone.
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>& editor,
                                        const UIImagePtr& image) override;
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>& editor) override;

    // The number of one-minute parts of a video of `duration` seconds: ceil(duration / 60), or
    // nothing when that is not finite or beyond int64.
    static std::optional<int64_t> numberOfParts(double duration);
    struct PartRange {
        double start = 0;
        double end = 0;
    };
    // Part `part` (from 0) of a video of `duration` seconds: 60 k to min(60 (k + 1), duration);
    // nothing when a product overflows int64.
    static std::optional<PartRange> partRange(int64_t part, double duration);

private:
    // This screen as a shared pointer; null while it is not owned by one.
    std::shared_ptr<MainViewController> strongSelf();

    // Collapses the banner slot to zero height at the screen's edge it sits on.
    void collapseBanner();

    std::shared_ptr<SnapAPI> m_snapAPI;
};

// Deletes every entry of the app's Documents folder, in the listing's order, never following a
// link or crossing a mount point out of it. An entry that cannot be removed stays and the others
// go all the same; each failure (of the listing, or of one entry) prints one line to standard
// output: the error's text. Nothing is printed otherwise.
void clearDocumentsDirectory(const NSFileManagerPtr& fileManager);
// The same for the app's temporary folder, with nothing on standard output: each failure is a
// line in the system log.
void clearTmpDirectory(const NSFileManagerPtr& fileManager);
