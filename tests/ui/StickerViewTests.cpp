// The sticker view driven by a finger on the headless screen: its minimum size and corner angle,
// resizing and turning by the handle, moving within its parent, pinching, the handles' taps, the
// current-sticker mark, translucency and the delegate's callbacks; and the text label's font fit.

#include "EventTestSupport.h"

#include "LabelWithAdaptiveTextHeight.h"
#include "StickerBorderView.h"
#include "StickerView.h"

#include "backends/sdl/SDLInputMapper.h"
#include "coregraphics/CGPixelBuffer.h"
#include "uikit/UIFont.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Records the callbacks it answers for.
class RecordingDelegate : public StickerViewDelegate {
public:
    std::set<std::string> answers = {"stickerViewDidBeginEditing:", "stickerViewDidEndEditing:",
                                     "stickerViewDidCancelEditing:", "stickerViewDidClose:",
                                     "stickerViewDidCustomButtonTap:"};
    std::vector<std::string> calls;

    bool respondsToSelector(std::string_view selector) const override { return answers.count(std::string(selector)) > 0; }
    void stickerViewDidBeginEditing(const std::shared_ptr<StickerView>&) override { calls.push_back("begin"); }
    void stickerViewDidEndEditing(const std::shared_ptr<StickerView>&) override { calls.push_back("end"); }
    void stickerViewDidCancelEditing(const std::shared_ptr<StickerView>&) override { calls.push_back("cancel"); }
    void stickerViewDidClose(const std::shared_ptr<StickerView>&) override { calls.push_back("close"); }
    void stickerViewDidCustomButtonTap(const std::shared_ptr<StickerView>&) override { calls.push_back("custom"); }
};

// The transform's rotation and scale.
double rotationOf(const CGAffineTransform& t) { return std::atan2(t.b, t.a); }
double scaleOf(const CGAffineTransform& t) { return std::hypot(t.a, t.b); }

class StickerViewTest : public HeadlessEventTest {
public:
    // The stickers' parent: 300 x 400 points at the window's origin, so its coordinates are
    // screen points.
    UIViewPtr parent;

    void SetUp() override
    {
        HeadlessEventTest::SetUp();
        parent = UIView::make(CGRectMake(0, 0, 300, 400));
        window()->addSubview(parent);
    }

    // A sticker of `size` centred at `centre` in the parent, with a plain content view.
    std::shared_ptr<StickerView> addSticker(CGSize size, CGPoint centre, const UIViewPtr& to = nullptr)
    {
        auto sticker = UIView::make<StickerView>(CGRectMake(0, 0, size.width, size.height));
        sticker->setContentView(UIView::make(CGRectMake(0, 0, size.width, size.height)));
        (to ? to : parent)->addSubview(sticker);
        sticker->setCenter(centre);
        return sticker;
    }

    // The screen point of a point in the sticker's own coordinates.
    static CGPoint onScreen(const std::shared_ptr<StickerView>& sticker, CGPoint own)
    {
        return sticker->convertPointToView(own, nullptr);
    }
    static CGPoint resizeHandleCentre(const std::shared_ptr<StickerView>& sticker)
    {
        return onScreen(sticker, CGPointMake(CGRectGetMidX(sticker->resizingControl->frame()),
                                             CGRectGetMidY(sticker->resizingControl->frame())));
    }

    // Puts a finger on the resize handle and moves it right until the drag has begun (the pan's
    // threshold), so that every later move is one change event. Returns the finger's position.
    CGPoint grabResizeHandle(const std::shared_ptr<StickerView>& sticker)
    {
        CGPoint p = resizeHandleCentre(sticker);
        input().touchDown(0, p);
        p.x += UIPanGestureRecognizer::hysteresis + 1;
        input().touchMove(0, p);
        return p;
    }
};

// --- Building ---

