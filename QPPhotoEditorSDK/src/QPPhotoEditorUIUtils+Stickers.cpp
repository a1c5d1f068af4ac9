/*
 * Builds the sticker and text tools' bars and the stickers placed on the photo. Both bars go
 * through one helper. It loads each named picture from the resource bundle, sizes its button 60
 * points wide with the picture's proportions, and steps along at a fixed gap. The picture
 * stickers' bar is as wide as its count needs; the text bar has a fixed width for sixteen colour
 * dots. The two sticker factories wrap a picture or a two-line label in a StickerView with its
 * editing handles showing.
 */
#include "QPPhotoEditorUIUtils.h"

#include "LabelWithAdaptiveTextHeight.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "StickerView.h"

#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScrollView.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kBarStart = 25;
constexpr int32_t kButtonWidth = 60;
constexpr int32_t kStickerGap = 25;
constexpr int32_t kTextGap = 20;
constexpr int32_t kTextButtonCount = 16;
constexpr int32_t kTextBarWidth = 1305;
constexpr double kImageStickerWidth = 140;

// Non-finite values and any magnitude at or beyond the 32-bit limit become 0.
int32_t truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= double(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(value);
}

// Lays the buttons out left to right, centred on the bar, then gives the bar `width` and scrolls
// it home.
std::vector<std::shared_ptr<UIButton>> buildBar(const std::vector<std::string>& names, const NSBundlePtr& bundle,
                                                int32_t gap, int32_t width,
                                                const std::shared_ptr<QPPhotoEditorViewController>& editor)
{
    auto content = editor ? editor->qpBottomContentView.lock() : nullptr;
    const double centreY = content ? content->center().y : 0;
    std::vector<std::shared_ptr<UIButton>> buttons;
    int32_t x = kBarStart;
    // Tags are the zero-based index into `names`, so a button's tag picks its entry in that list.
    for (size_t i = 0; i < names.size(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        UIImagePtr image = bundle ? UIImage::imageNamed(names[i], bundle, nullptr) : nullptr;
        int32_t h = 0;
        // The height keeps the picture's aspect at 60 points wide: 120 × 90 gives 45. A missing or
        // zero-width picture gives a button of height 0.
        if (image && image->size().width > 0)
            h = truncated(image->size().height * kButtonWidth / image->size().width);
        button->setImage(image, UIControlStateNormal);
        button->setFrame(CGRectMake(x, centreY - h / 2, kButtonWidth, h));
        button->setTag(static_cast<NSInteger>(i));
        buttons.push_back(button);
        x = truncated(x + kButtonWidth + gap);
    }
    auto scrollView = editor ? editor->qpBottomScrollView.lock() : nullptr;
    if (scrollView && content) {
        scrollView->setContentSize(CGSizeMake(width, scrollView->contentSize().height));
        content->setFrame(CGRectMake(0, 0, width, content->frame().size.height));
        scrollView->setContentOffset(CGPointZero, false);
    }
    return buttons;
}

} // namespace

std::vector<std::shared_ptr<UIButton>> QPPhotoEditorUIUtils::createStickerButtons(
    const std::vector<std::string>& stickerFiles, const NSBundlePtr& withResourceBundle,
    const std::shared_ptr<QPPhotoEditorViewController>& inViewController)
{
    // n stickers need 25 + 85n points, so the last button, at 25 + 85(n − 1), ends 25 short of the
    // edge. The sum is computed in 64 bits and clamped, so a huge count cannot overflow.
    const int64_t width = kBarStart + int64_t(kButtonWidth + kStickerGap) * int64_t(stickerFiles.size());
    return buildBar(stickerFiles, withResourceBundle, kStickerGap,
                    static_cast<int32_t>(std::min<int64_t>(width, std::numeric_limits<int32_t>::max())), inViewController);
}

std::vector<std::shared_ptr<UIButton>> QPPhotoEditorUIUtils::createTextStickerButtons(
    const std::shared_ptr<QPPhotoEditorViewController>& editor, const NSBundlePtr& withResourceBundle)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < kTextButtonCount; ++i)
        names.push_back("qp_color_dot_" + std::to_string(i));
    // Sixteen dots at a step of 80: the last starts at 1225 and ends at 1285, 20 short of the
    // 1305-point bar.
    return buildBar(names, withResourceBundle, kTextGap, kTextBarWidth, editor);
}

std::shared_ptr<StickerView> QPPhotoEditorUIUtils::createImageSticker(const NSBundlePtr& bundle,
                                                                     const std::string& withStickerFile)
{
    UIImagePtr image = bundle ? UIImage::imageNamed(withStickerFile, bundle, nullptr) : nullptr;
    // Without a picture there is nothing to place (and no proportions to size it by).
    if (!image || image->size().width <= 0 || image->size().height <= 0)
        return nullptr;
    auto imageView = UIImageView::initWithImage(image);
    imageView->setBackgroundColor(UIColor::clearColor());
    // 140 points wide, height to scale: a 200 × 100 picture gives a 140 × 70 sticker.
    const CGRect frame = CGRectMake(0, 0, kImageStickerWidth, kImageStickerWidth * image->size().height / image->size().width);
    auto container = UIView::make<UIView>(frame);
    container->setBackgroundColor(UIColor::clearColor());
    container->addSubview(imageView);

    // The sticker gets the container's frame, so it starts at the origin with the picture's size.
    auto sticker = UIView::make<StickerView>(container->frame());
    sticker->setContentView(container);
    sticker->setPreventsPositionOutsideSuperview(false);
    sticker->setTranslucencySticker(false);
    sticker->showEditingHandles();
    return sticker;
}

std::shared_ptr<StickerView> QPPhotoEditorUIUtils::createTextSticker(const std::string& text)
{
    // A fixed 300 × 100 box; the label gets the same rectangle, and long text is cut after two
    // lines with an ellipsis at the tail.
    const CGRect frame = CGRectMake(50, 200, 300, 100);
    auto sticker = UIView::make<StickerView>(frame);
    auto label = UIView::make<LabelWithAdaptiveTextHeight>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName("Helvetica-Bold", 20));
    label->setText(text);
    label->setNumberOfLines(2);
    label->setLineBreakMode(NSLineBreakByTruncatingTail);
    label->setTextAlignment(NSTextAlignmentCenter);
    sticker->setContentView(label);
    sticker->setPreventsPositionOutsideSuperview(false);
    sticker->setPreventsCustomButton(true);
    sticker->setPreventsResizing(false);
    sticker->showEditingHandles();
    return sticker;
}
