// The video part chooser: its rows, what a tapped row reports and when, and the popover that stays
// a popover on a phone. The chooser is set up as the media flow does it: 300 x 200 points,
// anchored at a button near the bottom of the screen, arrows up or down.

#include "ControllerTestSupport.h"

#include "AlwaysPresentAsPopover.h"
#include "ArrayChoiceTableViewController.h"

#include "uikit/UIButton.h"
#include "uikit/UIPopoverPresentationController.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

class ChooserTest : public ControllerTest {
protected:
    std::shared_ptr<UIButton> mediaButton;
    std::vector<int64_t> reported;
    // Whether the popover had left the screen each time a part was reported.
    std::vector<bool> goneWhenReported;

    void SetUp() override
    {
        ControllerTest::SetUp();
        mediaButton = UIButton::buttonWithType(UIButtonTypeSystem);
        mediaButton->setFrame(CGRectMake(120, 720, 150, 44));
        mediaButton->setTitle("Send Media", UIControlStateNormal);
        root->view()->addSubview(mediaButton);
    }

    // Presents a chooser of `parts` parts over the root screen and lets it settle. The test keeps
    // no reference of its own: the presenter is the only owner, as in the app.
    std::weak_ptr<ArrayChoiceTableViewController> presentChooser(int64_t parts, bool withCallback = true)
    {
        auto list = ArrayChoiceTableViewController::initWithNumberOfParts(parts);
        EXPECT_TRUE(list);
        if (!list)
            return {};
        list->setPreferredContentSize(CGSizeMake(300, 200));
        if (withCallback) {
            list->setDidSelectPart([this](int64_t part) {
                reported.push_back(part);
                goneWhenReported.push_back(!root->presentedViewController() && !chooser()->view()->window());
            });
        }
        list->setModalPresentationStyle(UIModalPresentationPopover);
        auto popover = list->popoverPresentationController();
        EXPECT_TRUE(popover);
        if (!popover)
            return {};
        popover->setDelegate(AlwaysPresentAsPopover::shared());
        popover->setSourceView(mediaButton);
        popover->setSourceRect(mediaButton->bounds());
        popover->setPermittedArrowDirections(UIPopoverArrowDirectionUp | UIPopoverArrowDirectionDown);
        root->presentViewController(list, true);
        settle();
        m_chooser = list;
        return list;
    }

    std::shared_ptr<ArrayChoiceTableViewController> chooser() const { return m_chooser.lock(); }

    std::vector<std::string> rowTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& cell : chooser()->tableView()->visibleCells())
            texts.push_back(cell->textLabel()->text().value_or(""));
        return texts;
    }

private:
    std::weak_ptr<ArrayChoiceTableViewController> m_chooser;
};

TEST_F(ChooserTest, TappedRowReportsItsPartOnceThePopoverHasGone)
{
    auto weak = presentChooser(3);
    ASSERT_TRUE(chooser());
    EXPECT_EQ(rowTexts(), std::vector<std::string>({"Video Part 1", "Video Part 2", "Video Part 3"}));

    quickTap(HeadlessInput::screenCenterOfView(input().findViewWithText("Video Part 3")));
    // Nothing is reported while the popover is still on its way out.
    EXPECT_TRUE(reported.empty());
    settle();
    EXPECT_EQ(reported, std::vector<int64_t>({2}));
    EXPECT_EQ(goneWhenReported, std::vector<bool>({true}));
    EXPECT_FALSE(root->presentedViewController());
    // Once it has reported, nothing holds the list any more.
    EXPECT_TRUE(weak.expired());
}

