// The custom view's place, tool titles and texts from the string table, and the error alert.

#include "QPPhotoEditorUIUtils.h"
#include "SdkUiTestSupport.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <optional>

using namespace sdkui;

namespace {

// A headless screen of the given size (scale 1) with a plain root controller.
class OnScreen : public testing::Test {
protected:
    // Saves the main screen's size and scale so that TearDown can restore them. The input is built
    // over the screen, so the screen must be emplaced first. The root controller is installed on
    // the headless window before the loop runs.
    void show(CGSize size)
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(size, 1);
        screen.emplace();
        input.emplace(*screen);
        root = std::make_shared<UIViewController>();
        screen->window()->setRootViewController(root);
        settle();
    }
    // Tests that never call show leave screen empty, and there is nothing to undo. Any presented
    // controller is dismissed without animation and settled before the root is detached. The input
    // is destroyed before the screen it was built from.
    void TearDown() override
    {
        if (!screen)
            return;
        if (root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        screen->window()->setRootViewController(nullptr);
        input.reset();
        screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }
    // Runs the headless loop for 1.5 seconds, which lets animated presentations and dismissals
    // finish.
    void settle() { screen->runForSeconds(1.5); }

    std::optional<HeadlessScreen> screen;
    std::optional<HeadlessInput> input;
    std::shared_ptr<UIViewController> root;

private:
    // Has no initialiser; it is only read in TearDown, after show has set it.
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

} // namespace

// The view is placed at x 0, full controller width, with its own height kept, and y = controller
// height - bottom inset - 96 - view height. Here 812 - 34 - 96 - 50 = 632.
TEST_F(OnScreen, CustomViewSitsFullWidth96PointsAboveTheBottomSafeArea)
{
    // A 375 x 812 phone: the key window's bottom inset is 34 points.
    show(CGSizeMake(375, 812));
    ASSERT_EQ(UIWindow::keyWindow()->safeAreaInsets().bottom, 34);

    auto adView = UIView::make(CGRectMake(20, 300, 120, 50));
    root->view()->addSubview(adView);
    QPPhotoEditorUIUtils::adjustAdViewPosition(adView, root);
    EXPECT_EQ(adView->frame(), CGRectMake(0, 632, 375, 50));

    // Whole points, truncated: 700.9 - 34 - 96 - 50.7 = 520.2.
    auto other = std::make_shared<UIViewController>();
    // This controller is not on screen, but the expected 520 still subtracts 34, so the inset is
    // the key window's. The width 320.8 and the height 50.7 become 320 and 50.
    other->view()->setFrame(CGRectMake(0, 0, 320.8, 700.9));
    adView->setFrame(CGRectMake(0, 0, 10, 50.7));
    QPPhotoEditorUIUtils::adjustAdViewPosition(adView, other);
    EXPECT_EQ(adView->frame(), CGRectMake(0, 520, 320, 50));

    // Nothing to place, or nowhere to place it: nothing happens.
    QPPhotoEditorUIUtils::adjustAdViewPosition(nullptr, root);
    // The frame checked next is the one set by the previous call, so neither null call moved the
    // view.
    QPPhotoEditorUIUtils::adjustAdViewPosition(adView, nullptr);
    EXPECT_EQ(adView->frame(), CGRectMake(0, 520, 320, 50));
}

TEST_F(OnScreen, ErrorAlertClosesTheControllerItWasShownIn)
{
    show(CGSizeMake(390, 844));
    auto editor = std::make_shared<UIViewController>();
    // Presented without animation and settled, so that the editor is fully up before the alert is
    // shown from it.
    root->presentViewController(editor, false);
    settle();
    ASSERT_EQ(root->presentedViewController(), editor);

    QPPhotoEditorUIUtils::displayErrorDialog("Error: No input image was provided.", editor);
    // The alert must be attached to the editor as soon as the call returns, before the loop runs.
    auto alert = std::dynamic_pointer_cast<UIAlertController>(editor->presentedViewController());
    ASSERT_TRUE(alert);
    screen->runUntilIdle();
    // Still presenting after the loop goes idle shows that the alert was presented with animation,
    // so settle is needed before tapping.
    EXPECT_TRUE(alert->isBeingPresented()); // animated
    EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyleAlert);
    EXPECT_EQ(alert->title(), "Error: No input image was provided.");
    EXPECT_EQ(alert->message(), "");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyleDefault);
    settle();

    // The button is found through its visible title, as a user would find it.
    EXPECT_TRUE(input->tapView(input->findViewWithText("OK")));
    screen->runUntilIdle();
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    // Neither controller presents anything afterwards: tapping OK removes the alert and also
    // dismisses the editor from the root.
    EXPECT_FALSE(root->presentedViewController()) << "OK dismisses the controller the alert was shown in";

    // No controller: nothing to show it in, and nothing breaks.
    QPPhotoEditorUIUtils::displayErrorDialog("Error", nullptr);
}