TEST_F(StickerViewTest, MinimumSizeKeepsTheStartingProportionsAndTheCornerAngleIsTakenOnce)
{
    struct Case {
        CGSize size;
        double minWidth, minHeight;
    };
    const Case cases[] = {
        {{200, 100}, 100, 50},  // half the size
        {{80, 60}, 48, 36},     // half would be under 48 wide
        {{96, 300}, 48, 150},   // exactly 48: half the size
        {{40, 40}, 48, 48},     // smaller than the floor: the minimum is larger than the sticker
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        auto sticker = UIView::make<StickerView>(CGRectMake(7, 9, c.size.width, c.size.height));
        EXPECT_DOUBLE_EQ(sticker->minWidth(), c.minWidth);
        EXPECT_DOUBLE_EQ(sticker->minHeight(), c.minHeight);
        EXPECT_DOUBLE_EQ(sticker->deltaAngle, std::atan2(c.size.height / 2, c.size.width / 2));
    }
    auto sticker = UIView::make<StickerView>(CGRectMake(0, 0, 200, 100));
    EXPECT_NEAR(sticker->deltaAngle, 0.4636, 1e-4);
    // A later size does not change it.
    sticker->setFrame(CGRectMake(0, 0, 100, 300));
    EXPECT_NEAR(sticker->deltaAngle, 0.4636, 1e-4);
}

TEST_F(StickerViewTest, LayoutKeepsContentBorderAndHandlesAtTheirPlacesAndOrder)
{
    auto sticker = UIView::make<StickerView>(CGRectMake(0, 0, 200, 100));
    // Right after building: border hidden, all three handles showing, the defaults set.
    EXPECT_TRUE(sticker->isEditingHandlesHidden());
    EXPECT_FALSE(sticker->deleteControl->isHidden());
    EXPECT_FALSE(sticker->resizingControl->isHidden());
    EXPECT_FALSE(sticker->customControl->isHidden());
    EXPECT_TRUE(sticker->preventsPositionOutsideSuperview());
    EXPECT_FALSE(sticker->preventsResizing());
    EXPECT_FALSE(sticker->preventsDeleting());
    EXPECT_TRUE(sticker->preventsCustomButton());
    EXPECT_TRUE(sticker->translucencySticker());
    EXPECT_FALSE(sticker->isCurrentStickerView());

    auto content = UIView::make(CGRectMake(0, 0, 20, 20));
    auto picture = UIView::make(CGRectMake(3, 3, 5, 5));
    content->addSubview(picture);
    sticker->setContentView(content);
    const std::vector<UIViewPtr> order = {content, sticker->borderView, sticker->resizingControl, sticker->deleteControl,
                                          sticker->customControl};
    EXPECT_EQ(sticker->subviews(), order);

    for (CGSize size : {CGSizeMake(200, 100), CGSizeMake(120, 260)}) {
        sticker->setFrame(CGRectMake(10, 20, size.width, size.height));
        const CGFloat w = size.width, h = size.height;
        EXPECT_EQ(content->frame(), CGRectMake(10, 10, w - 20, h - 20));
        EXPECT_EQ(content->autoresizingMask(), 18u);
        EXPECT_EQ(picture->frame(), CGRectMake(0, 0, w - 20, h - 20));
        EXPECT_EQ(picture->autoresizingMask(), 18u);
        EXPECT_EQ(sticker->borderView->frame(), CGRectMake(5, 5, w - 10, h - 10));
        EXPECT_EQ(sticker->deleteControl->frame(), CGRectMake(0, 0, 36, 36));
        EXPECT_EQ(sticker->resizingControl->frame(), CGRectMake(w - 36, h - 36, 36, 36));
        EXPECT_EQ(sticker->customControl->frame(), CGRectMake(w - 36, 0, 36, 36));
    }

    // A new content replaces the old one, under the frame and the handles.
    auto other = UIView::make(CGRectMake(0, 0, 1, 1));
    sticker->setContentView(other);
    EXPECT_FALSE(content->superview());
    EXPECT_EQ(sticker->subviews().front(), other);
    EXPECT_EQ(sticker->subviews().back(), sticker->customControl);
}

