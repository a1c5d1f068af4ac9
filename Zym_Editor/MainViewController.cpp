/*
 * Runs the main screen from load to send. viewDidLoad asks for tracking authorisation, plays the
 * intro and empties the Documents and temporary folders. The media button then leads through
 * sendMedia and the picker to handlePickedMedia: a photo goes to the editor and then to
 * sharePhoto; a video goes to shareVideo, or to the part chooser, then cutAndShare, VideoCrop and
 * shareCutVideo. Every closure that outlives a call holds the screen weakly and stops when it is
 * gone. Every send goes through the one share-kit object that snapAPI makes on first use.
 */
#include "MainViewController.h"

#include "Alert.h"
#include "AlwaysPresentAsPopover.h"
#include "ArrayChoiceTableViewController.h"
#include "Reachability.h"
#include "VideoCrop.h"

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"
#include "foundation/CoreServices.h"
#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/PrintableText.h"
#include "kits/ATTrackingManager.h"
#include "kits/AdBannerView.h"
#include "kits/SnapAPI.h"
#include "kits/SnapPhoto.h"
#include "kits/SnapPhotoContent.h"
#include "kits/SnapVideo.h"
#include "kits/SnapVideoContent.h"
#include "uikit/CALayer.h"
#include "uikit/UIButton.h"
#include "uikit/UIColor.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIView.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Negative y moves a view up, so the titles start 250 points above their storyboard places until
// the identity transform brings them back.
constexpr CGFloat kTitleOffset = -250;
constexpr UIViewAnimationOptions kEaseOut = UIViewAnimationOptionCurveEaseOut;

// A video longer than this is offered in parts of this length.
constexpr double kVideoLimitSeconds = 60.0;
// An integer copy of the 60 seconds, so partRange can multiply with overflow checks; it must stay
// equal to kVideoLimitSeconds for the part count to match the limit.
constexpr int64_t kPartSeconds = 60;
// The popover's preferred size in points.
const CGSize kChooserSize = CGSizeMake(300, 200);

