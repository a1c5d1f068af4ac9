/*
 * Runs a portrait photo-editing screen built from the library's storyboard. The host creates it
 * with initWithImage, and viewDidLoad then fixes the picture's orientation, keeps a
 * full-resolution copy (hdBitmap) and a downscaled preview, hides the tools the host listed and
 * applies the theme. A tool button sets toolType and opens its tool. prepareUserInterfaceForTool
 * empties the bottom bar and takes the on-screen image as the new preview, and
 * shouldRestoreMainBottomScrollView records that a tool is open. Cancel and apply close the open
 * tool and bring back the main bar saved by updateBottomViewDimensions; with no tool open they
 * report to the delegate instead. setImageViewWithImage fits the picture into its area on every
 * layout pass.
 */
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"
#include "QPPhotoEditorSDKClasses.h"
#include "QPPhotoEditorThemeManager.h"
#include "QPPhotoEditorUIUtils.h"

#include "foundation/NSLog.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIStoryboard.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// The storyboard file and scene initWithImage builds the editor from; if the scene does not hold
// this class, initWithImage logs and returns null.
const char* const kStoryboardName = "QPPhotoEditorSDK";
const char* const kEditorSceneIdentifier = "QPPhotoEditor";
const char* const kMissingImageMessage = "Error: No input image was provided.";
// The loop in initWithImage counts from 1 up to and including this value, giving names
// qp_sticker_1 through qp_sticker_31.
const int kDefaultStickerCount = 31;

// The integer part of a layout value, toward zero. Not-a-number gives 0 and values beyond the
// 32-bit range stop at its ends, so a degenerate size (a picture without pixels, an area smaller
// than its margins) lays out as nothing instead of converting out of range.
int32_t integerPart(double value)
{
    if (std::isnan(value))
        return 0;
    // Both comparisons are made in double before any cast, because converting an out-of-range
    // double to int32_t is undefined; for example 3e9 gives 2147483647 and -3e9 gives -2147483648.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// 32-bit multiplication that wraps instead of overflowing.
int32_t wrappingProduct(int32_t a, int32_t b)
{
    // Unsigned multiplication wraps modulo 2^32 by the language's rules, so the product never
    // overflows; for example 65536 times 65536 comes back as 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

void removeAllSubviews(const UIViewPtr& view)
{
    // Detaches every child of the view; it is used to empty the bottom bar and to clear views laid
    // over the picture.
    for (const UIViewPtr& subview : view->subviews())
        subview->removeFromSuperview();
}

} // namespace

// --- For the host ---

std::shared_ptr<QPPhotoEditorViewController> QPPhotoEditorViewController::initWithImage(
    const UIImagePtr& image, const std::optional<std::vector<int32_t>>& toolsToHide)
{
    QPPhotoEditorSDKRegisterClasses();
    // Each failed step returns null: no resource bundle, no storyboard, or a scene of the wrong
    // class.
    NSBundlePtr resourceBundle = QPPhotoEditorSDKResourceBundle();
    if (!resourceBundle)
        return nullptr;
    UIStoryboardPtr storyboard = UIStoryboard::storyboardWithName(kStoryboardName, resourceBundle);
    if (!storyboard)
        return nullptr;
    auto editor = std::dynamic_pointer_cast<QPPhotoEditorViewController>(
        storyboard->instantiateViewControllerWithIdentifier(kEditorSceneIdentifier));
    if (!editor) {
        NSLog("QPPhotoEditorSDK: the storyboard gave no editor screen");
        return nullptr;
    }
    // The image is only stored here; viewDidLoad makes the upright HD and preview copies, and it
    // does nothing when the image is null.
    editor->original = image;
    editor->toolsToHide = toolsToHide;
    editor->resourceBundle = resourceBundle;
    // Starts with no theme data; initializeSDKSetting reads qpDataBundle during viewDidLoad, so a
    // host value must be set before the view loads.
    editor->setQpDataBundle(nullptr);
    // The default list is rebuilt on every call, so calling twice does not duplicate names.
    editor->defaultStickerFiles.clear();
    for (int n = 1; n <= kDefaultStickerCount; ++n)
        editor->defaultStickerFiles.push_back("qp_sticker_" + std::to_string(n));
    return editor;
}

std::shared_ptr<QPPhotoEditorViewControllerDelegate> QPPhotoEditorViewController::delegate() const
{
    // The delegate is held weakly; this returns null once the host has let it go, and the callers
    // then skip the callback.
    return m_delegate.lock();
}

void QPPhotoEditorViewController::setDelegate(const std::shared_ptr<QPPhotoEditorViewControllerDelegate>& delegate)
{
    m_delegate = delegate;
}

// adView is read with lock(), so it is held weakly and the host must keep the view alive;
// initializeSDKSetting adds it to the root view.
void QPPhotoEditorViewController::setCustomView(const std::shared_ptr<UIView>& view) { adView = view; }

void QPPhotoEditorViewController::setCustomStickers(const std::vector<std::string>& stickers, const NSBundlePtr& bundle)
{
    customStickerFiles = stickers;
    customStickerBundle = bundle;
}

NSDictionaryPtr QPPhotoEditorViewController::qpDataBundle() const { return m_qpDataBundle; }

void QPPhotoEditorViewController::setQpDataBundle(const NSDictionaryPtr& qpDataBundle) { m_qpDataBundle = qpDataBundle; }

// --- Lifecycle ---

QPPhotoEditorViewController::QPPhotoEditorViewController() = default;
QPPhotoEditorViewController::~QPPhotoEditorViewController() = default;

void QPPhotoEditorViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Without a picture the screen stays bare; the alert comes when it appears.
    if (!original)
        return;
    // Orientation is fixed first so the HD copy and the preview made from it both start upright.
    original = fixOrientation(original);
    loadOriginalImage();
    // Nothing laid over the picture needs flattening yet.
    shouldSnapshotView = false;
    setImageViewUserInteraction();
    // distanceUnit must be known before hideSpecifiedTools, which shrinks the bar by that much for
    // each hidden tool.
    distanceUnit = QPPhotoEditorUIUtils::getDistanceUnitInBottomContentView(qpBottomContentView.lock());
    hideSpecifiedTools();
    // Runs after the bar has its final width, and adds the custom view last.
    initializeSDKSetting();
}

void QPPhotoEditorViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    if (!original)
        QPPhotoEditorUIUtils::displayErrorDialog(kMissingImageMessage, shared_from_this());
}

void QPPhotoEditorViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    // The container is sized first, so the picture area's frame that setImageViewWithImage reads
    // is already the new one.
    layoutInSafeArea();
    // Re-fits whatever image is on screen to the area's current size.
    if (auto imageView = qpPhotoEditorImageView.lock())
        setImageViewWithImage(imageView->image());
    if (auto ad = adView.lock())
        QPPhotoEditorUIUtils::adjustAdViewPosition(ad, shared_from_this());
}

void QPPhotoEditorViewController::didReceiveMemoryWarning() { UIViewController::didReceiveMemoryWarning(); }

bool QPPhotoEditorViewController::prefersStatusBarHidden() const { return false; }

UIStatusBarStyle QPPhotoEditorViewController::preferredStatusBarStyle() const { return UIStatusBarStyleLightContent; }

UIInterfaceOrientationMask QPPhotoEditorViewController::supportedInterfaceOrientations() const
{
    return UIInterfaceOrientationMaskPortrait;
}

UIInterfaceOrientation QPPhotoEditorViewController::preferredInterfaceOrientationForPresentation() const
{
    return UIInterfaceOrientationPortrait;
}

bool QPPhotoEditorViewController::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    const UIGestureRecognizerPtr&, const UIGestureRecognizerPtr&)
{
    // The picture's tap works alongside the stickers' own gestures.
    return true;
}

