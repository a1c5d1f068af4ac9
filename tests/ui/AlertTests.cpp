// Alert controllers on the headless screen: alerts with text fields, action sheets, the order
// of dismissal and handler, and what an alert refuses.

#include "ControllerTestSupport.h"

#include "uikit/UIAlertController.h"
#include "uikit/UIPopoverPresentationController.h"

namespace {

CGPoint screenCenter(HeadlessInput& input, const std::string& text)
{
    return HeadlessInput::screenCenterOfView(input.findViewWithText(text));
}

TEST_F(ControllerTest, AlertTextFieldTextReachesTheActionHandlerOnceTheAlertHasGone)
{
    // Presented over a full-screen editor, as a text dialog would be.
    auto editor = makeController("editor");
    root->presentViewController(editor, false);
    settle();

    std::vector<std::string> received;
    bool stillPresentedInHandler = true;
    auto makeDialog = [&] {
        auto alert = UIAlertController::alertControllerWithTitle("Add a text", "", UIAlertControllerStyleAlert);
        alert->addTextFieldWithConfigurationHandler([](const std::shared_ptr<UITextField>& field) {
            field->setPlaceholder("Your text here");
        });
        std::weak_ptr<UIAlertController> weak = alert;
        alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, [&, weak](auto action) {
            auto a = weak.lock();
            ASSERT_TRUE(a);
            EXPECT_EQ(action->title(), "OK");
            received.push_back(a->textFields()[0]->text());
            stillPresentedInHandler = a->presentingViewController() != nullptr;
        }));
        alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleDefault, [weak](auto) {
            // Asking the dismissed dialog to dismiss itself again must not close what is under it.
            if (auto a = weak.lock())
                a->dismissViewControllerAnimated(true);
        }));
        return alert;
    };

    auto alert = makeDialog();
    // The configuration ran at once.
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->placeholder(), "Your text here");
    editor->presentViewController(alert, true);
    settle();
    ASSERT_EQ(editor->presentedViewController(), alert);

    // The field has the keyboard as soon as the alert is up.
    input().typeText("Hello");
    EXPECT_EQ(alert->textFields()[0]->text(), "Hello");
    // Two short actions sit side by side.
    EXPECT_EQ(screenCenter(input(), "OK").y, screenCenter(input(), "Cancel").y);

    const CGPoint ok = screenCenter(input(), "OK");
    quickTap(ok);
    EXPECT_TRUE(received.empty());
    // A second tap while it goes changes nothing.
    quickTap(ok);
    settle();
    EXPECT_EQ(received, std::vector<std::string>({"Hello"}));
    EXPECT_FALSE(stillPresentedInHandler);
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(root->presentedViewController(), editor);

    auto second = makeDialog();
    editor->presentViewController(second, true);
    settle();
    input().tap(screenCenter(input(), "Cancel"));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(root->presentedViewController(), editor);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(ControllerTest, ActionSheetOnAPhoneRisesFromTheBottomAndATapAroundItChoosesCancel)
{
    std::vector<std::string> chosen;
    auto sheet = UIAlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                             UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle("Reset", UIAlertActionStyleDefault,
                                                    [&](auto) { chosen.push_back("reset"); }));
    sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel,
                                                    [&](auto) { chosen.push_back("cancel"); }));
    // Where it would show as a popover, it points at the picture with the arrow up only.
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    popover->setSourceView(root->view());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);

    root->presentViewController(sheet, true);
    settle();
    ASSERT_EQ(root->presentedViewController(), sheet);
    // On a phone it is a sheet over the bottom edge, cancel apart below the other actions.
    const CGRect frame = sheet->view()->frame();
    EXPECT_EQ(CGRectGetMaxY(frame), 844 - 34);
    EXPECT_EQ(frame.size.width, 390 - 16);
    EXPECT_GT(screenCenter(input(), "Cancel").y, screenCenter(input(), "Reset").y + 57);
    EXPECT_TRUE(root->view()->window());
    EXPECT_TRUE(sheet->textFields().empty());

    quickTap(CGPointMake(195, 200));
    EXPECT_TRUE(chosen.empty());
    settle();
    EXPECT_EQ(chosen, std::vector<std::string>({"cancel"}));
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(ControllerTest, ActionSheetOnAWideScreenIsAPopoverWithoutItsCancelAction)
{
    window()->setFrame(CGRectMake(0, 0, 1024, 768));
    auto picture = UIView::make<UIView>(CGRectMake(400, 100, 200, 150));
    root->view()->addSubview(picture);
    std::vector<std::string> chosen;
    auto sheet = UIAlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                             UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle("Reset", UIAlertActionStyleDefault,
                                                    [&](auto) { chosen.push_back("reset"); }));
    sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel,
                                                    [&](auto) { chosen.push_back("cancel"); }));
    auto popover = sheet->popoverPresentationController();
    popover->setSourceView(picture);
    popover->setSourceRect(picture->bounds());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp);
    root->presentViewController(sheet, true);
    settle();
    ASSERT_EQ(root->presentedViewController(), sheet);
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);
    EXPECT_GE(sheet->view()->convertPointToView(CGPointZero, nullptr).y, 250 + 13);
    EXPECT_TRUE(input().findViewWithText("Reset"));
    EXPECT_FALSE(input().findViewWithText("Cancel"));
    saveScreenshot("controllers_sheet_popover");

    input().tap(CGPointMake(100, 600));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(chosen.empty());

    // Shown again, its action still works from inside the popover.
    root->presentViewController(sheet, true);
    settle();
    ASSERT_TRUE(input().tapView(input().findViewWithText("Reset")));
    settle();
    EXPECT_EQ(chosen, std::vector<std::string>({"reset"}));
}

