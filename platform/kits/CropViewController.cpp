/*
 * Builds the crop screen's views on load, lays the canvas out above a bar held to the bottom safe
 * area, and turns the bar's taps into work on the CropView. Done settles any running animation,
 * cuts the upright picture to the box's pixel rectangle and the turns made so far, and passes the
 * result to the delegate message that matches the style. Cancel goes to a delegate that listens
 * for it, or else dismisses the screen. Presets become width/height ratios, flipped for portrait
 * pictures, and are offered in an action sheet whose actions hold the controller weakly.
 */
#include "kits/CropViewController.h"

#include "kits/CropImage.h"
#include "kits/CropToolbar.h"
#include "foundation/NSLog.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <map>

namespace {

// The gap between the canvas's usable area and the safe area on each side; the bottom gets only
// this, since the canvas already ends at the bar.
constexpr CGFloat kCanvasMargin = 16;

const std::map<std::string, std::string>& englishTexts()
{
    // Built once, on first use; localizedText uses it only when no bundle is set, and shows a key
    // missing here as the key itself.
    static const std::map<std::string, std::string> texts = {
        {"qp_crop_done", "Done"},
        {"qp_crop_cancel", "Cancel"},
        {"qp_crop_original", "Original"},
        {"qp_crop_square", "Square"},
    };
    return texts;
}

struct Ratio {
    CropViewControllerAspectRatioPreset preset;
    int width;
    int height;
};
// Width and height of each fixed preset, for a landscape picture.
constexpr Ratio kRatios[] = {
    {CropViewControllerAspectRatioPreset3x2, 3, 2}, {CropViewControllerAspectRatioPreset5x3, 5, 3},
    {CropViewControllerAspectRatioPreset4x3, 4, 3}, {CropViewControllerAspectRatioPreset5x4, 5, 4},
    {CropViewControllerAspectRatioPreset7x5, 7, 5}, {CropViewControllerAspectRatioPreset16x9, 16, 9},
};

} // namespace

std::shared_ptr<CropViewController> CropViewController::initWithCroppingStyle(CropViewCroppingStyle style,
                                                                              const UIImagePtr& image)
{
    return std::make_shared<CropViewController>(style, image);
}

std::shared_ptr<CropViewController> CropViewController::initWithImage(const UIImagePtr& image)
{
    return initWithCroppingStyle(CropViewCroppingStyleDefault, image);
}

// Any style value other than circular becomes the default, so m_style only ever holds one of the
// two known styles.
CropViewController::CropViewController(CropViewCroppingStyle style, UIImagePtr image)
    : m_style(style == CropViewCroppingStyleCircular ? CropViewCroppingStyleCircular : CropViewCroppingStyleDefault),
      m_image(std::move(image))
{
}

void CropViewController::setStringsTable(const NSBundlePtr& bundle, const std::string& table)
{
    m_stringsBundle = bundle;
    m_stringsTable = table;
}

std::string CropViewController::localizedText(const std::string& key) const
{
    // Once a bundle is set, its table alone answers, and the English map is never consulted.
    if (m_stringsBundle)
        return m_stringsBundle->localizedStringForKey(key, "", m_stringsTable);
    auto it = englishTexts().find(key);
    return it != englishTexts().end() ? it->second : key;
}

std::shared_ptr<CropView> CropViewController::cropView()
{
    // Loading first means both getters return the views that loadView made, even if they are asked
    // for before the screen is presented.
    loadViewIfNeeded();
    return m_cropView;
}

std::shared_ptr<CropToolbar> CropViewController::toolbar()
{
    loadViewIfNeeded();
    return m_toolbar;
}