// --- Top bar ---

void QPPhotoEditorViewController::qpPhotoEditorCancel(const std::shared_ptr<UIButton>&)
{
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    // With no tool open, cancel belongs to the editor: the host hears of it only if its delegate
    // answers the selector.
    if (!shouldRestoreMainBottomScrollView) {
        auto host = delegate();
        if (host && host->respondsToSelector("qpPhotoEditorCanceled:"))
            host->qpPhotoEditorCanceled(self);
        return;
    }
    // The main bar comes back at the scroll offset saved when the tool opened.
    restoreBottomScrollView();
    if (auto title = qpTopTitleView.lock())
        title->setText(QPPhotoEditorUIUtils::getLocalizedTitle("qp_photo_editor_main_title", resourceBundle));
    shouldRestoreMainBottomScrollView = false;
    // The tool's effect leaves the screen; hdBitmap never had it.
    setImageViewWithImage(preview);
    // Views the tool placed on the picture are dropped without being flattened, and the picture
    // takes taps again.
    if (shouldSnapshotView) {
        shouldSnapshotView = false;
        if (auto imageView = qpPhotoEditorImageView.lock()) {
            removeAllSubviews(imageView);
            imageView->setUserInteractionEnabled(true);
        }
    }
}

void QPPhotoEditorViewController::qpPhotoEditorApply(const std::shared_ptr<UIButton>&)
{
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    if (!shouldRestoreMainBottomScrollView) {
        auto host = delegate();
        // The host gets hdBitmap, the full-resolution result; preview only serves the screen.
        if (host && host->respondsToSelector("qpPhotoEditor:finishedWithImage:"))
            host->qpPhotoEditorFinishedWithImage(self, hdBitmap);
        return;
    }
    restoreBottomScrollView();
    if (auto title = qpTopTitleView.lock())
        title->setText(QPPhotoEditorUIUtils::getLocalizedTitle("qp_photo_editor_main_title", resourceBundle));
    shouldRestoreMainBottomScrollView = false;
    // Apply runs the HD step first; the title and bar have already gone back to the main state.
    applyHdOperation();
    if (shouldSnapshotView) {
        shouldSnapshotView = false;
        // The snapshot is taken while the placed views are still children of the image view;
        // removing them first would leave them out of it.
        snapshotImageView();
        if (auto imageView = qpPhotoEditorImageView.lock()) {
            removeAllSubviews(imageView);
            imageView->setUserInteractionEnabled(true);
        }
    }
}

// --- Tool actions ---

void QPPhotoEditorViewController::qpPhotoEditorFilter(const std::shared_ptr<UIButton>&)
{
    // Each tool button records toolType before opening its tool; the slider tools share
    // launchSliderTool and differ only in the QP_SLIDER_ value.
    toolType = TOOL_FILTER;
    launchFilters();
}

void QPPhotoEditorViewController::qpPhotoEditorFrame(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_FRAME;
    launchFrames();
}

void QPPhotoEditorViewController::qpPhotoEditorRoundCorner(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_ROUND;
    launchSliderTool(QP_SLIDER_ROUND_CORNER);
}

void QPPhotoEditorViewController::qpPhotoEditorExposure(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_EXPOSURE;
    launchSliderTool(QP_SLIDER_EXPOSURE);
}

void QPPhotoEditorViewController::qpPhotoEditorContrast(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_CONTRAST;
    launchSliderTool(QP_SLIDER_CONTRAST);
}

void QPPhotoEditorViewController::qpPhotoEditorVignette(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_VIGNETTE;
    launchSliderTool(QP_SLIDER_VIGNETTE);
}

void QPPhotoEditorViewController::qpPhotoEditorCrop(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_CROP;
    // Plain crop uses style 0 and the circle crop uses style 1; both open the same crop screen.
    croppingStyle = 0;
    presentCropViewController();
}

void QPPhotoEditorViewController::qpPhotoEditorCircleCrop(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_CIRCLE;
    croppingStyle = 1;
    presentCropViewController();
}

