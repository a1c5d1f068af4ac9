#pragma once
// A full-screen picker over the photo library: a grid of thumbnails, newest first, videos with
// their duration. Picking an item dismisses nothing by itself: the delegate hears of the pick (or
// of a cancel) and dismisses the picker; only when no delegate takes the message does the picker
// dismiss itself.
//
// The library is a folder: the program's --photo-library option or ZYM_PHOTO_LIBRARY, else the
// user's pictures folder (XDG), else, when that holds no media, the demo library that the build
// makes (the order in full, and what counts as a photo or a video: PhotoLibrary.h). Main thread
// only.
//
// The folder is read in the background when the view loads; the picker waits a quarter of a
// second for it, so a library of ordinary size is on screen at once, and shows "Loading…" while a
// larger one takes longer. Thumbnails are made in the background and kept
// (PhotoLibraryThumbnailCache); only the cells in view exist.
//
// A tap on a photo decodes it at full size (with its orientation flag) and hands it over; on a
// video, hands over its file URL: the library's file itself with AVAssetExportPresetPassthrough,
// else a copy exported with the preset (AVAssetExportPresetHighestQuality when none is set) into
// the app's temporary folder while "Preparing Video…" shows. The tapped file is opened and read
// off the main thread while "Opening Photo…" (or "Opening Video…") shows; the grid still scrolls,
// and Cancel drops the pick. What is opened is never outside the library: a link in it that has
// been pointed elsewhere since the folder was read is refused (PhotoLibrary::openItem), and a
// video's URL names the file that was checked, links resolved. A file that turns out unreadable
// (no thumbnail, or its decoding fails when tapped) shows "Can't Open" and cannot be picked; a tap
// on it sends nothing. Taps while a pick is opened or the picker is being dismissed are ignored,
// so one pick is reported once.

#include "foundation/NSDictionary.h"
#include "foundation/NSObjectProtocol.h"
#include "photos/PhotoLibrary.h"
#include "uikit/UIViewController.h"

#include <memory>
#include <string>
#include <vector>

class UIImagePickerController;

// Keys of the information dictionary handed to the delegate.
extern const char* const UIImagePickerControllerMediaType;     // std::string: kUTTypeImage or kUTTypeMovie
extern const char* const UIImagePickerControllerOriginalImage; // UIImagePtr, decoded with its orientation
extern const char* const UIImagePickerControllerMediaURL;      // NSURLPtr: a file URL of the video

// Every method is optional: one the delegate does not answer (respondsToSelector) is not sent, and
// the picker then dismisses itself, as it does for a delegate that does not override the method
// (these defaults do just that) or for no delegate at all.
class UIImagePickerControllerDelegate : public NSObjectProtocol {
public:
    // "imagePickerController:didFinishPickingMediaWithInfo:"
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                                                    const NSDictionary& info);
    // "imagePickerControllerDidCancel:"
    virtual void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker);
};

enum UIImagePickerControllerSourceType : long {
    UIImagePickerControllerSourceTypePhotoLibrary = 0,
};

class UIImagePickerController : public UIViewController {
public:
    UIImagePickerController();
    ~UIImagePickerController() override;

    // Weak, as delegates are.
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIImagePickerControllerDelegate>& delegate) { m_delegate = delegate; }

    UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(UIImagePickerControllerSourceType sourceType) { m_sourceType = sourceType; }

    // Type identifiers of the media offered (kUTTypeImage, kUTTypeMovie); images only by default.
    // Other identifiers are left out; a list that names neither offers images (logged).
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(const std::vector<std::string>& mediaTypes);

    // How a picked video is handed over: AVAssetExportPresetPassthrough hands the file over
    // unchanged.
    const std::string& videoExportPreset() const { return m_videoExportPreset; }
    void setVideoExportPreset(const std::string& preset) { m_videoExportPreset = preset; }

    // The library shown, once its folder has been read (loading the view starts that); null
    // before. The grid shows its items of the media types asked for.
    PhotoLibraryPtr photoLibrary() const;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Esc is the Cancel button.
    bool accessibilityPerformEscape() override;

private:
    class Screen; // the views and the picking, behind the controller
    friend class Screen;
    std::shared_ptr<Screen> m_screen;
    std::weak_ptr<UIImagePickerControllerDelegate> m_delegate;
    UIImagePickerControllerSourceType m_sourceType = UIImagePickerControllerSourceTypePhotoLibrary;
    std::vector<std::string> m_mediaTypes;
    std::string m_videoExportPreset;
};
