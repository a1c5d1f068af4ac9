// The sticker and text tools: stickers are live views on top of the picture view while the tool
// is open; apply bakes them into the pictures (snapshotImageView), cancel drops them.

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "LabelWithAdaptiveTextHeight.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorUIUtils.h"
#include "StickerView.h"

#include "uikit/CALayer.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"

#include <array>
#include <utility>

namespace {

// The text colours, for buttons 1 to 15 (the drawing screen offers the same ones).
constexpr std::array<int32_t, 15> kTextColors = {0xFFFFFF, 0x000000, 0x0D00FF, 0x037FFF, 0x02FFFF,
                                                 0xA6A6A6, 0x04AA02, 0x80FF01, 0xFFFF3A, 0xFF800A,
                                                 0xFF00FF, 0x8000FF, 0x7494CD, 0xFF0000, 0xFF0080};

// The host's stickers while it has given both a list and a bundle; the defaults otherwise.
std::pair<const std::vector<std::string>*, NSBundlePtr> activeStickerList(const QPPhotoEditorViewController& editor)
{
    // The host's list is used only when both it and its bundle are set; otherwise the defaults and
    // the editor's own bundle are used, so the names and the bundle they are read from always come
    // as a pair. The returned pointer points into the editor, so it is valid only while the editor
    // and that list stay as they are.
    if (editor.customStickerFiles && editor.customStickerBundle)
        return {&*editor.customStickerFiles, editor.customStickerBundle};
    return {&editor.defaultStickerFiles, editor.resourceBundle};
}

} // namespace

// Any selector with the prefix "stickerView" gives false, as does that one crop string; every
// other selector, unknown ones included, gives true.
bool QPPhotoEditorViewController::respondsToSelector(std::string_view selector) const
{
    // A cancelled crop leaves the editor as it was: the crop screen goes away by itself.
    return !selector.starts_with("stickerView") && selector != "cropViewController:didFinishCancelled:";
}

// --- Image stickers ---

void QPPhotoEditorViewController::launchImageSticker()
{
    prepareUserInterfaceForTool(toolType);
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    // addImageSticker looks up the same pair again, so a button's tag indexes the list the button
    // was built from only while the host's list and bundle stay unchanged during the tool.
    const auto [names, bundle] = activeStickerList(*this);
    auto buttons = QPPhotoEditorUIUtils::createStickerButtons(*names, bundle, self);
    // The content view is held weakly; when it has gone, the buttons are still made and wired but
    // never shown.
    auto content = qpBottomContentView.lock();
    for (const auto& button : buttons) {
        if (content)
            content->addSubview(button);
        button->addTarget(self, &QPPhotoEditorViewController::addImageSticker, UIControlEventTouchUpInside);
    }
}

void QPPhotoEditorViewController::addImageSticker(const std::shared_ptr<UIButton>& sender)
{
    // Raised before any check, so even a tap that adds no sticker marks the view for baking.
    shouldSnapshotView = true;
    const auto [names, bundle] = activeStickerList(*this);
    const NSInteger index = sender ? sender->tag() : -1;
    // The tag is the button's index in the sticker list, and a missing sender gives -1. For
    // example, with 12 names, tags 0 to 11 pass and tag 12 returns.
    if (index < 0 || static_cast<size_t>(index) >= names->size())
        return;
    auto sticker = QPPhotoEditorUIUtils::createImageSticker(bundle, (*names)[static_cast<size_t>(index)]);
    auto imageView = qpPhotoEditorImageView.lock();
    if (!sticker || !imageView)
        return;
    // The editor becomes the sticker's delegate before the sticker is added to the view.
    sticker->setStickerViewDelegate(std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this()));
    imageView->addSubview(sticker);
    const CGRect area = imageView->bounds();
    // Centred in the picture view's own coordinates: bounds of 375 x 500 put the sticker's centre
    // at (187.5, 250).
    sticker->setCenter(CGPointMake(area.size.width / 2, area.size.height / 2));
}

// --- Text stickers ---

void QPPhotoEditorViewController::launchTextStickers()
{
    prepareUserInterfaceForTool(toolType);
    auto self = std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    auto buttons = QPPhotoEditorUIUtils::createTextStickerButtons(self, resourceBundle);
    auto content = qpBottomContentView.lock();
    for (const auto& button : buttons) {
        if (content)
            content->addSubview(button);
        // Tag 0 is the add-text button; tags 1 to 15 are the colours, in kTextColors' order
        // shifted by one.
        if (button->tag() == 0)
            button->addTarget(self, &QPPhotoEditorViewController::displayTextInputDialog, UIControlEventTouchUpInside);
        else
            button->addTarget(self, &QPPhotoEditorViewController::changeTextStickerColor, UIControlEventTouchUpInside);
    }
}