void CropViewController::loadView()
{
    // These frames are provisional: viewDidLayoutSubviews sets the real ones from the safe area
    // once the view is laid out.
    const CGRect bounds = UIScreen::mainScreen()->bounds();
    auto root = UIView::make(bounds);
    root->setBackgroundColor(UIColor::blackColor());
    m_cropView = UIView::make<CropView>(bounds, m_style, m_image);
    root->addSubview(m_cropView);

    m_toolbar = UIView::make<CropToolbar>(CGRectMake(0, 0, bounds.size.width, CropToolbar::kHeight));
    m_toolbar->setCancelTitle(localizedText("qp_crop_cancel"));
    m_toolbar->setDoneTitle(localizedText("qp_crop_done"));
    // The circular box stays square, so its ratio button is hidden; showAspectRatioDialog also
    // refuses in that style.
    m_toolbar->setAspectRatioButtonHidden(m_style == CropViewCroppingStyleCircular);
    // shared_from_this needs the controller to be owned by a shared_ptr already, which both
    // factories ensure.
    auto self = std::static_pointer_cast<CropViewController>(shared_from_this());
    m_toolbar->cancelTextButton()->addTarget(self, &CropViewController::cancelButtonTapped, UIControlEventTouchUpInside);
    m_toolbar->doneTextButton()->addTarget(self, &CropViewController::doneButtonTapped, UIControlEventTouchUpInside);
    m_toolbar->rotateButton()->addTarget(self, &CropViewController::rotateButtonTapped, UIControlEventTouchUpInside);
    m_toolbar->aspectRatioButton()->addTarget(self, &CropViewController::showAspectRatioDialog,
                                              UIControlEventTouchUpInside);
    root->addSubview(m_toolbar);
    setView(root);
}

void CropViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    const UIViewPtr root = view();
    const CGRect bounds = root->bounds();
    const auto window = root->window();
    // With no window yet there are no real insets, so they are estimated from the screen size.
    const UIEdgeInsets safe = window ? window->safeAreaInsets() : UIStatusBar::safeAreaInsetsForScreenSize(bounds.size);
    // For a height of 800, a bottom inset of 34 and a bar height of h, the bar's top is 766 − h; a
    // screen shorter than the bar plus the inset clamps it to 0.
    const CGFloat barTop = std::max<CGFloat>(0, bounds.size.height - safe.bottom - CropToolbar::kHeight);
    m_toolbar->setFrame(CGRectMake(0, barTop, bounds.size.width, CropToolbar::kHeight));
    m_cropView->setFrame(CGRectMake(0, 0, bounds.size.width, barTop));
    m_cropView->setContentInsets(UIEdgeInsetsMake(safe.top + kCanvasMargin, safe.left + kCanvasMargin, kCanvasMargin,
                                                  safe.right + kCanvasMargin));
}

void CropViewController::doneButtonTapped()
{
    // A tap that arrives while the screen is leaving does nothing, so no crop or cancel is sent
    // twice.
    if (isBeingDismissed())
        return;
    auto crop = cropView();
    // Settling the animation first makes imageCropFrame read the box where it is going, not a
    // frame partway there.
    crop->finishAnimation();
    const CGImageRef upright = crop->uprightImage();
    if (!upright) {
        // Nothing to cut: done means no more than cancel.
        cancelButtonTapped();
        return;
    }
    const bool circular = m_style == CropViewCroppingStyleCircular;
    const CGRect rect = crop->imageCropFrame();
    CGImageRef cut = CropCutImage(upright, rect, crop->quarterTurns(), circular);
    if (!cut) {
        // The screen stays, with the user's crop, so nothing is lost.
        NSLog("CropViewController: the picture could not be cut");
        return;
    }
    // The original scale is kept so the result's point size matches; the orientation is up because
    // the turn is already in the pixels.
    const UIImagePtr result = UIImage::imageWithCGImage(cut, m_image->scale(), UIImageOrientationUp);
    auto self = std::static_pointer_cast<CropViewController>(shared_from_this());
    auto listener = delegate();
    // The message is chosen by style: a delegate that answers only the other style's message gets
    // nothing, and the screen dismisses itself.
    if (circular && listener && listener->respondsToSelector("cropViewController:didCropToCircularImage:withRect:angle:")) {
        listener->cropViewControllerDidCropToCircularImage(self, result, rect, crop->angle());
        return;
    }
    if (!circular && listener && listener->respondsToSelector("cropViewController:didCropToImage:withRect:angle:")) {
        listener->cropViewControllerDidCropToImage(self, result, rect, crop->angle());
        return;
    }
    // Nobody takes the picture: leave rather than keep a done button that does nothing.
    dismissViewControllerAnimated(true);
}

