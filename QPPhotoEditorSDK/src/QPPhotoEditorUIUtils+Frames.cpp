/*
 * Builds the frame tool's row: nineteen 60-point square buttons, tagged 1 to 19, start 25 points
 * in and sit 25 apart, centred vertically on the bottom content view; the bar then takes a fixed
 * width and scrolls back to its start.
 */
#include "QPPhotoEditorUIUtils.h"

#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"

#include "uikit/UIButton.h"
#include "uikit/UIScrollView.h"

#include <cmath>

namespace {

constexpr int32_t kFrameCount = 19;
constexpr int32_t kButtonSide = 60;
constexpr int32_t kGap = 25;
// The same on every screen: the last button ends at 1615, leaving 20.
constexpr double kContentWidth = 1635;

} // namespace

std::vector<std::shared_ptr<UIButton>> QPPhotoEditorUIUtils::createFrameButtons(
    const std::shared_ptr<QPPhotoEditorViewController>& editor)
{
    auto content = editor ? editor->qpBottomContentView.lock() : nullptr;
    auto scrollView = editor ? editor->qpBottomScrollView.lock() : nullptr;
    const double centreY = content ? content->center().y : 0;

    std::vector<std::shared_ptr<UIButton>> buttons;
    double x = kGap;
    for (int32_t i = 1; i <= kFrameCount; ++i) {
        auto button = QPPhotoEditorFrameUtils::createFrameButtoWithFrameId(i, kButtonSide);
        button->setFrame(CGRectMake(x, centreY - kButtonSide / 2, kButtonSide, kButtonSide));
        button->setTag(i);
        buttons.push_back(button);
        // Steps of 85 points: button i starts at 25 + 85 × (i − 1), so the nineteenth starts at
        // 1555.
        x = std::trunc(button->frame().size.width + x + kGap);
    }
    // The bar is resized only when both views are still alive; the buttons are returned either
    // way.
    if (scrollView && content) {
        scrollView->setContentSize(CGSizeMake(kContentWidth, scrollView->contentSize().height));
        content->setFrame(CGRectMake(0, 0, kContentWidth, content->frame().size.height));
        scrollView->setContentOffset(CGPointZero, false);
    }
    return buttons;
}