TEST_F(ChooserTest, StaysAPopoverWithAnArrowOnAPhoneAndATapOutsideReportsNothing)
{
    ASSERT_TRUE(UIPresentationController::isCompactWidth(*window()));
    presentChooser(3);
    auto list = chooser();
    ASSERT_TRUE(list);
    auto popover = list->popoverPresentationController();
    EXPECT_EQ(list->presentationController(), popover);
    // No room below the button: the panel sits above it with its arrow pointing down at it.
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown);
    const CGRect frame = {list->view()->convertPointToView(CGPointZero, nullptr), list->view()->bounds().size};
    EXPECT_EQ(frame.size, CGSizeMake(300, 200));
    EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMinY(mediaButton->frame()));
    // The screen under it stays.
    EXPECT_TRUE(root->view()->window());
    list.reset();

    input().tap(CGPointMake(195, 150));
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(reported.empty());
}

TEST_F(ChooserTest, RowWithoutACallbackJustClosesTheList)
{
    presentChooser(2, /*withCallback=*/false);
    ASSERT_TRUE(input().tapView(input().findViewWithText("Video Part 2")));
    settle();
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(ChooserTest, NoPartsShowNoRows)
{
    presentChooser(0);
    ASSERT_TRUE(chooser());
    EXPECT_EQ(chooser()->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(rowTexts().empty());
    // A tap on the empty list chooses nothing and leaves it up.
    input().tap(HeadlessInput::screenCenterOfView(chooser()->view()));
    settle();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(root->presentedViewController());
}

TEST(VideoPartChooser, PartsAndRowTexts)
{
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t parts;
        NSInteger row;
        const char* text; // null: the row has no text
    } cases[] = {
        {1, 0, "Video Part 1"},
        {12, 11, "Video Part 12"},
        {12, 12, nullptr},
        {12, -1, nullptr},
        // A damaged video's absurd count neither allocates nor overflows.
        {most, most - 1, "Video Part 9223372036854775807"},
    };
    for (const auto& c : cases) {
        auto list = ArrayChoiceTableViewController::initWithNumberOfParts(c.parts);
        ASSERT_TRUE(list) << c.parts;
        EXPECT_EQ(list->parts().size(), static_cast<uint64_t>(c.parts));
        EXPECT_EQ(list->parts().back(), c.parts - 1);
        EXPECT_EQ(list->tableViewNumberOfRowsInSection(nullptr, 3), c.parts);
        auto cell = list->tableViewCellForRowAtIndexPath(nullptr, NSIndexPath::indexPathForRow(c.row, 0));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text().value_or(""), c.text ? c.text : "") << c.parts << " row " << c.row;
    }
    EXPECT_TRUE(ArrayChoiceTableViewController::initWithNumberOfParts(0)->parts().empty());
    EXPECT_FALSE(ArrayChoiceTableViewController::initWithNumberOfParts(-1));
}

TEST(VideoPartChooser, SharedPopoverDelegateIsOneInstanceThatKeepsPopovers)
{
    auto shared = AlwaysPresentAsPopover::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(AlwaysPresentAsPopover::shared(), shared);
    EXPECT_EQ(shared->adaptivePresentationStyleForPresentationController(nullptr), UIModalPresentationNone);
}

// The chooser as the user sees it on a 390 x 844 point screen at scale 3, written next to the
// test program (chooser_popover.png) for looking at.
class ChooserLook : public ChooserTest {
protected:
    CGFloat screenScale() const override { return 3; }
};

TEST_F(ChooserLook, PopoverOverAPlainScreen)
{
    root->view()->setBackgroundColor(UIColor::whiteColor());
    presentChooser(5);
    ASSERT_TRUE(chooser());
    saveScreenshot("chooser_popover");
    auto shot = screen().screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 1170u);
    EXPECT_EQ(shot->height(), 2532u);
    // The row text is dark on the white panel.
    auto firstRow = input().findViewWithText("Video Part 1");
    ASSERT_TRUE(firstRow);
    const CGRect label = {firstRow->convertPointToView(CGPointZero, nullptr), firstRow->bounds().size};
    bool darkText = false;
    for (CGFloat x = CGRectGetMinX(label); x < CGRectGetMinX(label) + 40; x += 1.0 / 3)
        darkText |= shot->pixelAt(size_t(x * 3), size_t(CGRectGetMidY(label) * 3)).r < 100;
    EXPECT_TRUE(darkText);
}

} // namespace
