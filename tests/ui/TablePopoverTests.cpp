// Table views and popovers on the headless screen: rows from a data source, cells made on demand,
// row taps, and a table kept in a popover on a phone-sized screen.

#include "ControllerTestSupport.h"

#include "uikit/UIPopoverPresentationController.h"
#include "uikit/UITableViewController.h"

#include <string>

namespace {

// A list of parts, as a chooser of one-minute parts of a video would show them.
class PartsList : public UITableViewController {
public:
    // The count goes to the table unchanged, so a negative value reaches it too; the first test
    // expects the table to show zero rows for 0 and for -5 alike.
    explicit PartsList(NSInteger parts) : m_parts(parts) {}

    // Rows in the order they were reported. With dismissesOnChoice set, a row is added only once
    // the dismissal has finished, so tests can check it before and after settling.
    std::vector<NSInteger> chosen;
    // Weak pointers, so recording a cell does not keep it alive; an expired entry means the table
    // has released that cell (see liveCells).
    std::vector<std::weak_ptr<UITableViewCell>> made;
    bool dismissesOnChoice = false;

    // The section argument is ignored, so every section would get the same count; the tests check
    // only section 0.
    NSInteger tableViewNumberOfRowsInSection(const std::shared_ptr<UITableView>&, NSInteger) override { return m_parts; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(const std::shared_ptr<UITableView>&,
                                                                    const NSIndexPath& indexPath) override
    {
        // A new cell is built on every call and no cell is reused, so made.size() equals the
        // number of times the table asked for a cell.
        auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
        // Rows are zero-based and labels start at 1: row 2 shows "Video Part 3".
        cell->textLabel()->setText("Video Part " + std::to_string(indexPath.row() + 1));
        made.push_back(cell);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(const std::shared_ptr<UITableView>&, const NSIndexPath& indexPath) override
    {
        // In the default mode the row is recorded at once, inside the tap.
        if (!dismissesOnChoice) {
            chosen.push_back(indexPath.row());
            return;
        }
        // Closes first and reports once closed.
        auto weak = std::weak_ptr<PartsList>(std::static_pointer_cast<PartsList>(shared_from_this()));
        // The completion holds only a weak pointer, so a pending dismissal does not keep the
        // controller alive, and nothing is recorded if the controller is gone. The row is copied
        // because the index path is a reference that may not outlive this call.
        dismissViewControllerAnimated(true, [weak, row = indexPath.row()] {
            if (auto self = weak.lock())
                self->chosen.push_back(row);
        });
    }

private:
    // Returned as-is by tableViewNumberOfRowsInSection.
    NSInteger m_parts;
};

// Popover delegate that gives back one fixed style and counts how many times it was asked.
class StyleAnswer : public UIPopoverPresentationControllerDelegate {
public:
    explicit StyleAnswer(UIModalPresentationStyle style) : m_style(style) {}
    // Incremented on each question, so a test can check that adaptation was asked exactly once per
    // presentation.
    int asked = 0;
    UIModalPresentationStyle adaptivePresentationStyleForPresentationController(
        const std::shared_ptr<UIPresentationController>&) override
    {
        ++asked;
        return m_style;
    }

private:
    UIModalPresentationStyle m_style;
};

// Counts the cells still held somewhere other than made, that is, by the table. Five cells made
// and two released gives 3.
size_t liveCells(const PartsList& list)
{
    size_t n = 0;
    for (const auto& weak : list.made)
        n += !weak.expired();
    return n;
}

TEST_F(ControllerTest, TableShowsOneCellPerRowAndReportsATappedRow)
{
    auto list = std::make_shared<PartsList>(3);
    window()->setRootViewController(list);
    // Runs layout so the table exists and has asked for its cells before the checks below.
    screen().runUntilIdle();
    auto table = list->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // Three 44-point rows fit easily on the screen, so every row has a visible cell.
    ASSERT_EQ(table->visibleCells().size(), 3u);
    for (int row = 0; row < 3; ++row) {
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), "Video Part " + std::to_string(row + 1));
        // Rows are stacked 44 points apart: row 2 starts at y 88.
        EXPECT_EQ(cell->frame().origin.y, 44 * row);
    }

