/*
 * Places the slider of one adjustment tool on the bottom bar. It spans the screen less 30 points
 * on each side, is 70 points tall and is centred on the bottom content view. Its range comes from
 * the adjustment type and, for round corners, from the editor's current picture.
 */
#include "QPPhotoEditorUIUtils.h"

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorSliderUtils.h"

#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"

#include <cmath>
#include <limits>

namespace {

int32_t truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= double(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

std::shared_ptr<UISlider> QPPhotoEditorUIUtils::createSlider(const std::shared_ptr<QPPhotoEditorViewController>& editor,
                                                             int32_t forSliderType)
{
    // Whole points: a width of 390.5 becomes 390, and a non-finite width gives 0.
    const int32_t w = truncated(UIScreen::mainScreen()->bounds().size.width);
    auto content = editor ? editor->qpBottomContentView.lock() : nullptr;
    auto scrollView = editor ? editor->qpBottomScrollView.lock() : nullptr;
    auto imageView = editor ? editor->qpPhotoEditorImageView.lock() : nullptr;
    const CGFloat y = (content ? content->center().y : 0) - 35;

    // With no editor or no image view, a null picture is passed on.
    auto slider = QPPhotoEditorSliderUtils::createSliderWithSliderType(
        forSliderType, CGRectMake(30, y, w - 60, 70), imageView ? imageView->image() : nullptr);

    // The bar becomes one screen wide, scrolled to its start.
    if (scrollView)
        scrollView->setContentSize(CGSizeMake(w, scrollView->contentSize().height));
    if (content)
        content->setFrame(CGRectMake(0, 0, w, content->frame().size.height));
    if (scrollView)
        scrollView->setContentOffset(CGPointMake(0, 0), false);
    return slider;
}
