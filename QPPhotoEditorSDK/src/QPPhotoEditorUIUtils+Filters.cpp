/*
 * Builds the filter tool's row of thumbnails. One centre-cropped copy of the photo is handed to
 * each of the forty filter buttons, tagged 1 to 40. They are laid out left to right with 20 points
 * before, between and after them, vertically centred on the bottom content view, and the bar is
 * then sized to fit and scrolled to its start.
 */
#include "QPPhotoEditorUIUtils.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "uikit/UIButton.h"
#include "uikit/UIScrollView.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kFilterCount = 40;
constexpr int32_t kMargin = 20; // at each end of the bar and between thumbnails

int32_t truncated(double value)
{
    // Non-finite values and any magnitude at or beyond the 32-bit limit become 0 rather than being
    // clamped.
    if (!std::isfinite(value) || std::fabs(value) >= double(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

std::vector<std::shared_ptr<UIButton>> QPPhotoEditorUIUtils::createFilterButtons(
    const std::shared_ptr<QPPhotoEditorViewController>& editor, const UIImagePtr& withImage)
{
    auto content = editor ? editor->qpBottomContentView.lock() : nullptr;
    auto scrollView = editor ? editor->qpBottomScrollView.lock() : nullptr;
    const double centreY = content ? content->center().y : 0;
    const UIImagePtr thumbnail = QPPhotoEditorFilterUtils::centerCropImage(withImage);

    std::vector<std::shared_ptr<UIButton>> buttons;
    int32_t x = kMargin, width = kMargin;
    for (int32_t i = 1; i <= kFilterCount; ++i) {
        auto button = QPPhotoEditorFilterUtils::createFilterButtoWithImage(thumbnail, i);
        const UIImagePtr image = button->imageForState(UIControlStateNormal);
        const int32_t side = image ? truncated(image->size().width) : 0;
        button->setFrame(CGRectMake(x, centreY - side / 2, side, side));
        button->setTag(i);
        buttons.push_back(button);
        x = truncated(button->frame().size.width + x + kMargin);
        // The width adds one margin plus side per button: with 70-point thumbnails, 20 + 40 × 90 =
        // 3620, so the last button, at 3530, ends 20 short of the edge.
        width = width + side + kMargin;
    }
    if (scrollView && content) {
        scrollView->setContentSize(CGSizeMake(width, scrollView->contentSize().height));
        content->setFrame(CGRectMake(0, 0, width, content->frame().size.height));
        scrollView->setContentOffset(CGPointZero, false);
    }
    return buttons;
}