    // Tapping the label of row index 2 selects that row.
    ASSERT_TRUE(input().tapView(input().findViewWithText("Video Part 3")));
    EXPECT_EQ(list->chosen, std::vector<NSInteger>({2}));
    // The row stays selected after the tap.
    EXPECT_EQ(table->indexPathForSelectedRow(), NSIndexPath::indexPathForRow(2, 0));
    // A finger that slides away to scroll chooses nothing.
    input().drag({CGPointMake(195, 60), CGPointMake(195, 200)});
    // Still just the one row from the tap.
    EXPECT_EQ(list->chosen.size(), 1u);
    // Below the last row there is nothing to choose.
    input().tap(CGPointMake(195, 400));
    // A point below the three rows (y 400 > 132) hits no cell.
    EXPECT_EQ(list->chosen.size(), 1u);

    // No rows, and counts that make no sense, show nothing.
    for (NSInteger parts : {NSInteger(0), NSInteger(-5)}) {
        // Each pass replaces the root, so each empty list is laid out on its own.
        auto empty = std::make_shared<PartsList>(parts);
        window()->setRootViewController(empty);
        screen().runUntilIdle();
        EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0) << parts;
        EXPECT_TRUE(empty->tableView()->visibleCells().empty()) << parts;
        // With zero rows the data source was never asked for a cell.
        EXPECT_TRUE(empty->made.empty()) << parts;
    }
}

TEST_F(ControllerTest, TableMakesCellsOnlyForRowsInViewAndLetsGoOfThoseScrolledOut)
{
    // One million rows: a cell must be made only for rows on the screen.
    auto list = std::make_shared<PartsList>(1000000);
    window()->setRootViewController(list);
    screen().runUntilIdle();
    auto table = list->tableView();
    // 844 points of 44-point rows: 20 rows touch the screen.
    EXPECT_EQ(table->visibleCells().size(), 20u);
    // Exactly as many cells made as shown: no extra cells are built ahead of time.
    EXPECT_EQ(list->made.size(), 20u);
    // Content height comes from the row count alone: 44 × 1,000,000 = 44,000,000 points, without a
    // cell for each row.
    EXPECT_EQ(table->contentSize().height, 44.0 * 1000000);

    // Dragging the finger up 600 points scrolls the content down by about 600 / 44 ≈ 13.6 rows.
    input().drag({CGPointMake(195, 700), CGPointMake(195, 100)});
    screen().runUntilIdle();
    const auto rows = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front().row(), 10);
    // 21 allows for a row cut off at each edge of the screen.
    EXPECT_LE(rows.size(), 21u);
    // The cells of rows that left the screen are gone with them.
    EXPECT_LE(liveCells(*list), 21u);
    // The cell made first, for row 0, has been released after scrolling.
    EXPECT_TRUE(list->made.front().expired());

    // A row far down is reached by moving the offset; only its neighbourhood is made.
    table->setContentOffset(CGPointMake(0, 44.0 * 500000));
    screen().runUntilIdle();
    // An offset of 44 × 500,000 places row 500000 exactly at the top.
    EXPECT_EQ(table->indexPathsForVisibleRows().front().row(), 500000);
    EXPECT_LE(liveCells(*list), 21u);
}