void QPPhotoEditorViewController::qpPhotoEditorOrientation(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_ORIENTATION;
    launchOrientation();
}

void QPPhotoEditorViewController::qpPhotoEditorSaturation(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_SATURATION;
    launchSliderTool(QP_SLIDER_SATURATION);
}

void QPPhotoEditorViewController::qpPhotoEditorSharpness(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_SHARPNESS;
    launchSliderTool(QP_SLIDER_SHARPNESS);
}

void QPPhotoEditorViewController::qpPhotoEditorWarmth(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_WARMTH;
    launchSliderTool(QP_SLIDER_WARMTH);
}

void QPPhotoEditorViewController::qpPhotoEditorPixelate(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_PIXELATE;
    launchSliderTool(QP_SLIDER_PIXELATE);
}

void QPPhotoEditorViewController::qpPhotoEditorDraw(const std::shared_ptr<UIButton>&)
{
    // The drawing screen reports straight into the images; the tool type stays as it was.
    presentDrawViewController();
}

void QPPhotoEditorViewController::qpPhotoEditorSticker(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_STICKER;
    launchImageSticker();
}

void QPPhotoEditorViewController::qpPhotoEditorStickerText(const std::shared_ptr<UIButton>&)
{
    toolType = TOOL_TEXT;
    launchTextStickers();
}

// --- For the tools ---

void QPPhotoEditorViewController::prepareUserInterfaceForTool(int32_t tool)
{
    auto scrollView = qpBottomScrollView.lock();
    auto content = qpBottomContentView.lock();
    // The bar's scroll position is kept so restoreBottomScrollView can put the main bar back where
    // the user left it.
    if (scrollView)
        bottomContentOffset = scrollView->contentOffset();
    // The main bar's views stay alive in qpMainBottomSubViews.
    if (content)
        removeAllSubviews(content);
    // While set, cancel and apply close the tool instead of the editor, and taps on the picture
    // are ignored.
    shouldRestoreMainBottomScrollView = true;
    if (auto title = qpTopTitleView.lock())
        title->setText(QPPhotoEditorUIUtils::getTootTitle(tool, resourceBundle));
    // Every tool starts from what is on screen, so effects stack from tool to tool.
    if (auto imageView = qpPhotoEditorImageView.lock())
        preview = imageView->image();
}

void QPPhotoEditorViewController::restoreBottomScrollView()
{
    auto scrollView = qpBottomScrollView.lock();
    auto content = qpBottomContentView.lock();
    // Without both views nothing is restored; the callers still clear the open-tool flag
    // afterwards.
    if (!scrollView || !content)
        return;
    removeAllSubviews(content);
    for (const UIViewPtr& view : qpMainBottomSubViews)
        content->addSubview(view);
    // The width recorded by updateBottomViewDimensions (the full bar less any hidden tools), not
    // the width the tool used.
    const CGFloat width = qpMainBottomScrollViewContentSize;
    scrollView->setContentSize(CGSizeMake(width, scrollView->contentSize().height));
    content->setFrame(CGRectMake(0, 0, width, content->frame().size.height));
    // Not animated, so the bar is back at its old position at once.
    scrollView->setContentOffset(bottomContentOffset, false);
}

