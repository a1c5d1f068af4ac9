/*
 * Gathers the editor's layout and theming helpers. The main bar's tools follow one tag scheme,
 * button 2 × id and caption 2 × id + 1, which lets the tool pitch be measured, tools be hidden by
 * closing the gaps, and themed icons find their buttons; the top bars use tags 10 and 20 for
 * cancel and apply. Theming reads the shared theme and writes colours, and any icons it holds,
 * onto whichever of a screen's views are still alive. The other helpers place a custom view above
 * the bottom bar, look up localised titles, show a one-button alert and lay out the orientation
 * buttons.
 */
#include "QPPhotoEditorUIUtils.h"

#include "QPDrawViewController.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorThemeManager.h"
#include "foundation/NSLog.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UIWindow.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace {

// Layout arithmetic keeps whole points, truncated toward zero; what no 32-bit integer holds
// (a NaN from an empty layout, an absurd size) is clamped rather than left undefined.
int32_t truncated(double value)
{
    // NaN compares false with everything, so it is caught first; infinities fall into the clamps,
    // and 3e9 gives 2147483647.
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The first button with `tag` among the descendants of `container`, depth first, back to front.
// Only buttons answer: tag 0 is every view's default, so the filter tool's button must not be
// confused with a caption's or a button's inner views.
std::shared_ptr<UIButton> buttonWithTag(const UIViewPtr& container, NSInteger tag)
{
    // The recursion also descends into a matching view that is not a button, so a button nested
    // inside it can still answer.
    for (const UIViewPtr& sub : container->subviews()) {
        if (sub->tag() == tag) {
            if (auto button = std::dynamic_pointer_cast<UIButton>(sub))
                return button;
        }
        if (auto found = buttonWithTag(sub, tag))
            return found;
    }
    return nullptr;
}

void setButtonImage(const UIViewPtr& container, NSInteger tag, const UIImagePtr& image)
{
    // A null icon means the theme has none, so the button keeps the picture the layout gave it.
    if (!image)
        return;
    // A hidden tool's button is gone from the bar: its icon is simply not used.
    if (auto button = buttonWithTag(container, tag))
        button->setImage(image, UIControlStateNormal);
}

} // namespace

int32_t QPPhotoEditorUIUtils::getDistanceUnitInBottomContentView(const UIViewPtr& contentView)
{
    if (!contentView) {
        NSLog("QPPhotoEditorUIUtils: no bottom content view to measure; the tool pitch is 0");
        return 0;
    }
    // Tags 2 and 4 are the buttons of tools 1 and 2, neighbours on the bar, so the distance
    // between their centres is the spacing of every tool: centres 100 and 180 give 80. A missing
    // button counts as centre 0.
    UIViewPtr frameButton = contentView->viewWithTag(2);
    UIViewPtr roundButton = contentView->viewWithTag(4);
    const double frameX = frameButton ? frameButton->center().x : 0;
    const double roundX = roundButton ? roundButton->center().x : 0;
    return truncated(roundX - frameX);
}

UIViewPtr QPPhotoEditorUIUtils::hideTools(const std::vector<int32_t>& tools, const UIViewPtr& inBottomContentViews,
                                          int32_t withDistanceUnit)
{
    if (!inBottomContentViews) {
        NSLog("QPPhotoEditorUIUtils: no bottom content view to hide tools in");
        return nullptr;
    }
    // Works on a copy of the subview list, so erasing entries leaves the view tree alone until the
    // end.
    std::vector<UIViewPtr> views = inBottomContentViews->subviews();
    for (int32_t tool : tools) {
        // In 64 bits: no identifier can overflow its tags.
        const NSInteger buttonTag = 2 * NSInteger(tool);
        const NSInteger captionTag = buttonTag + 1;
        // Walks backwards so that erasing index i leaves the lower indices still to be visited in
        // place. Each hidden tool pulls every view with a higher tag one pitch left, and the
        // shifts add up: hiding tools 3 and 5 with pitch 80 moves tags 8 and 9 left by 80 and tags
        // 12 and up by 160. A tool listed twice shifts the views above it twice.
        for (size_t i = views.size(); i-- > 0;) {
            const NSInteger tag = views[i]->tag();
            if (tag == buttonTag || tag == captionTag) {
                views.erase(views.begin() + std::ptrdiff_t(i));
            } else if (tag > captionTag) {
                const CGPoint center = views[i]->center();
                views[i]->setCenter(CGPointMake(center.x - withDistanceUnit, center.y));
            }
        }
    }
    // Removing every subview and adding back the kept ones drops the hidden tools' views and keeps
    // the others in their original order.
    for (const UIViewPtr& sub : inBottomContentViews->subviews())
        sub->removeFromSuperview();
    for (const UIViewPtr& view : views)
        inBottomContentViews->addSubview(view);
    return inBottomContentViews;
}

