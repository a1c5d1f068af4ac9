// Controls driven by the finger and the keyboard through the headless input driver: buttons,
// sliders, scroll views (scrolling and zooming), text fields, and a drawing canvas that shares
// its fingers with a zooming scroll view.

#include "EventTestSupport.h"

#include "uikit/UIButton.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using ControlTest = HeadlessEventTest;

// Counts the events a control sends, by kind.
struct EventCounter {
    std::map<UIControlEvents, int> counts;
    void watch(const std::shared_ptr<UIControl>& control, std::vector<UIControlEvents> events)
    {
        for (UIControlEvents e : events)
            control->addTarget(std::weak_ptr<void>(), [this, e](const std::shared_ptr<UIControl>&) { ++counts[e]; }, e);
    }
    int operator[](UIControlEvents e) { return counts[e]; }
};

TEST_F(ControlTest, ButtonSendsTouchUpInsideOnceAndOnlyWhenReleasedInside)
{
    auto button = UIView::make<UIButton>(CGRectMake(100, 100, 100, 44));
    window()->addSubview(button);
    EventCounter events;
    events.watch(button, {UIControlEventTouchDown, UIControlEventTouchUpInside, UIControlEventTouchUpOutside,
                          UIControlEventTouchDragExit});

    input().touchDown(0, {150, 120});
    EXPECT_TRUE(button->isHighlighted());
    input().touchUp(0, {150, 120});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(events[UIControlEventTouchDown], 1);
    EXPECT_EQ(events[UIControlEventTouchUpInside], 1);

    // The finger slides off and lifts far away: no action, and no highlight once it has left.
    input().touchDown(0, {150, 120});
    input().touchMove(0, {150, 300});
    EXPECT_FALSE(button->isHighlighted());
    input().touchUp(0, {150, 300});
    EXPECT_EQ(events[UIControlEventTouchUpInside], 1);
    EXPECT_EQ(events[UIControlEventTouchUpOutside], 1);
    EXPECT_EQ(events[UIControlEventTouchDragExit], 1);

    // Disabled: the touch is taken and nothing is sent.
    button->setEnabled(false);
    input().tapView(button);
    EXPECT_EQ(events[UIControlEventTouchDown], 2);
    EXPECT_EQ(events[UIControlEventTouchUpInside], 1);
}

TEST_F(ControlTest, ButtonKeepsItsTapFromAnAncestorsTapButLosesADragToAScrollView)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 400, 300));
    scroll->setContentSize(CGSizeMake(1200, 300));
    window()->addSubview(scroll);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    scroll->addGestureRecognizer(tap);
    auto taps = GestureRecorder::attach(tap, scroll);
    auto button = UIView::make<UIButton>(CGRectMake(100, 100, 100, 44));
    scroll->addSubview(button);
    EventCounter events;
    events.watch(button, {UIControlEventTouchUpInside, UIControlEventTouchCancel});

    input().tapView(button);
    EXPECT_EQ(events[UIControlEventTouchUpInside], 1);
    EXPECT_TRUE(taps->states.empty());

    // A drag that starts on the button scrolls the bar; the button's touch is cancelled.
    input().drag({{150, 120}, {50, 120}});
    EXPECT_GT(scroll->contentOffset().x, 50);
    EXPECT_EQ(events[UIControlEventTouchUpInside], 1);
    EXPECT_EQ(events[UIControlEventTouchCancel], 1);
    EXPECT_FALSE(button->isHighlighted());

    // Elsewhere in the scroll view the ancestor's tap still works.
    input().tap({300, 250});
    EXPECT_EQ(taps->states.size(), 1u);
}