// The error's text as one line on standard output, whatever it holds: it names files, and a file
// name may carry line breaks or a terminal's escape codes.
void printErrorLine(const NSErrorPtr& error)
{
    // A null error still prints a line, the fixed fallback text, so every failure gives exactly
    // one line.
    std::string line = printableLine(error ? error->localizedDescription() : std::string("The folder could not be cleared."));
    line += '\n';
    // One write of the whole buffer, newline included, so this line cannot interleave with output
    // from another thread.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void MainViewController::viewDidLoad()
{
    // The base class loads first, before any outlet is touched.
    UIViewController::viewDidLoad();

    // The answer comes on a background queue; the banner is a view, so it collapses on the main one.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    // The status is ignored: the banner slot collapses whatever the user answers.
    ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([weakSelf](ATTrackingManagerAuthorizationStatus) {
        dispatch_async(dispatch_get_main_queue(), [weakSelf] {
            // The static cast holds because weakSelf came from this MainViewController's own
            // weak_from_this.
            if (auto self = std::static_pointer_cast<MainViewController>(weakSelf.lock()))
                self->collapseBanner();
        });
    });

    // The intro sets the media button disabled first, so the button cannot be used before the
    // animation chain ends.
    animateIntro();
    // This runs on every load, so cuts that VideoCrop left in Documents/output by an earlier run
    // are gone before a new one is made.
    clearDocumentsDirectory(NSFileManager::defaultManager());
    clearTmpDirectory(NSFileManager::defaultManager());
}

UIStatusBarStyle MainViewController::preferredStatusBarStyle() const
{
    return UIStatusBarStyleDarkContent;
}

void MainViewController::collapseBanner()
{
    // The outlet is weak; with no banner connected there is nothing to collapse.
    auto slot = banner.lock();
    if (!slot)
        return;
    // A slot on the lower edge keeps its bottom there; one elsewhere keeps its top.
    CGRect frame = slot->frame();
    // With a superview 844 high, a slot at y 794 and 50 high has its middle at 819, which is below
    // 422; its origin moves to 844, so its bottom edge stays put. A slot at y 0 keeps origin 0.
    if (auto superview = slot->superview(); superview && CGRectGetMidY(frame) > CGRectGetMidY(superview->bounds()))
        frame.origin.y += frame.size.height;
    frame.size.height = 0;
    slot->setFrame(frame);
}

void MainViewController::animateIntro()
{
    // Both titles get the same 250-point lift, so they spring back over the same distance.
    const auto up = CGAffineTransformMakeTranslation(0, kTitleOffset);
    if (auto label = zym.lock())
        label->setTransform(up);
    if (auto label = editor.lock())
        label->setTransform(up);
    if (auto button = settings.lock())
        button->setAlpha(0);
    if (auto label = desc.lock())
        label->setAlpha(0);
    // The grey title and border signal the disabled state until the chain's last step turns them
    // black.
    if (auto button = mediaButton.lock()) {
        button->layer()->setCornerRadius(10);
        button->setEnabled(false);
        button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
        button->layer()->setBorderWidth(1);
        button->layer()->setBorderColor(UIColor::lightGrayColor());
    }

    // Each step starts from the one before it, whether or not that one ran to its end. The
    // closures hold the screen weakly: a screen that is gone stops the chain.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    // Each step calls this afresh, so a screen released mid-intro makes every later step a no-op.
    auto self = [weakSelf] { return std::static_pointer_cast<MainViewController>(weakSelf.lock()); };

    // The three durations add up to the 1.8 seconds of the intro: 0.9 for the first title, 0.6 for
    // the second, 0.3 for the fade.
    UIView::animateWithDuration(0.9, 0, 1.0, 1.0, kEaseOut,
        [self] {
            if (auto screen = self(); screen)
                if (auto label = screen->zym.lock())
                    label->setTransform(CGAffineTransformIdentity);
        },
        [self](bool) {
            UIView::animateWithDuration(0.6, 0, 1.0, 1.0, kEaseOut,
                [self] {
                    if (auto screen = self(); screen)
                        if (auto label = screen->editor.lock())
                            label->setTransform(CGAffineTransformIdentity);
                },
                [self](bool) {
                    UIView::animateWithDuration(0.3,
                        [self] {
                            auto screen = self();
                            if (!screen)
                                return;
                            if (auto button = screen->settings.lock())
                                button->setAlpha(1);
                            if (auto label = screen->desc.lock())
                                label->setAlpha(1);
                        },
                        [self](bool) {
                            auto screen = self();
                            if (!screen)
                                return;
                            // Only this last step enables the media button, so sendMedia cannot be
                            // triggered from it during the intro.
                            if (auto button = screen->mediaButton.lock()) {
                                button->setEnabled(true);
                                button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
                                button->layer()->setBorderColor(UIColor::blackColor());
                            }
                        });
                });
        });
}

void MainViewController::handleSettings(const std::shared_ptr<UIButton>&)
{
    Alert::showSettings();
}

// Returns a reference to the member, so it stays valid only while the screen does.
const std::shared_ptr<SnapAPI>& MainViewController::snapAPI()
{
    if (!m_snapAPI)
        m_snapAPI = std::make_shared<SnapAPI>();
    return m_snapAPI;
}

std::shared_ptr<MainViewController> MainViewController::strongSelf()
{
    // The result is null when no shared_ptr owns the screen; the callers then present nothing.
    return std::static_pointer_cast<MainViewController>(weak_from_this().lock());
}

void MainViewController::sendMedia(const std::shared_ptr<UIButton>&)
{
    // The button is locked once and may be null; the flow goes on without it.
    auto button = mediaButton.lock();
    if (button)
        button->setEnabled(false);
    if (!Reachability::isConnectedToNetwork()) {
        Alert::showNoInternet();
        // The alert takes every touch while it shows, so the button cannot be pressed twice; once
        // the alert is closed, the user can try again.
        if (button)
            button->setEnabled(true);
        return;
    }
    // The button is enabled again inside presentImagePicker, not here.
    presentImagePicker();
}

void MainViewController::presentImagePicker()
{
    // The button is enabled before anything else, so it comes back even when the screen has no
    // owner and no picker is shown.
    if (auto button = mediaButton.lock())
        button->setEnabled(true);
    auto self = strongSelf();
    if (!self)
        return;
    auto picker = std::make_shared<UIImagePickerController>();
    // The picker needs the screen as a shared pointer to call back imagePickerControllerDidCancel
    // or the finishing method.
    picker->setDelegate(self);
    picker->setMediaTypes({kUTTypeImage, kUTTypeMovie});
    // Picked videos are handed over as they are, without encoding them again.
    picker->setVideoExportPreset(AVAssetExportPresetPassthrough);
    picker->setModalPresentationStyle(UIModalPresentationFullScreen);
    presentViewController(picker, true);
}

void MainViewController::imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>&)
{
    dismissViewControllerAnimated(true);
}

void MainViewController::imagePickerControllerDidFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>&,
                                                                            const NSDictionary& info)
{
    // If no shared_ptr owns the screen, weakSelf is empty and the pick is dropped after the
    // dismissal.
    std::weak_ptr<MainViewController> weakSelf = strongSelf();
    // info is captured by value so it outlives this call, and the routing waits until the picker
    // has gone, so the editor or popover is presented only after the picker has been dismissed.
    dismissViewControllerAnimated(true, [weakSelf, info] {
        if (auto self = weakSelf.lock())
            self->handlePickedMedia(info);
    });
}