void CropViewController::cancelButtonTapped()
{
    if (isBeingDismissed())
        return;
    auto listener = delegate();
    if (listener && listener->respondsToSelector("cropViewController:didFinishCancelled:")) {
        listener->cropViewControllerDidFinishCancelled(std::static_pointer_cast<CropViewController>(shared_from_this()),
                                                       true);
        return;
    }
    dismissViewControllerAnimated(true);
}

void CropViewController::rotateButtonTapped() { cropView()->rotateImageNinetyDegrees(); }

std::vector<std::pair<CropViewControllerAspectRatioPreset, std::string>> CropViewController::aspectRatioChoices() const
{
    std::vector<std::pair<CropViewControllerAspectRatioPreset, std::string>> choices = {
        {CropViewControllerAspectRatioPresetOriginal, localizedText("qp_crop_original")},
        {CropViewControllerAspectRatioPresetSquare, localizedText("qp_crop_square")},
    };
    // Before the view loads, the size is zero and so counts as landscape; a square picture is
    // listed landscape too.
    const CGSize size = m_cropView ? m_cropView->geometry().imageSize() : CGSizeZero;
    const bool portrait = size.height > size.width;
    for (const Ratio& r : kRatios) {
        // For the 3x2 preset on a 1000×1500 portrait picture, a is 2 and b is 3, so the choice
        // reads "2:3".
        const int a = portrait ? r.height : r.width, b = portrait ? r.width : r.height;
        choices.emplace_back(r.preset, std::to_string(a) + ":" + std::to_string(b));
    }
    return choices;
}

void CropViewController::setAspectRatioPreset(CropViewControllerAspectRatioPreset preset)
{
    auto crop = cropView();
    const CGSize size = crop->geometry().imageSize();
    // The negated comparisons also reject NaN; with no picture, no ratio is set.
    if (!(size.width > 0) || !(size.height > 0))
        return;
    CGFloat ratio = 0;
    if (preset == CropViewControllerAspectRatioPresetOriginal) {
        // A 4000×3000 picture gives 1.333, which keeps the box to the picture's own shape.
        ratio = size.width / size.height;
    } else if (preset == CropViewControllerAspectRatioPresetSquare) {
        ratio = 1;
    } else {
        for (const Ratio& r : kRatios)
            if (r.preset == preset)
                ratio = CGFloat(r.width) / CGFloat(r.height);
        // A preset that is not in the table leaves ratio at 0, which would free the box, so it is
        // ignored instead.
        if (ratio == 0)
            return;
        // On a portrait picture 16x9 becomes 9/16 = 0.5625, which matches the "9:16" text that
        // aspectRatioChoices shows.
        if (size.height > size.width)
            ratio = 1 / ratio;
    }
    crop->setAspectRatio(ratio);
}

void CropViewController::showAspectRatioDialog()
{
    // Nothing is shown for the circular style, while another screen is already presented over this
    // one, or while this one is leaving.
    if (m_style == CropViewCroppingStyleCircular || presentedViewController() || isBeingDismissed())
        return;
    auto sheet = UIAlertController::alertControllerWithTitle(std::nullopt, std::nullopt, UIAlertControllerStyleActionSheet);
    // The actions hold the controller weakly, so a sheet that is still around keeps no dismissed
    // controller alive.
    std::weak_ptr<CropViewController> weakSelf = std::static_pointer_cast<CropViewController>(shared_from_this());
    for (const auto& [preset, title] : aspectRatioChoices()) {
        sheet->addAction(UIAlertAction::actionWithTitle(title, UIAlertActionStyleDefault,
                                                        [weakSelf, preset = preset](const std::shared_ptr<UIAlertAction>&) {
                                                            if (auto self = weakSelf.lock())
                                                                self->setAspectRatioPreset(preset);
                                                        }));
    }
    sheet->addAction(UIAlertAction::actionWithTitle(localizedText("qp_crop_cancel"), UIAlertActionStyleCancel, nullptr));
    // Where the sheet shows as a popover, it points at the ratio button.
    if (auto popover = sheet->popoverPresentationController()) {
        popover->setSourceView(m_toolbar->aspectRatioButton());
        popover->setSourceRect(m_toolbar->aspectRatioButton()->bounds());
    }
    presentViewController(sheet, true);
}
