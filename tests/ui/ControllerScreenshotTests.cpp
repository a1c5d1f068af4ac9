// What the controllers look like: the screens are rendered at scale 2 and written next to the
// test program (controllers_*.png) for looking at; a few pixels are checked here.

#include "ControllerTestSupport.h"

#include "uikit/CALayer.h"
#include "uikit/UIAlertController.h"
#include "uikit/UILabel.h"
#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UITableViewController.h"

namespace {

class ControllerLook : public ControllerTest {
protected:
    CGFloat screenScale() const override { return 2; }

    CGImage::RGBA pixel(CGFloat x, CGFloat y)
    {
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        EXPECT_TRUE(shot);
        return shot ? shot->pixelAt(size_t(x * 2), size_t(y * 2)) : CGImage::RGBA{};
    }
};

class Parts : public UITableViewController {
public:
    NSInteger tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>&, NSInteger) override { return 3; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>&,
                                                                    const NSIndexPath& indexPath) override
    {
        auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
        cell->textLabel()->setText("Video Part " + std::to_string(indexPath.row() + 1));
        return cell;
    }
};

class KeepPopover : public UIPopoverPresentationControllerDelegate {
public:
    UIModalPresentationStyle adaptivePresentationStyleForPresentationController(
        const std::shared_ptr<UIPresentationController>&) override
    {
        return UIModalPresentationNone;
    }
};

TEST_F(ControllerLook, ScreensAlertsSheetsAndPopovers)
{
    auto button = UIView::make<UILabel>(CGRectMake(120, 700, 150, 44));
    button->setText("Media");
    button->setTextAlignment(NSTextAlignmentCenter);
    button->layer()->setBorderWidth(1);
    button->layer()->setCornerRadius(10);
    root->view()->addSubview(button);
    const CGImage::RGBA background = pixel(20, 400);
    // The status bar's battery is drawn in dark content over the light screen.
    const CGImage::RGBA battery = pixel(352, 24.5);
    EXPECT_LT(battery.r, 80);
    saveScreenshot("controllers_root");

    // A dark screen presented full screen turns the status bar light.
    auto dark = makeController("dark", UIColor::colorWithRed(0.1, 0.1, 0.12, 1));
    dark->statusBarStyle = UIStatusBarStyleLightContent;
    root->presentViewController(dark, true);
    settle();
    EXPECT_GT(pixel(352, 24.5).r, 200);
    saveScreenshot("controllers_fullscreen");
    dark->dismissViewControllerAnimated(false);
    settle();

    // The parts list in a popover above the button.
    auto keep = std::make_shared<KeepPopover>();
    auto list = std::make_shared<Parts>();
    list->setPreferredContentSize(CGSizeMake(300, 200));
    list->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = list->popoverPresentationController();
    popover->setDelegate(keep);
    popover->setSourceView(button);
    popover->setSourceRect(button->bounds());
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);
    root->presentViewController(list, true);
    settle();
    // The arrow reaches down towards the button; the screen around is not dimmed.
    EXPECT_EQ(pixel(195, 700 - 4), (CGImage::RGBA{255, 255, 255, 255}));
    EXPECT_EQ(pixel(20, 400), background);
    saveScreenshot("controllers_popover");
    list->dismissViewControllerAnimated(false);
    settle();

    // An alert with a text field, over a dimmed screen.
    auto alert = UIAlertController::alertControllerWithTitle("Add a text", "Type what the sticker says.",
                                                             UIAlertControllerStyleAlert);
    alert->addTextFieldWithConfigurationHandler([](auto field) { field->setPlaceholder("Your text here"); });
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDefault, nullptr));
    alert->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
    root->presentViewController(alert, true);
    settle();
    EXPECT_LT(pixel(20, 400).r, background.r);
    saveScreenshot("controllers_alert");
    alert->dismissViewControllerAnimated(false);
    settle();

    // An action sheet with a destructive action.
    auto sheet = UIAlertController::alertControllerWithTitle("Reset the picture?", std::nullopt,
                                                             UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle("Reset", UIAlertActionStyleDestructive, nullptr));
    sheet->addAction(UIAlertAction::actionWithTitle("Keep editing", UIAlertActionStyleDefault, nullptr));
    sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
    sheet->popoverPresentationController()->setSourceView(root->view());
    root->presentViewController(sheet, true);
    settle();
    saveScreenshot("controllers_sheet");
}

} // namespace