TEST_F(ControllerTest, AlertStacksLongActionsAndRefusesWhatItCannotHold)
{
    auto alert = UIAlertController::alertControllerWithTitle("Error: No input image was provided.", "",
                                                             UIAlertControllerStyleAlert);
    alert->addAction(nullptr);
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
    alert->addAction(UIAlertAction::actionWithTitle("Close", UIAlertActionStyleCancel, nullptr));
    alert->addAction(UIAlertAction::actionWithTitle("Delete everything for ever", UIAlertActionStyleDestructive,
                                                    nullptr));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->title(), "Delete everything for ever");

    auto sheet = UIAlertController::alertControllerWithTitle("t", "m", UIAlertControllerStyleActionSheet);
    bool configured = false;
    sheet->addTextFieldWithConfigurationHandler([&](auto) { configured = true; });
    EXPECT_FALSE(configured);
    EXPECT_TRUE(sheet->textFields().empty());

    root->presentViewController(alert, true);
    settle();
    // Too long to share a line: one above the other, cancel last; a tap around an alert does nothing.
    EXPECT_GT(screenCenter(input(), "Cancel").y, screenCenter(input(), "Delete everything for ever").y);
    const CGRect card = alert->view()->frame();
    EXPECT_EQ(card.size.width, 270);
    EXPECT_NEAR(CGRectGetMidY(card), 47 + (844 - 47 - 34) / 2.0, 0.5);
    input().tap(CGPointMake(20, 100));
    settle();
    EXPECT_EQ(root->presentedViewController(), alert);
    input().tap(screenCenter(input(), "Cancel"));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

// Esc is the cancel of what is presented on top: an alert's cancel action where it has one (none:
// it stays), a popover's tap outside; a full-screen screen with no cancel of its own stays.
TEST_F(ControllerTest, EscChoosesTheCancelOfWhatIsPresentedOnTop)
{
    std::vector<std::string> chosen;
    auto alertWith = [&](std::optional<UIAlertActionStyle> cancelStyle) {
        auto alert = UIAlertController::alertControllerWithTitle("Delete?", "", UIAlertControllerStyleAlert);
        alert->addAction(UIAlertAction::actionWithTitle("Delete", UIAlertActionStyleDestructive,
                                                        [&](auto) { chosen.push_back("delete"); }));
        if (cancelStyle)
            alert->addAction(UIAlertAction::actionWithTitle("Keep", *cancelStyle, [&](auto) { chosen.push_back("keep"); }));
        return alert;
    };
    auto escape = [&] {
        input().pressKey(UIKeyboardHIDUsageKeyboardEscape);
        settle();
    };

    // Over a full-screen screen: the alert goes by its cancel action, the screen under it stays.
    auto screenUnder = makeController("screen");
    root->presentViewController(screenUnder, false);
    settle();
    screenUnder->presentViewController(alertWith(UIAlertActionStyleCancel), true);
    settle();
    escape();
    EXPECT_EQ(chosen, std::vector<std::string>({"keep"}));
    EXPECT_FALSE(screenUnder->presentedViewController());
    EXPECT_EQ(root->presentedViewController(), screenUnder);
    escape();
    EXPECT_EQ(root->presentedViewController(), screenUnder) << "a screen without a cancel of its own stays";
    screenUnder->dismissViewControllerAnimated(false);
    settle();

    // An alert whose actions are all choices stays.
    chosen.clear();
    root->presentViewController(alertWith(std::nullopt), true);
    settle();
    escape();
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(root->presentedViewController());
    root->dismissViewControllerAnimated(false);
    settle();

    // A popover closes as a tap outside closes it.
    auto content = makeController("content");
    content->setPreferredContentSize(CGSizeMake(200, 120));
    content->setModalPresentationStyle(UIModalPresentationPopover);
    struct KeepPopover : UIPopoverPresentationControllerDelegate {
        UIModalPresentationStyle adaptivePresentationStyleForPresentationController(
            const std::shared_ptr<UIPresentationController>&) override
        {
            return UIModalPresentationNone;
        }
    };
    auto delegate = std::make_shared<KeepPopover>();
    content->popoverPresentationController()->setDelegate(delegate);
    content->popoverPresentationController()->setSourceView(root->view());
    content->popoverPresentationController()->setSourceRect(CGRectMake(150, 600, 90, 40));
    root->presentViewController(content, true);
    settle();
    ASSERT_EQ(root->presentedViewController(), content);
    escape();
    EXPECT_FALSE(root->presentedViewController());
}

} // namespace