TEST_F(ControllerTest, PopoverKeptByItsDelegateStaysAPopoverPointingAtItsSource)
{
    // The source lies near the bottom: its bottom edge is at y 744, so a 200-point panel does not
    // fit below it.
    auto source = UIView::make<UIView>(CGRectMake(150, 700, 90, 44));
    root->view()->addSubview(source);
    auto keep = std::make_shared<StyleAnswer>(UIModalPresentationNone);
    auto list = std::make_shared<PartsList>(3);
    list->setPreferredContentSize(CGSizeMake(300, 200));
    list->setModalPresentationStyle(UIModalPresentationPopover);
    // The popover controller is available before presentation, so it can be set up first.
    auto popover = list->popoverPresentationController();
    ASSERT_TRUE(popover);
    // The delegate answers None, which keeps the popover style on this phone-sized screen.
    popover->setDelegate(keep);
    popover->setSourceView(source);
    popover->setSourceRect(source->bounds());
    // Only up or down are allowed, so the panel may not be placed beside the source.
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);

    bool shown = false;
    root->presentViewController(list, true, [&] { shown = true; });
    // Runs the presentation animation to the end, which calls the completion.
    settle();
    ASSERT_TRUE(shown);
    // Adaptation asked the delegate once.
    EXPECT_EQ(keep->asked, 1);
    // The controller doing the presenting is the same popover object configured above.
    EXPECT_EQ(list->presentationController(), popover);
    // No room below the source: the panel sits above it and its arrow points down at it.
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown);
    // nullptr converts to window coordinates.
    const CGPoint origin = list->view()->convertPointToView(CGPointZero, nullptr);
    // Same numbers as the "no room below" placement case: x 45 = source centre 195 − half of 300,
    // and y 487 = 700 − 200 − 13, leaving a 13-point gap above the source.
    EXPECT_EQ(origin, CGPointMake(45, 487)) << origin.x << "," << origin.y;
    // The panel takes the preferred content size unchanged.
    EXPECT_EQ(list->view()->bounds().size, CGSizeMake(300, 200));
    // It does not cover the screen: the one under it stays.
    EXPECT_TRUE(root->view()->window());
    // All three rows fit in the 200-point panel.
    EXPECT_EQ(list->tableView()->visibleCells().size(), 3u);

    // A tap outside closes it and tells the content nothing.
    input().tap(CGPointMake(195, 150));
    // Lets the dismissal finish before the checks.
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(list->chosen.empty());
    // Once the popover is dismissed, its arrow direction goes back to Unknown.
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUnknown);
    // The fixture's log records nothing for a dismissal by an outside tap.
    EXPECT_EQ(*log, std::vector<std::string>());
}