TEST_F(StickerViewTest, HandlesFollowTheirPreventsFlagsAndSetButtonTakesOnlyKnownCodes)
{
    auto sticker = UIView::make<StickerView>(CGRectMake(0, 0, 200, 100));
    sticker->setPreventsDeleting(true);
    sticker->setPreventsCustomButton(false);
    sticker->setPreventsResizing(true);
    sticker->showEditingHandles();
    EXPECT_FALSE(sticker->isEditingHandlesHidden());
    EXPECT_TRUE(sticker->deleteControl->isHidden());
    EXPECT_FALSE(sticker->customControl->isHidden());
    EXPECT_TRUE(sticker->resizingControl->isHidden());
    sticker->hideEditingHandles();
    EXPECT_TRUE(sticker->isEditingHandlesHidden());
    EXPECT_TRUE(sticker->deleteControl->isHidden() && sticker->customControl->isHidden() && sticker->resizingControl->isHidden());

    auto icon = UIImage::imageWithCGImage(CGImage::createWithPixels(CGPixelBuffer::createUninitialized(2, 2)));
    const UIImagePtr before[] = {sticker->deleteControl->image(), sticker->resizingControl->image(),
                                 sticker->customControl->image()};
    for (int32_t code : {0, 4, -1}) {
        sticker->setButton(code, icon);
        EXPECT_EQ(sticker->deleteControl->image(), before[0]);
        EXPECT_EQ(sticker->resizingControl->image(), before[1]);
        EXPECT_EQ(sticker->customControl->image(), before[2]);
    }
    sticker->setButton(StickerView::kDeleteHandle, icon);
    sticker->setButton(StickerView::kResizeHandle, icon);
    sticker->setButton(StickerView::kCustomHandle, icon);
    EXPECT_EQ(sticker->deleteControl->image(), icon);
    EXPECT_EQ(sticker->resizingControl->image(), icon);
    EXPECT_EQ(sticker->customControl->image(), icon);
}

// --- Resizing and turning ---