void MainViewController::handlePickedMedia(const NSDictionary& info)
{
    // A pick without a media type is ignored.
    const std::string* mediaType = NSDictionaryValue<std::string>(info, UIImagePickerControllerMediaType);
    if (!mediaType)
        return;

    // Only an exact image type reaches the editor; anything else falls through to the movie test
    // or is ignored.
    if (CFStringCompare(*mediaType, kUTTypeImage, kCFCompareLocalized) == kCFCompareEqualTo) {
        const UIImagePtr* image = NSDictionaryValue<UIImagePtr>(info, UIImagePickerControllerOriginalImage);
        if (!image || !*image)
            return;
        auto editor = QPPhotoEditorViewController::initWithImage(*image, std::nullopt);
        auto self = strongSelf();
        // A null editor or a screen with no owner presents nothing; the picked image is then
        // dropped.
        if (!editor || !self)
            return;
        // The screen becomes the editor's delegate, so its answer comes back through
        // qpPhotoEditorFinishedWithImage or qpPhotoEditorCanceled.
        editor->setDelegate(self);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        presentViewController(editor, true);
        return;
    }

    if (CFStringCompare(*mediaType, kUTTypeMovie, kCFCompareLocalized) == kCFCompareEqualTo) {
        const NSURLPtr* url = NSDictionaryValue<NSURLPtr>(info, UIImagePickerControllerMediaURL);
        if (!url || !*url)
            return;
        auto asset = AVURLAsset::assetWithURL(*url);
        // A null asset gives NaN, which fails the comparison below and so sends the video whole.
        const double duration = asset ? CMTimeGetSeconds(asset->duration()) : std::numeric_limits<double>::quiet_NaN();
        // Strictly longer: a video of exactly 60 seconds, or of no readable length (NaN), goes whole.
        if (duration > kVideoLimitSeconds)
            presentPartChooser(*url, duration);
        else
            shareVideo(*url);
    }
}

void MainViewController::presentPartChooser(const NSURLPtr& url, double duration)
{
    // A 150.5-second video gives ceil(150.5 / 60) = ceil(2.508) = 3 parts: 0 to 60, 60 to 120 and
    // 120 to 150.5.
    const auto parts = numberOfParts(duration);
    if (!parts)
        return;
    auto chooser = ArrayChoiceTableViewController::initWithNumberOfParts(*parts);
    if (!chooser)
        return;
    chooser->setPreferredContentSize(kChooserSize);
    std::weak_ptr<MainViewController> weakSelf = strongSelf();
    // The selection closure keeps the URL and the duration by value and the screen only weakly,
    // and hands the chosen index to the static cutAndShare.
    chooser->setDidSelectPart([weakSelf, url, duration](int64_t part) { cutAndShare(part, weakSelf, url, duration); });

    chooser->setModalPresentationStyle(UIModalPresentationPopover);
    // The popover controller exists only once the style is popover, so the style must be set
    // before this cast.
    auto popover = std::dynamic_pointer_cast<UIPopoverPresentationController>(chooser->presentationController());
    if (!popover)
        return;
    popover->setDelegate(AlwaysPresentAsPopover::shared());
    auto button = mediaButton.lock();
    // With no media button there is nothing to anchor the popover, so nothing is offered.
    if (!button)
        return;
    popover->setSourceView(button);
    popover->setSourceRect(button->bounds());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);
    presentViewController(chooser, true);
}

std::optional<int64_t> MainViewController::numberOfParts(double duration)
{
    // 120 seconds gives 2, 120.001 gives 3, and NaN or infinity gives a value that is not finite,
    // which the test below rejects.
    const double parts = std::ceil(duration / static_cast<double>(kPartSeconds));
    // -2^63 and 2^63 are exact doubles; the range is [-2^63, 2^63).
    constexpr double kLimit = 9223372036854775808.0;
    // A double outside [-2^63, 2^63) cannot be converted to int64_t without undefined behaviour,
    // so the range is checked before the cast.
    if (!std::isfinite(parts) || parts < -kLimit || parts >= kLimit)
        return std::nullopt;
    return static_cast<int64_t>(parts);
}

std::optional<MainViewController::PartRange> MainViewController::partRange(int64_t part, double duration)
{
    // Part 2 gives start 2 × 60 = 120, next 3 and candidate 180; with a duration of 150.5, end is
    // 150.5.
    int64_t start = 0, next = 0, candidate = 0;
    if (__builtin_mul_overflow(part, kPartSeconds, &start) || __builtin_add_overflow(part, int64_t(1), &next)
        || __builtin_mul_overflow(next, kPartSeconds, &candidate))
        return std::nullopt;
    // Only the last part is cut short to the video's real end; every earlier part spans a full 60
    // seconds.
    const double end = static_cast<double>(candidate) > duration ? duration : static_cast<double>(candidate);
    return PartRange{static_cast<double>(start), end};
}