void QPPhotoEditorUIUtils::adjustAdViewPosition(const UIViewPtr& adView, const UIViewControllerPtr& inViewController)
{
    if (!adView || !inViewController) {
        NSLog("QPPhotoEditorUIUtils: no custom view or no controller to place it in");
        return;
    }
    UIViewPtr root = inViewController->view();
    if (!root) {
        NSLog("QPPhotoEditorUIUtils: the controller has no view to place the custom view in");
        return;
    }
    // Without a key window the inset counts as 0.
    int32_t bottomInset = 0;
    if (auto keyWindow = UIWindow::keyWindow())
        bottomInset = truncated(keyWindow->safeAreaInsets().bottom);
    const CGSize rootSize = root->frame().size;
    const double adHeight = adView->frame().size.height;
    // The view sits 96 points above the safe-area bottom, full width at x = 0: a root 844 tall
    // with inset 34 and a 50-point view gives y = 844 − 34 − 96 − 50 = 664.
    const int32_t y = truncated(rootSize.height - bottomInset - 96 - adHeight);
    const int32_t width = truncated(rootSize.width);
    const int32_t height = truncated(adHeight);
    adView->setFrame(CGRectMake(0, y, width, height));
}

std::optional<std::string> QPPhotoEditorUIUtils::getTootTitle(int32_t tool, const NSBundlePtr& withResourceBundle)
{
    // Built once, from the first caller's bundle, and kept for the process (main thread only).
    static const std::map<std::string, std::string> titles = [&withResourceBundle] {
        // Identifiers 6 and 7 have no entry, so they get no title (nullopt), as does any
        // identifier not listed.
        static constexpr std::pair<int32_t, const char*> keys[] = {
            {0, "qp_photo_editor_main_bottom_bar_filter"},
            {1, "qp_photo_editor_main_bottom_bar_frame"},
            {2, "qp_photo_editor_main_bottom_bar_round"},
            {3, "qp_photo_editor_main_bottom_bar_exposure"},
            {4, "qp_photo_editor_main_bottom_bar_contrast"},
            {5, "qp_photo_editor_main_bottom_bar_vignette"},
            {8, "qp_photo_editor_main_bottom_bar_orientation"},
            {9, "qp_photo_editor_main_bottom_bar_saturation"},
            {10, "qp_photo_editor_main_bottom_bar_sharpness"},
            {11, "qp_photo_editor_main_bottom_bar_warmth"},
            {12, "qp_photo_editor_main_bottom_bar_pixelate"},
            {13, "qp_photo_editor_main_bottom_bar_draw"},
            {14, "qp_photo_editor_main_bottom_bar_sticker"},
            {15, "qp_photo_editor_main_bottom_bar_text"},
        };
        std::map<std::string, std::string> table;
        // Keyed by the identifier's decimal text, so the lookup converts `tool` the same way. A
        // first caller without a bundle fixes the raw keys as the titles for the rest of the
        // process.
        for (const auto& [identifier, key] : keys)
            table.emplace(std::to_string(identifier), getLocalizedTitle(key, withResourceBundle));
        return table;
    }();
    auto it = titles.find(std::to_string(tool));
    if (it == titles.end())
        return std::nullopt;
    return it->second;
}

std::string QPPhotoEditorUIUtils::getLocalizedTitle(const std::string& key, const NSBundlePtr& inResourceBundle)
{
    if (!inResourceBundle) {
        NSLog("QPPhotoEditorUIUtils: no resource bundle; \"%s\" is shown as it is", key.c_str());
        return key;
    }
    // Looks the key up in the table QPPhotoEditorSDKLocalizable with an empty default value.
    return inResourceBundle->localizedStringForKey(key, "", "QPPhotoEditorSDKLocalizable");
}