// Each row drags the resize handle of a sticker that does not turn (preventsResizing), so the
// finger's travel along x is the travel along the sticker's own x axis.
TEST_F(StickerViewTest, ResizeDragFollowsTheFingerInProportionDropsBigStepsAndResetsBelowTheMinimum)
{
    struct Case {
        const char* what;
        CGSize size;
        std::vector<CGFloat> steps; // finger travel along x per change event
        std::vector<CGSize> after;  // bounds size after each event
    };
    const Case cases[] = {
        {"ten points right", {200, 100}, {10}, {{210, 105}}},
        {"a 60-point step is dropped, the next measures from there", {200, 100}, {60, 5}, {{200, 100}, {205, 102.5}}},
        {"a 40-point step that makes the height change 60 is dropped", {200, 300}, {40}, {{200, 300}}},
        {"below the minimum, the next event resets to the minimum plus one",
         {80, 60},
         {-32, -20, 7},
         {{48, 36}, {28, 21}, {49, 37}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sticker = addSticker(c.size, CGPointMake(150, 200));
        sticker->setPreventsResizing(true);
        CGPoint finger = grabResizeHandle(sticker);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            finger.x += c.steps[i];
            input().touchMove(0, finger);
            EXPECT_NEAR(sticker->bounds().size.width, c.after[i].width, 1e-4) << "event " << i;
            EXPECT_NEAR(sticker->bounds().size.height, c.after[i].height, 1e-4) << "event " << i;
            EXPECT_EQ(sticker->center(), CGPointMake(150, 200));
            EXPECT_TRUE(CGAffineTransformIsIdentity(sticker->transform()));
            EXPECT_EQ(sticker->resizingControl->frame().origin,
                      CGPointMake(sticker->bounds().size.width - 36, sticker->bounds().size.height - 36));
        }
        input().touchUp(0, finger);
        sticker->removeFromSuperview();
    }
}

TEST_F(StickerViewTest, ResizeDragTurnsTheCornerTowardsTheFingerAbsolutelyAndDropsAPinchScale)
{
    auto sticker = addSticker(CGSizeMake(200, 100), CGPointMake(150, 200));
    sticker->showEditingHandles();
    // An earlier pinch to twice the size and an earlier turn count for nothing.
    sticker->setTransform(CGAffineTransformScale(CGAffineTransformMakeRotation(1.0), 2, 2));
    CGPoint finger = resizeHandleCentre(sticker);
    input().touchDown(0, finger);
    // Round the centre, a few degrees per event, to a quarter turn clockwise past the corner's
    // first direction (deltaAngle).
    const CGPoint c = sticker->center();
    const double radius = std::hypot(finger.x - c.x, finger.y - c.y);
    const double start = std::atan2(finger.y - c.y, finger.x - c.x);
    const double target = sticker->deltaAngle + M_PI / 2;
    const int steps = 40;
    for (int i = 1; i <= steps; ++i) {
        const double a = start + (target - start) * i / steps;
        finger = CGPointMake(c.x + radius * std::cos(a), c.y + radius * std::sin(a));
        input().touchMove(0, finger);
    }
    // Pointing straight at the finger: a quarter turn clockwise, no scale left.
    EXPECT_NEAR(rotationOf(sticker->transform()), M_PI / 2, 1e-5);
    EXPECT_NEAR(scaleOf(sticker->transform()), 1, 1e-6);
    EXPECT_EQ(sticker->borderView->frame(), CGRectInset(sticker->bounds(), 5, 5));
    input().touchUp(0, finger);
    EXPECT_EQ(sticker->center(), c);
}

TEST_F(StickerViewTest, PinchScalesByEachEventsChangeWithoutLimitsEvenWithHandlesHidden)
{
    auto sticker = addSticker(CGSizeMake(200, 200), CGPointMake(150, 200));
    sticker->hideEditingHandles();
    input().pinch(CGPointMake(150, 200), 60, 150);
    EXPECT_NEAR(scaleOf(sticker->transform()), 2.5, 1e-6);
    EXPECT_EQ(sticker->bounds().size, CGSizeMake(200, 200));
    input().pinch(CGPointMake(150, 200), 160, 16);
    EXPECT_NEAR(scaleOf(sticker->transform()), 0.25, 1e-6);
    EXPECT_EQ(sticker->alpha(), 1.0);
}

// --- Moving ---

TEST_F(StickerViewTest, AMoveKeepsTheUntransformedBoxInsideTheParentWhenAsked)
{
    struct Case {
        CGFloat width;
        CGFloat toX;        // where the move asks the centre to go
        CGFloat expectedX;
    };
    // A 300-point-wide parent.
    const Case cases[] = {
        {100, 150, 150}, {100, 20, 50}, {100, 280, 250}, {100, 250, 250},
        // Wider than the parent: the lower limit wins, its left edge on the parent's.
        {400, 150, 200}, {400, -80, 200}, {400, 900, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " to " + std::to_string(c.toX));
        auto sticker = addSticker(CGSizeMake(c.width, 80), CGPointMake(150, 200));
        // A turn does not count: the limit is the untransformed box.
        sticker->setTransform(CGAffineTransformMakeRotation(0.7));
        sticker->touchStart = CGPointMake(150, 200);
        sticker->translateUsingTouchLocation(CGPointMake(c.toX, 200));
        EXPECT_EQ(sticker->center().x, c.expectedX);
        sticker->removeFromSuperview();
    }
    // Without the limit it goes where the finger takes it, also off the parent.
    auto free = addSticker(CGSizeMake(100, 80), CGPointMake(150, 200));
    free->setPreventsPositionOutsideSuperview(false);
    free->touchStart = CGPointMake(150, 200);
    free->translateUsingTouchLocation(CGPointMake(-30, 450));
    EXPECT_EQ(free->center(), CGPointMake(-30, 450));
}

TEST_F(StickerViewTest, OneFingerMovesTheBodyButNotFromTheResizeHandleNorWhileHandlesAreHidden)
{
    auto sticker = addSticker(CGSizeMake(120, 80), CGPointMake(150, 200));
    sticker->showEditingHandles();
    input().drag({{150, 200}, {180, 230}});
    EXPECT_EQ(sticker->center(), CGPointMake(180, 230));
    EXPECT_TRUE(sticker->isCurrentStickerView());

    // Within the resize handle, before its drag begins, the body stays put.
    const CGPoint handle = resizeHandleCentre(sticker);
    input().touchDown(0, handle);
    input().touchMove(0, CGPointMake(handle.x + 4, handle.y + 4));
    EXPECT_EQ(sticker->center(), CGPointMake(180, 230));
    input().touchUp(0, CGPointMake(handle.x + 4, handle.y + 4));

    // Handles hidden: no move, but lifting the finger still marks it.
    sticker->hideEditingHandles();
    sticker->setIsCurrentStickerView(false);
    input().drag({{180, 230}, {120, 150}});
    EXPECT_EQ(sticker->center(), CGPointMake(180, 230));
    EXPECT_TRUE(sticker->isCurrentStickerView());
}

// --- Handle taps, the mark, translucency and the delegate ---

TEST_F(StickerViewTest, DeleteHandleReportsThenRemovesUnlessPrevented)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    for (bool prevents : {false, true}) {
        SCOPED_TRACE(prevents ? "prevents deleting" : "deletes");
        auto sticker = addSticker(CGSizeMake(160, 100), CGPointMake(150, 200));
        sticker->setPreventsDeleting(prevents);
        sticker->showEditingHandles();
        // The handle shows only while deleting is allowed; its tap is what counts here.
        sticker->showDelHandle();
        sticker->setStickerViewDelegate(delegate);
        delegate->calls.clear();
        input().tap(onScreen(sticker, CGPointMake(18, 18)));
        EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "close"), 1);
        EXPECT_EQ(sticker->superview() == parent, prevents);
        sticker->removeFromSuperview();
    }
}