// Looks the key up in the bundle's table. A key missing from the table, or a null bundle, returns
// the key itself.
TEST(EditorTexts, LocalizedTitleFallsBackToTheKey)
{
    TempFolder folder;
    // Writes a one-entry English QPPhotoEditorSDKLocalizable table into the temporary folder.
    NSBundlePtr bundle = makeStringsBundle(folder, {{"qp_photo_editor_main_title", "Photo Editor"}});
    ASSERT_TRUE(bundle);
    EXPECT_EQ(QPPhotoEditorUIUtils::getLocalizedTitle("qp_photo_editor_main_title", bundle), "Photo Editor");
    EXPECT_EQ(QPPhotoEditorUIUtils::getLocalizedTitle("qp_not_in_the_table", bundle), "qp_not_in_the_table");
    EXPECT_EQ(QPPhotoEditorUIUtils::getLocalizedTitle("qp_photo_editor_main_title", nullptr), "qp_photo_editor_main_title");
}

// The title table is built once per process: this is the only test that asks for titles.
TEST(EditorTexts, ToolTitlesComeFromTheFirstBundleAskedAndNoOther)
{
    TempFolder first;
    NSBundlePtr firstBundle = makeStringsBundle(first, {
        {"qp_photo_editor_main_bottom_bar_filter", "Filter"},
        {"qp_photo_editor_main_bottom_bar_frame", "Frame"},
        {"qp_photo_editor_main_bottom_bar_contrast", "Contrast"},
        {"qp_photo_editor_main_bottom_bar_orientation", "Rotate"},
        {"qp_photo_editor_main_bottom_bar_text", "Text"},
        // No draw title: its key stands in.
    });
    // This bundle has a different filter title and the draw title that the first bundle lacks.
    // Neither may show up, because the table is already built.
    TempFolder second;
    NSBundlePtr secondBundle = makeStringsBundle(second, {
        {"qp_photo_editor_main_bottom_bar_filter", "Filtre"},
        {"qp_photo_editor_main_bottom_bar_draw", "Dessin"},
    });

    // std::nullopt marks tools with no title at all. A key string marks a titled tool whose entry
    // is missing from the first bundle.
    const std::pair<int32_t, std::optional<std::string>> expected[] = {
        {TOOL_FILTER, "Filter"},
        {TOOL_FRAME, "Frame"},
        {TOOL_CONTRAST, "Contrast"},
        {TOOL_CROP, std::nullopt},
        {TOOL_CIRCLE, std::nullopt},
        {TOOL_ORIENTATION, "Rotate"},
        {TOOL_DRAW, "qp_photo_editor_main_bottom_bar_draw"},
        {TOOL_STICKER, "qp_photo_editor_main_bottom_bar_sticker"},
        {TOOL_TEXT, "Text"},
        {TOOL_SDK, std::nullopt},
        {-1, std::nullopt},
    };
    // This first call fixes the titles for the rest of the process.
    for (const auto& [tool, title] : expected)
        EXPECT_EQ(QPPhotoEditorUIUtils::getTootTitle(tool, firstBundle), title) << "tool " << tool;
    // Later bundles, or none, change nothing.
    for (const auto& [tool, title] : expected) {
        EXPECT_EQ(QPPhotoEditorUIUtils::getTootTitle(tool, secondBundle), title) << "tool " << tool;
        EXPECT_EQ(QPPhotoEditorUIUtils::getTootTitle(tool, nullptr), title) << "tool " << tool;
    }
    // Each of the 14 tools with a title has one.
    int titled = 0;
    // Counts the titled tools from 0 through TOOL_SDK, using the cached table with a null bundle.
    for (int32_t tool = 0; tool <= TOOL_SDK; ++tool)
        titled += QPPhotoEditorUIUtils::getTootTitle(tool, nullptr).has_value();
    EXPECT_EQ(titled, 14);
}