void QPPhotoEditorViewController::setImageViewWithImage(const UIImagePtr& image)
{
    auto imageView = qpPhotoEditorImageView.lock();
    if (!imageView)
        return;
    imageView->setImage(image);

    // A custom view on the root view takes its height off the bottom of the picture area.
    int32_t h = 0;
    // The height counts only when the custom view sits directly on the root view, which is where
    // initializeSDKSetting puts it.
    auto ad = adView.lock();
    if (ad && isViewLoaded() && ad->superview() == view())
        h = integerPart(ad->frame().size.height);

    auto area = imageView->superview();
    if (!area)
        return;
    // Only the area's size is used; the frame below is in the area's own coordinates.
    const CGRect S = area->frame();
    // A 5-point margin on each side.
    const int32_t W = integerPart(S.size.width - 10);
    const int32_t H = integerPart(S.size.height - 10 - h);
    const CGSize I = image ? image->size() : CGSizeZero;
    // A picture without pixels, or an area without room, gets no width.
    int32_t width = 0, height = H;
    // Aspect fit: an area of 300x400 with no custom view gives W=290 and H=390; a 1000x500 image
    // gives rw≈3.45, which is more than rh≈1.28, so it is limited by width: 290 wide and
    // 500*290/1000=145 high.
    if (I.width > 0 && I.height > 0 && W > 0 && H > 0) {
        const float rw = static_cast<float>(I.width / W);
        const float rh = static_cast<float>(I.height / H);
        if (rw > rh) {
            width = W;
            height = integerPart(I.height * W / I.width);
        } else {
            // Height-limited case: a 500x1000 image in the same area gives rw≈1.72, which is less
            // than rh≈2.56, so the height stays 390 and the width is 500*390/1000=195.
            width = integerPart(I.width * H / I.height);
        }
    }
    // Centres in the space above the custom view; in the 290x145 example x=(300-290)/2=5 and
    // y=(400-145)/2=127.5, which truncates to 127.
    const int32_t x = integerPart((S.size.width - width) * 0.5);
    const int32_t y = integerPart((S.size.height - height - h) * 0.5);
    imageView->setFrame(CGRectMake(x, y, width, height));
}

void QPPhotoEditorViewController::loadOriginalImage()
{
    // Both images are rebuilt from original, so the reset action drops every applied tool; preview
    // is a downscaled copy of the new hdBitmap.
    hdBitmap = fixOrientation(QPPhotoEditorImageUtils::copyImage(original));
    preview = fixOrientation(QPPhotoEditorImageUtils::downscaleHdImage(hdBitmap));
    setImageViewWithImage(preview);
}

// --- Loading steps ---

void QPPhotoEditorViewController::hideSpecifiedTools()
{
    // updateBottomViewDimensions runs on both paths, because it also records the main bar that
    // each tool's cancel or apply restores.
    if (!toolsToHide || toolsToHide->empty()) {
        updateBottomViewDimensions(0);
        return;
    }
    // A tool named again is hidden once; the first mention keeps its place.
    std::vector<int32_t> unique;
    std::set<int32_t> seen;
    for (int32_t tool : *toolsToHide)
        if (seen.insert(tool).second)
            unique.push_back(tool);
    // The stored list keeps only the deduplicated tools.
    toolsToHide = unique;
    QPPhotoEditorUIUtils::hideTools(unique, qpBottomContentView.lock(), distanceUnit);
    // Each hidden tool takes distanceUnit points off the bar: 3 tools at 60 points take 180. The
    // wrapping product keeps an extreme count from overflowing.
    updateBottomViewDimensions(wrappingProduct(distanceUnit, static_cast<int32_t>(unique.size())));
}

void QPPhotoEditorViewController::updateBottomViewDimensions(int32_t distance)
{
    auto scrollView = qpBottomScrollView.lock();
    auto content = qpBottomContentView.lock();
    if (!scrollView || !content)
        return;
    const CGRect frame = content->frame();
    // The new width is the current width less the distance, truncated toward zero.
    const int32_t width = integerPart(frame.size.width - distance);
    content->setFrame(CGRectMake(frame.origin.x, frame.origin.y, width, frame.size.height));
    scrollView->setContentSize(CGSizeMake(width, scrollView->contentSize().height));
    // The main bar as every tool's cancel or apply brings it back.
    qpMainBottomScrollViewContentSize = width;
    // restoreBottomScrollView re-adds exactly these views after each tool.
    qpMainBottomSubViews = content->subviews();
}