TEST_F(StickerViewTest, CustomHandleReportsOnlyWhenAllowed)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto sticker = addSticker(CGSizeMake(160, 100), CGPointMake(150, 200));
    sticker->showEditingHandles();
    sticker->showCustomHandle(); // shown, but still prevented
    sticker->setStickerViewDelegate(delegate);
    const CGPoint custom = onScreen(sticker, CGPointMake(160 - 18, 18));
    input().tap(custom);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "custom"), 0);
    sticker->setPreventsCustomButton(false);
    input().tap(custom);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "custom"), 1);
}

TEST_F(StickerViewTest, ATouchEndingOnAStickerMarksItAmongItsSiblingsOnly)
{
    auto a = addSticker(CGSizeMake(80, 80), CGPointMake(60, 60));
    auto b = addSticker(CGSizeMake(80, 80), CGPointMake(160, 60));
    auto c = addSticker(CGSizeMake(80, 80), CGPointMake(60, 300));
    auto plain = UIView::make(CGRectMake(200, 200, 10, 10));
    parent->addSubview(plain); // not a sticker: left alone
    auto elsewhere = UIView::make(CGRectMake(0, 450, 300, 200));
    window()->addSubview(elsewhere);
    auto d = addSticker(CGSizeMake(80, 80), CGPointMake(150, 100), elsewhere);
    for (const auto& s : {a, b, c, d})
        s->showEditingHandles();
    a->setIsCurrentStickerView(true);
    c->setIsCurrentStickerView(true);
    d->setIsCurrentStickerView(true);

    input().tap(CGPointMake(160, 60));
    EXPECT_TRUE(b->isCurrentStickerView());
    EXPECT_FALSE(a->isCurrentStickerView());
    EXPECT_FALSE(c->isCurrentStickerView());
    EXPECT_TRUE(d->isCurrentStickerView());

    // Handles and look do not change; a sticker without a parent marks only itself.
    EXPECT_FALSE(b->isEditingHandlesHidden());
    auto alone = UIView::make<StickerView>(CGRectMake(0, 0, 80, 80));
    alone->setCurrentStickerView();
    EXPECT_TRUE(alone->isCurrentStickerView());
}