void QPPhotoEditorViewController::displayTextInputDialog()
{
    auto text = [this](const char* key) { return QPPhotoEditorUIUtils::getLocalizedTitle(key, resourceBundle); };
    auto dialog = UIAlertController::alertControllerWithTitle(text("qp_text_dialog_title"), "", UIAlertControllerStyleAlert);
    // Both are captured weakly, so the actions hold neither the alert nor the editor; once the
    // editor is gone, OK does nothing.
    std::weak_ptr<UIAlertController> weakDialog = dialog;
    std::weak_ptr<QPPhotoEditorViewController> weakSelf =
        std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this());
    dialog->addAction(UIAlertAction::actionWithTitle(
        text("qp_text_dialog_ok"), UIAlertActionStyleDefault, [weakDialog, weakSelf](const std::shared_ptr<UIAlertAction>&) {
            auto self = weakSelf.lock();
            auto dialog = weakDialog.lock();
            // Only the first text field is read, which is the one added below.
            if (!self || !dialog || dialog->textFields().empty())
                return;
            // Whatever the field holds, an empty text included.
            self->addTextSticker(dialog->textFields()[0]->text());
        }));
    // Cancel only dismisses the alert; no sticker is made.
    dialog->addAction(UIAlertAction::actionWithTitle(
        text("qp_text_dialog_cancel"), UIAlertActionStyleDefault, [weakDialog](const std::shared_ptr<UIAlertAction>&) {
            if (auto dialog = weakDialog.lock())
                dialog->dismissViewControllerAnimated(true);
        }));
    // Copied into the handler, which may run after this method has returned.
    const std::string hint = text("qp_text_dialog_hint");
    dialog->addTextFieldWithConfigurationHandler([hint](const std::shared_ptr<UITextField>& field) { field->setPlaceholder(hint); });
    presentViewController(dialog, true);
}

void QPPhotoEditorViewController::addTextSticker(const std::string& text)
{
    shouldSnapshotView = true;
    // Every confirmed text gets a sticker, including an empty one.
    auto sticker = QPPhotoEditorUIUtils::createTextSticker(text);
    auto imageView = qpPhotoEditorImageView.lock();
    if (!imageView)
        return;
    sticker->setStickerViewDelegate(std::static_pointer_cast<QPPhotoEditorViewController>(shared_from_this()));
    imageView->addSubview(sticker);
    const CGRect area = imageView->bounds();
    sticker->setCenter(CGPointMake(area.size.width / 2, area.size.height / 2));
    // It is made the current sticker so that the colour buttons act on it at once.
    sticker->setCurrentStickerView();
}

void QPPhotoEditorViewController::changeTextStickerColor(const std::shared_ptr<UIButton>& sender)
{
    // Button tag n picks colour n-1, so tag 1 is 0xFFFFFF and tag 15 is 0xFF0080. Tag 0 or a
    // missing sender gives a negative index and returns.
    const NSInteger index = sender ? sender->tag() - 1 : -1;
    if (index < 0 || static_cast<size_t>(index) >= kTextColors.size())
        return;
    const UIColorPtr color = QPPhotoEditorImageUtils::UIColorFromRGB(kTextColors[static_cast<size_t>(index)]);
    auto imageView = qpPhotoEditorImageView.lock();
    if (!imageView)
        return;
    // Only the first current sticker in subview order is handled, and it is recoloured only if its
    // content is a label. An image sticker that is current ends the search with nothing changed.
    for (const UIViewPtr& subview : imageView->subviews()) {
        auto sticker = std::dynamic_pointer_cast<StickerView>(subview);
        if (!sticker || !sticker->isCurrentStickerView())
            continue;
        if (auto label = std::dynamic_pointer_cast<UILabel>(sticker->contentView()))
            label->setTextColor(color);
        return;
    }
}

// --- Baking ---

void QPPhotoEditorViewController::snapshotImageView()
{
    auto imageView = qpPhotoEditorImageView.lock();
    if (!imageView)
        return;
    // The handles are hidden first so that they do not appear in the baked picture.
    for (const UIViewPtr& subview : imageView->subviews())
        if (auto sticker = std::dynamic_pointer_cast<StickerView>(subview))
            sticker->hideEditingHandles();

    // The picture view as the screen shows it, at the screen's scale, cut at its bounds.
    UIGraphicsBeginImageContextWithOptions(imageView->bounds().size, imageView->isOpaque(), 0);
    // Renders the layer tree, so the sticker subviews are drawn over the picture.
    imageView->layer()->renderInContext(UIGraphicsGetCurrentContext());
    UIImagePtr snapshot = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // A picture view without area gives nothing to bake; the pictures stay as they were.
    if (!snapshot)
        return;
    // The preview becomes the snapshot, at the view's size times the screen scale rather than at
    // its earlier size.
    preview = snapshot;
    if (hdBitmap) {
        const CGSize full = hdBitmap->size();
        const CGFloat scale = hdBitmap->scale();
        // The full-resolution picture is rebuilt by scaling the snapshot to hdBitmap's pixel size.
        // For example, a 1000 x 750 point image at scale 3 gives a 3000 x 2250 rect, so its pixels
        // come from the screen snapshot.
        hdBitmap = QPPhotoEditorImageUtils::scaleImage(preview, CGRectMake(0, 0, full.width * scale, full.height * scale));
    }
    setImageViewWithImage(preview);
}
