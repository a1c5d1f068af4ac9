#pragma once
// The editor screen: a top bar (cancel, title, apply), the picture, and a bottom bar that shows
// one button per tool (the main bar) or the open tool's controls. With no tool open, cancel and
// apply end the editing and report to the host through the delegate.
//
// A host makes one editor per image with initWithImage, sets the delegate (and optionally the
// theme, a custom view and custom stickers) before presenting it, presents it full screen and
// dismisses it when the delegate hears back. Main thread only.

#include "QPPhotoEditorSDK/QPDrawViewControllerDelegate.h"
#include "QPPhotoEditorSDK/QPPhotoEditorExport.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewControllerDelegate.h"
#include "QPPhotoEditorSDK/StickerViewDelegate.h"
#include "coregraphics/CGGeometry.h"
#include "coreimage/CIImage.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDictionary.h"
#include "kits/CropViewController.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIImage.h"
#include "uikit/UIViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIButton;
class UIImageView;
class UILabel;
class UIScrollView;
class UISlider;
class UIStackView;
class UIView;

// The class's type information is exported with it, so a host can tell an editor among its
// presented controllers (dynamic_cast) and build with the undefined-behaviour sanitizer.
class QP_EXPORT QPPhotoEditorViewController : public UIViewController,
                                               public UIGestureRecognizerDelegate,
                                               public StickerViewDelegate,
                                               public CropViewControllerDelegate,
                                               public QPDrawViewControllerDelegate {
public:
    // --- For the host ---

    // The editor for `image` (none shows an error alert when the editor appears) with the tools of
    // `toolsToHide` (tool identifiers; none or empty shows every tool) left out of the bar. Built
    // from the library's storyboard; null when the storyboard yields no editor.
    QP_EXPORT static std::shared_ptr<QPPhotoEditorViewController> initWithImage(
        const UIImagePtr& image, const std::optional<std::vector<int32_t>>& toolsToHide);

    // Weak: the editor never keeps its host alive.
    QP_EXPORT std::shared_ptr<QPPhotoEditorViewControllerDelegate> delegate() const;
    QP_EXPORT void setDelegate(const std::shared_ptr<QPPhotoEditorViewControllerDelegate>& delegate);

    // A host view shown full width, 96 points above the bottom of the safe area; the picture is
    // kept clear of it. Held weakly: the host keeps it until the editor's view has loaded.
    QP_EXPORT void setCustomView(const std::shared_ptr<UIView>& view);

    // Image names looked up in `bundle`, offered by the sticker tool in place of the defaults
    // while both are set (the list is copied).
    QP_EXPORT void setCustomStickers(const std::vector<std::string>& stickers, const NSBundlePtr& bundle);

    // The theme dictionary (keys: the QP_* theme keys). Read once, when the view loads.
    QP_EXPORT NSDictionaryPtr qpDataBundle() const;
    QP_EXPORT void setQpDataBundle(const NSDictionaryPtr& qpDataBundle);

    // --- The screen, for the storyboard and the library's tools ---

    // The storyboard's way in; hosts use initWithImage.
    QPPhotoEditorViewController();
    ~QPPhotoEditorViewController() override;

    // Outlets (scene "QPPhotoEditor").
    std::weak_ptr<UIStackView> qpTopStackView;   // holds cancel (tag 10) and apply (tag 20)
    std::weak_ptr<UILabel> qpTopTitleView;
    std::weak_ptr<UIImageView> qpPhotoEditorImageView; // its superview is the picture area
    std::weak_ptr<UIScrollView> qpBottomScrollView;
    std::weak_ptr<UIView> qpBottomContentView;   // tool i: button tag 2*i, caption tag 2*i+1

    // State. Images are pixel-sized; tools read and write these directly.
    UIImagePtr original;
    UIImagePtr hdBitmap;            // full resolution: the upright input with every applied tool
    UIImagePtr preview;             // screen-sized base image of the open tool
    UIImagePtr orientationHdBitmap;
    int32_t toolType = 0;
    int32_t filterIdValue = 0;
    int32_t frameIdValue = 0;
    float sliderValue = 0;
    CIImagePtr ciInputImage;
    int64_t croppingStyle = 0;
    bool shouldRestoreMainBottomScrollView = false; // a tool occupies the bottom bar
    bool shouldSnapshotView = false;
    std::vector<std::shared_ptr<UIView>> qpMainBottomSubViews; // the main bar, saved once
    int32_t qpMainBottomScrollViewContentSize = 0;
    CGPoint bottomContentOffset{0, 0};
    int32_t distanceUnit = 0;
    NSBundlePtr resourceBundle;
    std::optional<std::vector<int32_t>> toolsToHide;
    std::optional<std::vector<std::string>> customStickerFiles;
    NSBundlePtr customStickerBundle;
    std::vector<std::string> defaultStickerFiles;
    std::weak_ptr<UIView> adView;

    // Lifecycle and platform answers.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void didReceiveMemoryWarning() override;
    bool prefersStatusBarHidden() const override;
    UIStatusBarStyle preferredStatusBarStyle() const override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const UIGestureRecognizerPtr& gestureRecognizer, const UIGestureRecognizerPtr& otherGestureRecognizer) override;

    // Top-bar actions.
    void qpPhotoEditorCancel(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorApply(const std::shared_ptr<UIButton>& sender);

    // Tool actions: each sets toolType (drawing leaves it) and opens its tool.
    void qpPhotoEditorFilter(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorFrame(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorRoundCorner(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorExposure(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorContrast(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorVignette(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorCrop(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorCircleCrop(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorOrientation(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorSaturation(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorSharpness(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorWarmth(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorPixelate(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorDraw(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorSticker(const std::shared_ptr<UIButton>& sender);
    void qpPhotoEditorStickerText(const std::shared_ptr<UIButton>& sender);

    // The drawing screen's report: its result becomes hdBitmap and the preview is made again from
    // it; either way the drawing screen is dismissed.
    void qpDrawViewControllerFinishedWithImage(const std::shared_ptr<QPDrawViewController>& controller,
                                               const UIImagePtr& image) override;
    void qpDrawViewControllerCanceled(const std::shared_ptr<QPDrawViewController>& controller) override;

    // For the tools.
    void prepareUserInterfaceForTool(int32_t tool);
    void restoreBottomScrollView();
    void setImageViewWithImage(const UIImagePtr& image);
    void loadOriginalImage();
    // Re-applies the open tool's effect to hdBitmap at full resolution (run by apply in a tool).
    void applyHdOperation();

    // Crop: the crop screen's result becomes hdBitmap, the preview is made again from it and the
    // crop screen is dismissed. The editor listens for both results and not for a cancel, so the
    // crop screen dismisses itself then.
    void handleCropResult(const UIImagePtr& image, const std::shared_ptr<CropViewController>& cropViewController);
    void cropViewControllerDidCropToImage(const std::shared_ptr<CropViewController>& cropViewController,
                                          const UIImagePtr& image, CGRect cropRect, NSInteger angle) override;
    void cropViewControllerDidCropToCircularImage(const std::shared_ptr<CropViewController>& cropViewController,
                                                  const UIImagePtr& image, CGRect cropRect, NSInteger angle) override;

    // Filters: the tapped thumbnail's tag (1 to 40) becomes filterIdValue and the tool's base
    // picture is shown through that filter.
    void filterImage(const std::shared_ptr<UIButton>& sender);

    // Adjustments: the slider's value, mapped for its type (its tag), becomes sliderValue, and the
    // tool's start picture is shown with that adjustment.
    void sliderAction(const std::shared_ptr<UISlider>& sender);

    // Frames: the tapped icon's tag (1 to 19) becomes frameIdValue and that frame is laid over
    // the tool's base picture.
    void frameImage(const std::shared_ptr<UIButton>& sender);

    // Orientation: the tapped button's tag (0 turn left, 1 turn right, 2 mirror left to right,
    // 3 mirror top to bottom) turns or mirrors the shown picture and orientationHdBitmap alike.
    void rotateFlipImage(const std::shared_ptr<UIButton>& sender);

    // Loading steps.
    void hideSpecifiedTools();
    void updateBottomViewDimensions(int32_t distance);
    void initializeSDKSetting();
    void setImageViewUserInteraction();
    void tapDetected();

    // The sticker and text tools: a sticker button adds its picture, the text tool's first
    // button asks for a text, the others recolour the current text sticker.
    void addImageSticker(const std::shared_ptr<UIButton>& sender);
    void displayTextInputDialog();
    void addTextSticker(const std::string& text);
    void changeTextStickerColor(const std::shared_ptr<UIButton>& sender);
    // Bakes the sticker views on the picture into preview (at the screen's scale) and hdBitmap
    // (that rendering stretched to its size); run by apply in a sticker or text tool.
    void snapshotImageView();
    // The editor is every sticker's delegate but takes none of its callbacks, and the crop
    // screen's delegate for its results only.
    bool respondsToSelector(std::string_view selector) const override;

private:
    // Openers of the tools. The bar tools start with prepareUserInterfaceForTool(toolType); crop
    // and drawing present screens of their own.
    void launchFilters();
    void launchFrames();
    void launchSliderTool(int32_t sliderType);
    void launchOrientation();
    void launchImageSticker();
    void launchTextStickers();
    void presentCropViewController();
    void presentDrawViewController();
    // Keeps the bars clear of the status bar and the home indicator.
    void layoutInSafeArea();

    std::weak_ptr<QPPhotoEditorViewControllerDelegate> m_delegate;
    NSDictionaryPtr m_qpDataBundle;
};