TEST_F(StickerViewTest, TranslucentWhileTouchedOrDraggedOnlyWhenAsked)
{
    for (bool translucent : {true, false}) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        auto sticker = addSticker(CGSizeMake(160, 100), CGPointMake(150, 200));
        sticker->setTranslucencySticker(translucent);
        sticker->showEditingHandles();
        const double during = translucent ? 0.65 : 1.0;

        input().touchDown(0, CGPointMake(150, 200));
        EXPECT_DOUBLE_EQ(sticker->alpha(), during);
        input().touchMove(0, CGPointMake(160, 210));
        EXPECT_DOUBLE_EQ(sticker->alpha(), during);
        input().touchUp(0, CGPointMake(160, 210));
        EXPECT_DOUBLE_EQ(sticker->alpha(), 1.0);

        // A resize drag: translucent from its start to its end.
        CGPoint finger = grabResizeHandle(sticker);
        finger.x += 4;
        input().touchMove(0, finger);
        EXPECT_DOUBLE_EQ(sticker->alpha(), during);
        input().touchUp(0, finger);
        EXPECT_DOUBLE_EQ(sticker->alpha(), 1.0);
        sticker->removeFromSuperview();
    }
}

TEST_F(StickerViewTest, CallbacksGoOnlyToADelegateThatAnswersForThem)
{
    auto sticker = addSticker(CGSizeMake(160, 100), CGPointMake(150, 200));
    sticker->showEditingHandles();
    auto delegate = std::make_shared<RecordingDelegate>();
    sticker->setStickerViewDelegate(delegate);

    input().drag({{150, 200}, {170, 200}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "end"}));

    // A recogniser taking the finger cancels it for the sticker; a resize drag the platform
    // cancels does not leave the sticker translucent.
    delegate->calls.clear();
    grabResizeHandle(sticker);
    EXPECT_DOUBLE_EQ(sticker->alpha(), 0.65);
    UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "cancel"}));
    EXPECT_DOUBLE_EQ(sticker->alpha(), 1.0);

    // Begin goes out only while the handles show; end always.
    delegate->calls.clear();
    sticker->hideEditingHandles();
    input().tap(sticker->convertPointToView(CGPointMake(80, 50), nullptr));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"end"}));

    // A delegate that answers for none hears nothing; nor does anyone once it is gone.
    sticker->showEditingHandles();
    delegate->answers.clear();
    delegate->calls.clear();
    input().drag({{170, 200}, {150, 200}});
    EXPECT_TRUE(delegate->calls.empty());
    std::weak_ptr<RecordingDelegate> weak = delegate;
    delegate.reset();
    EXPECT_FALSE(sticker->stickerViewDelegate());
    input().drag({{150, 200}, {170, 200}});
    EXPECT_NEAR(sticker->center().x, 170, 1e-9);
}

TEST_F(StickerViewTest, BorderIsAGreyLineOnTheContentsEdge)
{
    screen().runUntilIdle();
    auto sticker = addSticker(CGSizeMake(100, 60), CGPointMake(100, 100));
    sticker->contentView()->setBackgroundColor(UIColor::clearColor());
    parent->setBackgroundColor(UIColor::whiteColor());
    sticker->showEditingHandles();
    sticker->hideDelHandle();
    screen().runForSeconds(0.1);
    auto shot = screen().screenshot();
    ASSERT_TRUE(shot);
    // The content's edge runs at x 60 and x 140 (the sticker spans 50...150); the line is one
    // point wide at 50 % grey, so it shares the two pixel columns it straddles.
    const int left = shot->pixelAt(59, 100).r, right = shot->pixelAt(60, 100).r;
    EXPECT_LT(std::min(left, right), 215);
    EXPECT_GE(std::min(left, right), 120);
    EXPECT_EQ(shot->pixelAt(100, 100).r, 255);
    EXPECT_EQ(shot->pixelAt(54, 100).r, 255);
}