TEST_F(ControlTest, SliderDraggedEndToEndSendsMonotonicValuesAndClampsAtTheEnds)
{
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous);
        // Inside a scroll view that could scroll: dragging the thumb must not scroll it.
        auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 400, 300));
        scroll->setContentSize(CGSizeMake(1200, 300));
        window()->addSubview(scroll);
        auto slider = UIView::make<UISlider>(CGRectMake(30, 100, 340, 70));
        slider->setMinimumValue(-180);
        slider->setMaximumValue(180);
        slider->setValue(-180);
        slider->setContinuous(continuous);
        scroll->addSubview(slider);
        std::vector<float> values;
        slider->addTarget(
            std::weak_ptr<void>(),
            [&](const std::shared_ptr<UIControl>& c) {
                values.push_back(std::static_pointer_cast<UISlider>(c)->value());
            },
            UIControlEventValueChanged);

        const CGRect thumb = slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()),
                                                        slider->value());
        const CGPoint grab = slider->convertPointToView({CGRectGetMidX(thumb), CGRectGetMidY(thumb)}, nullptr);
        input().drag({grab, {grab.x + 600, grab.y}}); // well past the far end
        EXPECT_EQ(scroll->contentOffset(), CGPointZero);
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(values.size() > 1, continuous);
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_GT(values[i], values[i - 1]);
        EXPECT_EQ(values.back(), 180.0f);
        EXPECT_EQ(slider->value(), 180.0f);

        // And back past the near end.
        values.clear();
        const CGPoint far = slider->convertPointToView({slider->bounds().size.width - 14, 35}, nullptr);
        input().drag({far, {far.x - 900, far.y}});
        ASSERT_FALSE(values.empty());
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_LT(values[i], values[i - 1]);
        EXPECT_EQ(slider->value(), -180.0f);
        scroll->removeFromSuperview();
    }
}

TEST_F(ControlTest, SliderIgnoresATouchAwayFromItsThumb)
{
    auto slider = UIView::make<UISlider>(CGRectMake(30, 100, 340, 70));
    window()->addSubview(slider);
    int changes = 0;
    slider->addTarget(std::weak_ptr<void>(), [&](const std::shared_ptr<UIControl>&) { ++changes; },
                      UIControlEventValueChanged);
    input().drag({{300, 135}, {350, 135}});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(slider->value(), 0.0f);
}

class ZoomDelegate : public UIScrollViewDelegate {
public:
    UIViewPtr zooming;
    int didZoom = 0;
    UIViewPtr viewForZoomingInScrollView(const std::shared_ptr<UIScrollView>&) override { return zooming; }
    void scrollViewDidZoom(const std::shared_ptr<UIScrollView>&) override { ++didZoom; }
};