TEST_F(ControllerTest, RowChosenInAPopoverIsReportedAfterThePopoverHasClosed)
{
    // This source is higher up (y 300), so the panel fits below it and the arrow points up.
    auto source = UIView::make<UIView>(CGRectMake(150, 300, 90, 44));
    root->view()->addSubview(source);
    auto keep = std::make_shared<StyleAnswer>(UIModalPresentationNone);
    auto list = std::make_shared<PartsList>(3);
    // The row is reported from the dismissal's completion instead of at the tap.
    list->dismissesOnChoice = true;
    list->setPreferredContentSize(CGSizeMake(300, 200));
    list->setModalPresentationStyle(UIModalPresentationPopover);
    auto popover = list->popoverPresentationController();
    popover->setDelegate(keep);
    popover->setSourceView(source);
    popover->setSourceRect(source->bounds());
    root->presentViewController(list, true);
    settle();
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionUp);

    // Taps the centre of the row labelled "Video Part 3", which is row 2.
    quickTap(HeadlessInput::screenCenterOfView(input().findViewWithText("Video Part 3")));
    // Right after the tap the dismissal has only begun, so nothing is reported yet.
    EXPECT_TRUE(list->chosen.empty());
    EXPECT_TRUE(list->isBeingDismissed());
    // Finishing the animation runs the completion, which records the row.
    settle();
    EXPECT_EQ(list->chosen, std::vector<NSInteger>({2}));
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(ControllerTest, PopoverOnAPhoneAdaptsToFullScreenUnlessItsDelegateSaysNone)
{
    // Shared by both passes but set as delegate only when withDelegate is true, so it should be
    // asked once in all.
    auto answerFullScreen = std::make_shared<StyleAnswer>(UIModalPresentationFullScreen);
    for (bool withDelegate : {false, true}) {
        auto list = std::make_shared<PartsList>(3);
        list->setPreferredContentSize(CGSizeMake(300, 200));
        list->setModalPresentationStyle(UIModalPresentationPopover);
        auto popover = list->popoverPresentationController();
        if (withDelegate)
            popover->setDelegate(answerFullScreen);
        // The source is the root view, which is in the window, so the popover can be shown.
        popover->setSourceView(root->view());
        root->presentViewController(list, true);
        settle();
        // In both passes the panel fills the window instead of taking 300 × 200.
        EXPECT_EQ(list->view()->frame(), window()->bounds()) << withDelegate;
        // A full-screen presentation takes the presenter's view out of the window.
        EXPECT_FALSE(root->view()->window()) << withDelegate;
        // Dismissed without animation so the next pass starts with no presented controller.
        list->dismissViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(answerFullScreen->asked, 1);

    // A popover with no source view in the window is not shown.
    auto orphan = std::make_shared<PartsList>(1);
    // Even with a delegate keeping the popover style, the missing source decides the outcome.
    auto keep = std::make_shared<StyleAnswer>(UIModalPresentationNone);
    orphan->setModalPresentationStyle(UIModalPresentationPopover);
    orphan->popoverPresentationController()->setDelegate(keep);
    // No source view was set on this popover.
    root->presentViewController(orphan, true);
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

TEST(PopoverPlacement, PanelGoesWhereThereIsRoomWithItsArrowOnTheSource)
{
    using P = UIPopoverPresentationController;
    // The area the panel may use, a rectangle inset from the screen; every result must lie inside
    // it.
    const CGRect area = CGRectMake(10, 57, 370, 743);
    const struct {
        const char* what;
        CGRect anchor;
        CGSize content;
        UIPopoverArrowDirection permitted;
        UIPopoverArrowDirection direction;
        CGRect frame;
        CGPoint tip;
    } cases[] = {
        {"room below", {{150, 100}, {90, 44}}, {300, 200}, UIPopoverArrowDirectionAny, UIPopoverArrowDirectionUp,
         {{45, 157}, {300, 200}}, {195, 144}},
        {"no room below", {{150, 700}, {90, 44}}, {300, 200}, UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown,
         UIPopoverArrowDirectionDown, {{45, 487}, {300, 200}}, {195, 700}},
        {"only sideways", {{0, 400}, {40, 40}}, {300, 200}, UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionLeft,
         {{53, 320}, {300, 200}}, {40, 420}},
        {"source at the edge", {{0, 100}, {10, 10}}, {300, 200}, UIPopoverArrowDirectionUp, UIPopoverArrowDirectionUp,
         {{10, 123}, {300, 200}}, {38, 110}},
        {"too big for any side", {{150, 400}, {90, 44}}, {500, 900}, UIPopoverArrowDirectionAny,
         UIPopoverArrowDirectionUp, {{10, 457}, {370, 343}}, {195, 444}},
        {"nothing permitted counts as any", {{150, 100}, {90, 44}}, {300, 200}, 0, UIPopoverArrowDirectionUp,
         {{45, 157}, {300, 200}}, {195, 144}},
    };
    // Worked case "only sideways": the panel starts 13 points right of the source (40 + 13 = 53)
    // and is centred on the source's middle (420 − 100 = 320). "Too big for any side": the panel
    // is limited to the area's width, 370, and its height to the space below the source, 800 − 457
    // = 343.
    for (const auto& c : cases) {
        // A pure function of its arguments, so no screen or presentation is needed.
        const auto p = P::placePopover(c.anchor, c.content, area, c.permitted);
        EXPECT_EQ(p.direction, c.direction) << c.what;
        EXPECT_EQ(p.contentFrame, c.frame) << c.what << ": " << p.contentFrame.origin.x << "," << p.contentFrame.origin.y
                                           << " " << p.contentFrame.size.width << "x" << p.contentFrame.size.height;
        EXPECT_EQ(p.arrowTip, c.tip) << c.what << ": " << p.arrowTip.x << "," << p.arrowTip.y;
        // Whatever the content size, the panel never leaves the area.
        EXPECT_TRUE(CGRectContainsRect(area, p.contentFrame)) << c.what;
    }
}

} // namespace