void MainViewController::cutAndShare(int64_t part, const std::weak_ptr<MainViewController>& screen, const NSURLPtr& url,
                                     double duration)
{
    // A screen already gone when the part is chosen starts no export.
    if (screen.expired())
        return;
    // An index whose seconds overflow int64 yields no range, and nothing is cut.
    const auto range = partRange(part, duration);
    if (!range)
        return;
    // The completion comes on the export's queue: it touches nothing but the hop to the main one.
    VideoCrop::cropVideo(url, range->start, range->end, [screen](const NSURLPtr& output) {
        // Both the URL and the weak screen are copied into the main-queue block, and shareCutVideo
        // checks the screen again there.
        dispatch_async(dispatch_get_main_queue(), [screen, output] { shareCutVideo(output, screen); });
    });
}

void MainViewController::shareCutVideo(const NSURLPtr& url, const std::weak_ptr<MainViewController>& screen)
{
    // The content is built before the screen is locked; if the screen is gone, it is dropped
    // unsent.
    auto content = std::make_shared<SnapVideoContent>(std::make_shared<SnapVideo>(url));
    if (auto self = screen.lock())
        self->snapAPI()->startSending(content);
}

void MainViewController::shareVideo(const NSURLPtr& url)
{
    auto content = std::make_shared<SnapVideoContent>(std::make_shared<SnapVideo>(url));
    // Connectivity is tested at send time, not only when the button was pressed.
    if (Reachability::isConnectedToNetwork())
        snapAPI()->startSending(content);
    else
        Alert::showNoInternet();
}

void MainViewController::sharePhoto(const UIImagePtr& image)
{
    // A null image sends nothing and shows no alert.
    if (!image)
        return;
    auto content = std::make_shared<SnapPhotoContent>(std::make_shared<SnapPhoto>(image));
    if (Reachability::isConnectedToNetwork())
        snapAPI()->startSending(content);
    else
        Alert::showNoInternet();
}

void MainViewController::qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&,
                                                        const UIImagePtr& image)
{
    // Same pattern as the picker: the send waits for the editor to be dismissed, and an unowned
    // screen drops the image.
    std::weak_ptr<MainViewController> weakSelf = strongSelf();
    dismissViewControllerAnimated(true, [weakSelf, image] {
        if (auto self = weakSelf.lock())
            self->sharePhoto(image);
    });
}

void MainViewController::qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&)
{
    dismissViewControllerAnimated(true);
}

void clearDocumentsDirectory(const NSFileManagerPtr& fileManager)
{
    if (!fileManager)
        return;
    // Only the first Documents path is cleared; with none, nothing happens.
    const auto paths = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    if (paths.empty())
        return;
    const std::string& documents = paths.front();

    NSErrorPtr error;
    const auto names = fileManager->contentsOfDirectoryAtPath(documents, &error);
    // A failed listing prints its one line and deletes nothing.
    if (error) {
        printErrorLine(error);
        return;
    }
    // A directory URL, so each appended name lands inside the folder.
    const auto folder = NSURL::fileURLWithPath(documents, true);
    if (!folder)
        return;
    // One entry that cannot go (in use, read-only, a mount point) leaves the others to go all the
    // same; each failure is one line.
    for (const auto& name : names) {
        auto item = folder->URLByAppendingPathComponent(name);
        if (!item)
            continue;
        // Reset before each removal, so an earlier entry's error is never printed again; a failure
        // that sets no error prints the fallback text.
        error.reset();
        if (!fileManager->removeItemAtURL(item->absoluteURL(), &error))
            printErrorLine(error);
    }
}

void clearTmpDirectory(const NSFileManagerPtr& fileManager)
{
    if (!fileManager)
        return;
    const auto folder = fileManager->temporaryDirectory();
    if (!folder)
        return;
    // Nothing on standard output, but not silent either: each failure is a line in the log.
    NSErrorPtr error;
    // The temporary folder is listed by its path; a listing failure is logged once and nothing is
    // removed.
    const auto names = fileManager->contentsOfDirectoryAtPath(folder->path(), &error);
    if (error) {
        NSLogString(error->localizedDescription());
        return;
    }
    for (const auto& name : names) {
        auto item = folder->URLByAppendingPathComponent(name);
        if (!item)
            continue;
        error.reset();
        // Removal goes by path here, not by URL as in the Documents folder.
        if (!fileManager->removeItemAtPath(item->path(), &error))
            NSLogString(error ? error->localizedDescription() : "The temporary folder could not be cleared.");
    }
}