// --- From the desktop window ---

// The mouse on the resize handle resizes and turns; Ctrl + wheel over the sticker pinches it, also
// once it has become small.
TEST_F(StickerViewTest, MouseAndCtrlWheelReachTheHandleAndThePinch)
{
    SDLInputMapper mapper;
    mapper.setViewport(SDLViewport(CGSizeMake(400, 700), CGSizeMake(400, 700), CGSizeMake(400, 700)));
    auto send = [&](const SDL_Event& e) { mapper.handleEvent(e, MediaClock::now()); };
    auto button = [&](uint32_t type, CGPoint p) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        send(e);
    };
    auto motion = [&](CGPoint p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        send(e);
    };
    auto ctrlWheel = [&](CGPoint p, int steps) {
        SDL_SetModState(KMOD_LCTRL);
        for (int i = 0; i < std::abs(steps); ++i) {
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.preciseY = steps > 0 ? 1.0f : -1.0f;
            e.wheel.y = steps > 0 ? 1 : -1;
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            e.wheel.mouseX = int(p.x);
            e.wheel.mouseY = int(p.y);
            send(e);
        }
        SDL_SetModState(KMOD_NONE);
        screen().runForSeconds(SDLInputMapper::kPinchPause * 2);
    };

    auto sticker = addSticker(CGSizeMake(140, 140), CGPointMake(150, 200));
    sticker->showEditingHandles();
    CGPoint p = resizeHandleCentre(sticker);
    button(SDL_MOUSEBUTTONDOWN, p);
    for (int i = 0; i < 8; ++i) {
        p = CGPointMake(p.x + 6, p.y + 2);
        motion(p);
        screen().runForSeconds(1.0 / 60);
    }
    button(SDL_MOUSEBUTTONUP, p);
    EXPECT_GT(sticker->bounds().size.width, 150);
    EXPECT_LT(rotationOf(sticker->transform()), -0.1);

    ctrlWheel(CGPointMake(150, 200), 3);
    EXPECT_NEAR(scaleOf(sticker->transform()), std::pow(SDLInputMapper::kPinchStep, 3), 1e-3);
    // Shrunk well under the fingers' usual distance apart, it can still be pinched back up.
    sticker->setTransform(CGAffineTransformMakeScale(0.4, 0.4));
    ctrlWheel(CGPointMake(150, 200), 3);
    EXPECT_NEAR(scaleOf(sticker->transform()), 0.4 * std::pow(SDLInputMapper::kPinchStep, 3), 1e-3);
}

// --- The text sticker's label ---

TEST(LabelWithAdaptiveTextHeight, FontToFitHeightSearchesInSinglePrecision)
{
    auto label = UIView::make<LabelWithAdaptiveTextHeight>(CGRectMake(0, 0, 280, 80));
    label->setFont(UIFont::fontWithName("Helvetica-Bold", 20));
    const std::string text = "Hello";
    const CGFloat at28 = sizeWithAttributes(text, {label->font()->fontWithSize(28)}).height;
    struct Case {
        const char* what;
        std::optional<std::string> text;
        CGFloat height;
        CGFloat expected;
    };
    const Case cases[] = {
        {"every size fits", text, 500, 47.5625},
        {"no size fits", text, 1, 4.4375},
        {"the text at 28 points is exactly as high", text, at28, 28},
        {"no text", std::nullopt, 80, 26},
        {"an empty text fits at every size", std::string(), 80, 47.5625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->setText(c.text);
        label->setFrame(CGRectMake(0, 0, 280, c.height));
        const UIFontPtr font = label->fontToFitHeight();
        EXPECT_EQ(font->pointSize(), c.expected);
        EXPECT_EQ(font->fontName(), "Helvetica-Bold");
    }
    // Laid out, the label takes the fitted font.
    label->setText(text);
    label->setFrame(CGRectMake(0, 0, 280, 1));
    label->layoutIfNeeded();
    EXPECT_EQ(label->font()->pointSize(), 4.4375);
}

} // namespace