TEST_F(ControlTest, ScrollViewScrollsByDraggingAndStopsAtItsContentEdges)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(50, 50, 300, 300));
    scroll->setContentSize(CGSizeMake(300, 1000));
    window()->addSubview(scroll);

    input().drag({{200, 300}, {200, 100}}, 5);
    // The content follows the finger once the pan has begun (after its first few points).
    const CGFloat y = scroll->contentOffset().y;
    EXPECT_GT(y, 200 - 2 * UIPanGestureRecognizer::hysteresis);
    EXPECT_LE(y, 200);
    EXPECT_EQ(scroll->contentOffset().x, 0); // the content is no wider than the view

    for (int i = 0; i < 3; ++i)
        input().drag({{200, 340}, {200, 60}});
    EXPECT_EQ(scroll->contentOffset().y, 700); // the bottom edge
    for (int i = 0; i < 4; ++i)
        input().drag({{200, 60}, {200, 340}});
    EXPECT_EQ(scroll->contentOffset().y, 0); // the top edge

    // A wheel step scrolls too, within the same range.
    input().scroll({200, 200}, {0, 120});
    EXPECT_EQ(scroll->contentOffset().y, 120);
    input().scroll({200, 200}, {0, -5000});
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// A plain (vertical) wheel step over a view that only scrolls sideways scrolls it sideways, as
// desktop toolkits do; a view that scrolls down, or both ways, takes it as it is.
TEST_F(ControlTest, AVerticalWheelScrollsAViewThatOnlyScrollsSidewaysSideways)
{
    const struct {
        const char* name;
        CGSize content;
        CGPoint wheel;
        CGPoint offset;
    } cases[] = {
        {"sideways only, wheel down", {1000, 100}, {0, 40}, {40, 0}},
        {"sideways only, wheel up at the start", {1000, 100}, {0, -40}, {0, 0}},
        {"sideways only, sideways wheel", {1000, 100}, {30, 0}, {30, 0}},
        {"down only", {300, 1000}, {0, 40}, {0, 40}},
        {"both ways", {1000, 1000}, {0, 40}, {0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scroll = UIView::make<UIScrollView>(CGRectMake(50, 50, 300, 100));
        scroll->setContentSize(c.content);
        window()->addSubview(scroll);
        input().scroll({200, 100}, c.wheel);
        EXPECT_EQ(scroll->contentOffset(), c.offset);
        scroll->removeFromSuperview();
    }
}

TEST_F(ControlTest, PinchZoomsTheZoomingViewWithinTheLimitsAndTellsTheDelegate)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 400, 400));
    window()->addSubview(scroll);
    auto content = UIView::make(CGRectMake(0, 0, 400, 400));
    scroll->addSubview(content);
    scroll->setContentSize(CGSizeMake(400, 400));
    scroll->setMinimumZoomScale(0.5);
    scroll->setMaximumZoomScale(3);
    auto delegate = std::make_shared<ZoomDelegate>();
    scroll->setDelegate(delegate);

    // No zooming view yet: the pinch does not begin.
    input().pinch({200, 200}, 50, 200);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(delegate->didZoom, 0);

    delegate->zooming = content;
    input().pinch({200, 200}, 100, 150);
    EXPECT_NEAR(scroll->zoomScale(), 1.5, 1e-9);
    EXPECT_GT(delegate->didZoom, 0);
    input().pinch({200, 200}, 50, 300);
    EXPECT_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(content->frame().size, CGSizeMake(1200, 1200));
    input().pinch({200, 200}, 300, 20);
    EXPECT_EQ(scroll->zoomScale(), 0.5);
}

TEST_F(ControlTest, ZoomKeepsThePointBetweenTheFingersInPlace)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 400, 400));
    window()->addSubview(scroll);
    auto content = UIView::make(CGRectMake(0, 0, 400, 400));
    scroll->addSubview(content);
    scroll->setContentSize(CGSizeMake(400, 400));
    scroll->setMaximumZoomScale(4);
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->zooming = content;
    scroll->setDelegate(delegate);

    input().pinch({100, 300}, 60, 120);
    EXPECT_NEAR(scroll->zoomScale(), 2, 1e-9);
    // The content point (100, 300) is still under the fingers' midpoint.
    EXPECT_NEAR(content->convertPointToView({100, 300}, nullptr).x, 100, 1e-6);
    EXPECT_NEAR(content->convertPointToView({100, 300}, nullptr).y, 300, 1e-6);
}