void QPPhotoEditorViewController::initializeSDKSetting()
{
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    QPPhotoEditorThemeManager::sharedThemeManager()->unpackThemeData(qpDataBundle());
    QPPhotoEditorUIUtils::updateMainUserInterface(self);
    // The strips under the status bar and the home indicator belong to the bars.
    if (auto scrollView = qpBottomScrollView.lock())
        view()->setBackgroundColor(scrollView->backgroundColor());
    // Added to the root view so setImageViewWithImage keeps its height free and
    // viewDidLayoutSubviews can position it on each pass.
    if (auto ad = adView.lock())
        view()->addSubview(ad);
}

void QPPhotoEditorViewController::setImageViewUserInteraction()
{
    auto imageView = qpPhotoEditorImageView.lock();
    if (!imageView)
        return;
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    imageView->setUserInteractionEnabled(true);
    // The editor is both the target and the recognizer's delegate, so the tap is recognized
    // alongside the stickers' gestures.
    auto tap = UIGestureRecognizer::make<UITapGestureRecognizer>(self, &QPPhotoEditorViewController::tapDetected);
    tap->setNumberOfTapsRequired(1);
    tap->setDelegate(self);
    imageView->addGestureRecognizer(tap);
}

void QPPhotoEditorViewController::tapDetected()
{
    // While a tool is open a tap does nothing, so reset is only offered from the main state.
    if (shouldRestoreMainBottomScrollView)
        return;
    auto imageView = qpPhotoEditorImageView.lock();
    auto sheet = UIAlertController::alertControllerWithTitle(std::nullopt, std::nullopt, UIAlertControllerStyleActionSheet);
    // The closure holds the editor weakly, so the sheet does not keep it alive; if the editor is
    // gone the reset does nothing.
    std::weak_ptr<QPPhotoEditorViewController> weakSelf =
        std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    sheet->addAction(UIAlertAction::actionWithTitle(
        QPPhotoEditorUIUtils::getLocalizedTitle("qp_photo_editor_main_reset_menu", resourceBundle), UIAlertActionStyleDefault,
        [weakSelf](const std::shared_ptr<UIAlertAction>&) {
            if (auto self = weakSelf.lock())
                self->loadOriginalImage();
        }));
    sheet->addAction(UIAlertAction::actionWithTitle(
        QPPhotoEditorUIUtils::getLocalizedTitle("qp_text_dialog_cancel", resourceBundle), UIAlertActionStyleCancel, nullptr));
    // Where the sheet shows as a popover it hangs below the top of the picture.
    if (auto popover = sheet->popoverPresentationController(); popover && imageView) {
        popover->setSourceView(imageView);
        popover->setSourceRect(imageView->bounds());
        popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    }
    presentViewController(sheet, true);
}

// --- Layout ---

void QPPhotoEditorViewController::layoutInSafeArea()
{
    // The scene keeps everything inside one full-size view under the root; it takes the root's
    // bounds less the edges the status bar and the home indicator cover, and its bars follow
    // by their autoresizing.
    UIViewPtr root = viewIfLoaded();
    // Walks up from the top stack view to its ancestor that is a direct child of the root; that
    // ancestor is the container resized here.
    UIViewPtr safeArea = qpTopStackView.lock();
    while (safeArea && safeArea->superview() != root)
        safeArea = safeArea->superview();
    if (!root || !safeArea)
        return;
    auto window = root->window();
    // Before the view is in a window there are no window insets, so they are worked out from the
    // screen size instead.
    const UIEdgeInsets insets = window ? window->safeAreaInsets() : UIStatusBar::safeAreaInsetsForScreenSize(root->bounds().size);
    const CGRect bounds = root->bounds();
    // Clamped at 0 so insets larger than the root give an empty container instead of a negative
    // size.
    safeArea->setFrame(CGRectMake(insets.left, insets.top, std::max<CGFloat>(0, bounds.size.width - insets.left - insets.right),
                                  std::max<CGFloat>(0, bounds.size.height - insets.top - insets.bottom)));
}