void QPPhotoEditorUIUtils::displayErrorDialog(const std::string& message, const UIViewControllerPtr& withinViewController)
{
    if (!withinViewController) {
        NSLog("QPPhotoEditorUIUtils: no controller to show \"%s\" in", message.c_str());
        return;
    }
    // The message is the alert's title; its body text is empty.
    auto alert = UIAlertController::alertControllerWithTitle(message, std::string(), UIAlertControllerStyleAlert);
    // Weak: the controller presents the alert, which holds the action.
    std::weak_ptr<UIViewController> weakController = withinViewController;
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, [weakController](const auto&) {
        if (auto controller = weakController.lock())
            controller->dismissViewControllerAnimated(true);
    }));
    // Presented animated on the given controller; tapping OK dismisses it through that controller
    // if it still exists.
    withinViewController->presentViewController(alert, true);
}

void QPPhotoEditorUIUtils::updateMainUserInterface(const std::shared_ptr<QPPhotoEditorViewController>& editor)
{
    if (!editor) {
        NSLog("QPPhotoEditorUIUtils: no editor to apply the theme to");
        return;
    }
    const auto theme = QPPhotoEditorThemeManager::sharedThemeManager();
    const UIColorPtr headerColor = theme->headerColor();
    const UIColorPtr textColor = theme->textColor();

    // The background colour goes on the image view's superview, not on the image view itself.
    if (auto imageView = editor->qpPhotoEditorImageView.lock()) {
        if (UIViewPtr pictureArea = imageView->superview())
            pictureArea->setBackgroundColor(theme->backgroundColor());
    }
    auto topBar = editor->qpTopStackView.lock();
    if (topBar) {
        // Every direct subview of the top stack gets the header colour, the buttons included.
        for (const UIViewPtr& sub : topBar->subviews())
            sub->setBackgroundColor(headerColor);
    }
    if (auto bottomBar = editor->qpBottomScrollView.lock())
        bottomBar->setBackgroundColor(headerColor);
    if (auto title = editor->qpTopTitleView.lock())
        title->setTextColor(textColor);

    if (auto content = editor->qpBottomContentView.lock()) {
        // Only direct UILabel children count as captions; buttons and their inner views keep their
        // colours.
        for (const UIViewPtr& sub : content->subviews()) {
            if (auto caption = std::dynamic_pointer_cast<UILabel>(sub))
                caption->setTextColor(textColor);
        }
        // Indexed by tool id: entry n goes to the button tagged 2n, so the filter icon goes to tag
        // 0 and the text icon to tag 30.
        const std::array<UIImagePtr, 16> toolIcons = {
            theme->filterIcon(),     theme->frameIcon(),      theme->roundIcon(),      theme->exposureIcon(),
            theme->contrastIcon(),   theme->vignetteIcon(),   theme->cropIcon(),       theme->circleIcon(),
            theme->orientationIcon(), theme->saturationIcon(), theme->sharpnessIcon(), theme->warmthIcon(),
            theme->pixelateIcon(),   theme->drawIcon(),       theme->stickerIcon(),    theme->textIcon(),
        };
        for (size_t tool = 0; tool < toolIcons.size(); ++tool)
            setButtonImage(content, NSInteger(2 * tool), toolIcons[tool]);
    }
    if (topBar) {
        // Cancel is tag 10 and apply is tag 20 on the top bar. The search covers the bar's
        // descendants, so a button inside a nested stack is found.
        setButtonImage(topBar, 10, theme->cancelIcon());
        setButtonImage(topBar, 20, theme->applyIcon());
    }
}