// The drawing canvas: an overlay with a one-finger pan inside the zooming view of a scroll view
// whose own pan needs two fingers.
TEST_F(ControlTest, OneFingerDrawsOnTheCanvasTwoFingersPanAndZoomIt)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 400, 600));
    window()->addSubview(scroll);
    auto photo = UIView::make(CGRectMake(0, 0, 400, 600));
    scroll->addSubview(photo);
    scroll->setContentSize(photo->frame().size);
    scroll->setMaximumZoomScale(4);
    auto delegate = std::make_shared<ZoomDelegate>();
    delegate->zooming = photo;
    scroll->setDelegate(delegate);
    scroll->panGestureRecognizer()->setMinimumNumberOfTouches(2);
    scroll->panGestureRecognizer()->setDelaysTouchesBegan(false);
    scroll->pinchGestureRecognizer()->setDelaysTouchesBegan(false);
    auto overlay = UIView::make(photo->bounds());
    photo->addSubview(overlay);
    auto draw = std::make_shared<UIPanGestureRecognizer>();
    draw->setMaximumNumberOfTouches(1);
    overlay->addGestureRecognizer(draw);
    auto strokes = GestureRecorder::attach(draw, overlay);

    input().pinch({200, 300}, 100, 200);
    EXPECT_NEAR(scroll->zoomScale(), 2, 1e-9);
    input().twoFingerPan({200, 300}, {150, 250});
    const CGPoint offset = scroll->contentOffset();
    EXPECT_GT(offset.x, 0);
    EXPECT_TRUE(strokes->states.empty()); // two fingers never draw

    // One finger draws, with its path in the overlay's own (unzoomed) coordinates.
    const CGPoint start = overlay->convertPointFromView({200, 300}, nullptr);
    const CGPoint end = {start.x + 40, start.y + 10};
    input().drag({overlay->convertPointToView(start, nullptr), overlay->convertPointToView(end, nullptr)}, 4);
    EXPECT_EQ(scroll->contentOffset(), offset);
    ASSERT_GE(strokes->states.size(), 3u);
    EXPECT_EQ(strokes->states.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(strokes->states.back(), UIGestureRecognizerStateEnded);
    EXPECT_NEAR(strokes->locations.back().x, end.x, 1e-6);
    EXPECT_NEAR(strokes->locations.back().y, end.y, 1e-6);

    // A tap draws nothing: the pan never begins.
    strokes->states.clear();
    input().tap({200, 300});
    EXPECT_TRUE(strokes->states.empty());
}

TEST_F(ControlTest, TextFieldTakesTypingEditingKeysAndPasteWhileFirstResponder)
{
    auto field = UIView::make<UITextField>(CGRectMake(20, 100, 300, 40));
    window()->addSubview(field);
    EventCounter events;
    events.watch(field, {UIControlEventEditingDidBegin, UIControlEventEditingChanged, UIControlEventEditingDidEnd,
                         UIControlEventEditingDidEndOnExit});

    input().typeText("ignored"); // not first responder yet
    EXPECT_EQ(field->text(), "");
    input().tapView(field);
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(events[UIControlEventEditingDidBegin], 1);

    input().typeText("héllo");
    input().pressKey(UIKeyboardHIDUsageKeyboardLeftArrow);
    input().pressKey(UIKeyboardHIDUsageKeyboardLeftArrow);
    input().pressKey(UIKeyboardHIDUsageKeyboardLeftArrow);
    input().pressKey(UIKeyboardHIDUsageKeyboardDeleteOrBackspace); // takes the two-byte é
    EXPECT_EQ(field->text(), "hllo");
    input().paste("a\nb");
    EXPECT_EQ(field->text(), "ha bllo");
    input().pressKey(UIKeyboardHIDUsageKeyboardEnd);
    input().pressKey(UIKeyboardHIDUsageKeyboardDeleteOrBackspace);
    input().pressKey(UIKeyboardHIDUsageKeyboardHome);
    input().pressKey(UIKeyboardHIDUsageKeyboardDeleteForward);
    input().pressKey(UIKeyboardHIDUsageKeyboardRightArrow);
    input().typeText("!");
    EXPECT_EQ(field->text(), "a! bll");
    EXPECT_EQ(events[UIControlEventEditingChanged], 6);

    input().pressKey(UIKeyboardHIDUsageKeyboardReturnOrEnter);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(events[UIControlEventEditingDidEndOnExit], 1);
    EXPECT_EQ(events[UIControlEventEditingDidEnd], 1);
    input().typeText("more");
    EXPECT_EQ(field->text(), "a! bll");

    // A field that leaves the window stops getting keys.
    input().tapView(field);
    field->removeFromSuperview();
    input().typeText("x");
    EXPECT_EQ(field->text(), "a! bll");
    EXPECT_FALSE(field->isFirstResponder());
}

} // namespace
