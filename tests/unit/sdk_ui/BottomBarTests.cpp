// The main bar's pitch and tool hiding, on bars built in code.

#include "QPPhotoEditorUIUtils.h"
#include "SdkUiTestSupport.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"

#include <algorithm>
#include <map>
#include <optional>

using namespace sdkui;

namespace {

std::map<NSInteger, double> centresByTag(const UIViewPtr& content)
{
    std::map<NSInteger, double> centres;
    for (const UIViewPtr& view : content->subviews())
        centres[view->tag()] = view->center().x;
    return centres;
}

} // namespace

TEST(BottomBar, PitchIsMeasuredBetweenTheFrameAndRoundButtonsTruncatedTowardZero)
{
    struct Case {
        const char* name;
        std::optional<double> frameCentre, roundCentre; // tags 2 and 4; none: the view is missing
        bool nested;                                     // inside a wrapper view, not direct subviews
        int32_t pitch;
    };
    const Case cases[] = {
        {"whole points", 105, 175, false, 70},
        {"a fraction is cut, not rounded", 105, 175.9, false, 70},
        {"found below the content view's children", 105, 175, true, 70},
        {"missing round button counts as centre 0", 105.6, std::nullopt, false, -105},
        {"missing frame button counts as centre 0", std::nullopt, 64.99, false, 64},
        {"neither", std::nullopt, std::nullopt, false, 0},
    };
    for (const Case& c : cases) {
        auto content = UIView::make(CGRectMake(0, 0, 400, 80));
        UIViewPtr parent = content;
        if (c.nested) {
            parent = UIView::make(CGRectMake(0, 0, 400, 80));
            content->addSubview(parent);
        }
        // The filter button's tag 0 and an untagged view never take part.
        parent->addSubview(UIView::make<UIButton>(CGRectMake(10, 4, 50, 50)));
        for (auto [tag, centre] : {std::pair{2, c.frameCentre}, std::pair{4, c.roundCentre}}) {
            if (!centre)
                continue;
            auto view = UIView::make<UIButton>(CGRectMake(0, 4, 50, 50));
            view->setCenter(CGPointMake(*centre, 29));
            view->setTag(tag);
            parent->addSubview(view);
        }
        EXPECT_EQ(QPPhotoEditorUIUtils::getDistanceUnitInBottomContentView(content), c.pitch) << c.name;
    }
    EXPECT_EQ(QPPhotoEditorUIUtils::getDistanceUnitInBottomContentView(makeMainBar()), 70);
    EXPECT_EQ(QPPhotoEditorUIUtils::getDistanceUnitInBottomContentView(nullptr), 0);
}

TEST(BottomBar, HidingDropsTheToolsViewsAndMovesTheOnesToTheirRightLeft)
{
    struct Case {
        const char* name;
        std::vector<int32_t> tools;
        std::vector<NSInteger> dropped;
        // Views tagged at least `first` move left by `points` (the last matching entry counts).
        std::vector<std::pair<NSInteger, double>> moves;
    };
    const Case cases[] = {
        {"contrast", {TOOL_CONTRAST}, {8, 9}, {{10, 70}}},
        {"the last tool: nothing moves", {TOOL_TEXT}, {30, 31}, {}},
        {"filter (tag 0) and frame", {TOOL_FILTER, TOOL_FRAME}, {0, 1, 2, 3}, {{4, 140}}},
        {"filter alone: button and caption both go", {TOOL_FILTER}, {0, 1}, {{2, 70}}},
        {"TOOL_SDK: no view of its own", {TOOL_SDK}, {}, {}},
        {"text, then filter", {TOOL_TEXT, TOOL_FILTER}, {30, 31, 0, 1}, {{2, 70}}},
        {"crop and an unknown tool", {TOOL_CROP, 40}, {12, 13}, {{14, 70}}},
        // Tags compare as signed numbers: every tag is above -1's caption tag.
        {"a negative identifier", {-1}, {}, {{0, 70}}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        UIViewPtr content = makeMainBar();
        // The content view carries the default tag 0 too; it must stay what it is.
        ASSERT_EQ(content->tag(), 0);
        const std::vector<UIViewPtr> before = content->subviews();
        const std::map<NSInteger, double> centres = centresByTag(content);

        EXPECT_EQ(QPPhotoEditorUIUtils::hideTools(c.tools, content, 70), content) << c.name;

        std::vector<UIViewPtr> expected;
        for (const UIViewPtr& view : before) {
            const bool dropped = std::find(c.dropped.begin(), c.dropped.end(), view->tag()) != c.dropped.end();
            if (dropped)
                EXPECT_FALSE(view->superview()) << c.name << ": tag " << view->tag();
            else
                expected.push_back(view);
        }
        // The views left keep their order, and only their x changes.
        EXPECT_EQ(content->subviews(), expected) << c.name;
        for (const UIViewPtr& view : expected) {
            double move = 0;
            for (const auto& [first, points] : c.moves) {
                if (view->tag() >= first)
                    move = points;
            }
            EXPECT_EQ(view->center().x, centres.at(view->tag()) - move) << c.name << ": tag " << view->tag();
            EXPECT_EQ(view->center().y, view->tag() % 2 ? 67 : 29) << c.name;
        }
    }
}

TEST(BottomBar, HidingWithoutAContentViewGivesNone)
{
    EXPECT_FALSE(QPPhotoEditorUIUtils::hideTools({TOOL_FILTER}, nullptr, 70));
}