void QPPhotoEditorUIUtils::updateDrawUserInterface(const std::shared_ptr<QPDrawViewController>& drawScreen)
{
    if (!drawScreen) {
        NSLog("QPPhotoEditorUIUtils: no drawing screen to apply the theme to");
        return;
    }
    const auto theme = QPPhotoEditorThemeManager::sharedThemeManager();
    const UIColorPtr headerColor = theme->headerColor();

    if (auto canvas = drawScreen->drawScrollView.lock())
        canvas->setBackgroundColor(theme->backgroundColor());
    auto title = drawScreen->drawTitleView.lock();
    // The top bar is the title's superview: everything on it, the title included.
    if (UIViewPtr topBar = title ? title->superview() : nullptr) {
        for (const UIViewPtr& sub : topBar->subviews())
            sub->setBackgroundColor(headerColor);
    }
    if (auto slider = drawScreen->lineWidthSlider.lock())
        slider->setBackgroundColor(headerColor);
    if (auto bottomBar = drawScreen->drawBottomScrollView.lock())
        bottomBar->setBackgroundColor(headerColor);
    if (title)
        title->setTextColor(theme->textColor());
    // A theme without an icon leaves the button's own picture.
    if (auto cancel = drawScreen->drawCancelBtn.lock(); cancel && theme->cancelIcon())
        cancel->setImage(theme->cancelIcon(), UIControlStateNormal);
    if (auto apply = drawScreen->drawApplyBtn.lock(); apply && theme->applyIcon())
        apply->setImage(theme->applyIcon(), UIControlStateNormal);
}

std::vector<UIImagePtr> QPPhotoEditorUIUtils::updateOrientationIcons(const NSBundlePtr& bundle)
{
    const auto theme = QPPhotoEditorThemeManager::sharedThemeManager();
    // The order is left, right, horizontal, vertical; entry n falls back to the bundle's
    // qp_orientation_(n + 1).
    const std::array<UIImagePtr, 4> themed = {
        theme->orientationLeftIcon(),
        theme->orientationRightIcon(),
        theme->orientationHorizontalIcon(),
        theme->orientationVerticalIcon(),
    };
    std::vector<UIImagePtr> icons;
    icons.reserve(themed.size());
    for (size_t n = 0; n < themed.size(); ++n) {
        UIImagePtr icon = UIImage::imageNamed("qp_orientation_" + std::to_string(n + 1), bundle, nullptr);
        // The bundle picture is loaded even when the theme supplies one. The list always has four
        // entries, null where neither source has a picture.
        icons.push_back(themed[n] ? themed[n] : icon);
    }
    return icons;
}

std::vector<std::shared_ptr<UIButton>> QPPhotoEditorUIUtils::createOrientationButtons(
    const std::shared_ptr<QPPhotoEditorViewController>& editor, const NSBundlePtr& withResourceBundle)
{
    constexpr int32_t kButtons = 4, kSide = 60;
    // Four buttons and five equal gaps (before, between, after) across the screen.
    const int32_t W = truncated(UIScreen::mainScreen()->bounds().size.width);
    // A 390-point screen gives (390 − 240) / 5 = 30: buttons at 30, 120, 210 and 300, the last
    // ending at 360 with 30 to spare.
    const int32_t gap = (W - kButtons * kSide) / (kButtons + 1);
    auto content = editor ? editor->qpBottomContentView.lock() : nullptr;
    auto scrollView = editor ? editor->qpBottomScrollView.lock() : nullptr;
    const CGFloat centreY = content ? content->center().y : 0;

    const std::vector<UIImagePtr> icons = updateOrientationIcons(withResourceBundle);
    std::vector<std::shared_ptr<UIButton>> buttons;
    int32_t x = gap;
    for (int32_t i = 0; i < kButtons; ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setImage(icons[size_t(i)], UIControlStateNormal);
        button->setFrame(CGRectMake(x, centreY - kSide / 2, kSide, kSide));
        // Tags 0 to 3 follow the icon order: left, right, horizontal, vertical.
        button->setTag(i);
        buttons.push_back(button);
        x = truncated(button->frame().size.width + x + gap);
    }

    // The bar becomes one screen wide and scrolls to its start; each view is set only if it is
    // still alive.
    if (scrollView)
        scrollView->setContentSize(CGSizeMake(W, scrollView->contentSize().height));
    if (content)
        content->setFrame(CGRectMake(0, 0, W, content->frame().size.height));
    if (scrollView)
        scrollView->setContentOffset(CGPointMake(0, 0), false);
    return buttons;
}
