// Desktop input, as SDL reports it, reaching the views of a headless screen through the event
// dispatcher: the mouse as a finger, Shift + drag as two fingers, Ctrl + wheel as a pinch, the
// wheel as scrolling, a touch screen's fingers, and keys for the first responder.

#include "backends/headless/HeadlessScreen.h"
#include "backends/sdl/SDLInputMapper.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEvent.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UITouch.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the touches it gets: phase, number of touches, where the first one is.
class RecordingView : public UIView {
public:
    // Records one callback: its phase, how many touches it carried, and where one of those touches
    // was, in this view's coordinates.
    struct Record {
        UITouchPhase phase;
        size_t count;
        CGPoint location;
    };
    std::vector<Record> records;

    // Each of the four touch callbacks appends one Record, so the records list the phases in the
    // order the dispatcher delivered them.
    void touchesBegan(const UITouchSet& t, const UIEventPtr&) override { record(UITouchPhaseBegan, t); }
    void touchesMoved(const UITouchSet& t, const UIEventPtr&) override { record(UITouchPhaseMoved, t); }
    void touchesEnded(const UITouchSet& t, const UIEventPtr&) override { record(UITouchPhaseEnded, t); }
    void touchesCancelled(const UITouchSet& t, const UIEventPtr&) override { record(UITouchPhaseCancelled, t); }

    // Keys, as a first responder.
    std::string text;
    std::vector<UIKeyboardHIDUsage> keys;
    // Returning true lets becomeFirstResponder succeed in the typing test, so text and key presses
    // are sent to this view.
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& s) override { text += s; }
    // Removes the last byte of the text, and does nothing when the text is empty.
    void deleteBackward() override
    {
        if (!text.empty())
            text.pop_back();
    }
    void pressesBegan(UIKeyboardHIDUsage key, UIKeyModifierFlags) override { keys.push_back(key); }

private:
    void record(UITouchPhase phase, const UITouchSet& touches)
    {
        // The location is converted into this view's own coordinates. For a view at (20, 20), a
        // touch at screen point (30, 30) is recorded as (10, 10).
        records.push_back({phase, touches.count(), touches.anyObject()->locationInView(shared_from_this())});
    }
};

// What a recogniser's action saw each time it ran.
struct GestureLog {
    // Holds every state the action reported, in order. The scale starts at 1, the value for no
    // pinch, and scale, location and translation keep only the last value reported.
    std::vector<UIGestureRecognizerState> states;
    CGFloat scale = 1;
    CGPoint location;
    CGPoint translation;
};

class SDLInputMapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The main screen's size and scale are global. They are saved here so TearDown can put
        // them back after the test sets 200 x 300 at scale 1.
        saved = UIScreen::mainScreen()->bounds().size;
        savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(200, 300), 1);
        screen = std::make_unique<HeadlessScreen>();
        // The window is 600 x 450: the screen shows at 1.5 pixels per point from x = 150.
        mapper.setViewport(SDLViewport(CGSizeMake(200, 300), CGSizeMake(600, 450), CGSizeMake(600, 450)));
        // The modifier state is global in SDL and the mapper reads it at a press. Clearing it
        // keeps a Shift or Ctrl from an earlier test from turning a click into two fingers or a
        // pinch.
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override
    {
        // cancelAll lifts any finger or pinch still down, so the next test starts with no active
        // touches. The first responder is also global, so it is resigned here.
        mapper.cancelAll(MediaClock::now());
        SDL_SetModState(KMOD_NONE);
        if (auto responder = UIResponder::currentFirstResponder())
            responder->resignFirstResponder();
        screen.reset();
        UIScreen::setMainScreenSize(saved, savedScale);
    }

    // Window coordinates of a screen point.
    static CGPoint windowPoint(CGFloat x, CGFloat y) { return CGPointMake(150 + x * 1.5, y * 1.5); }

    // Every event is stamped with MediaClock::now(), the same clock the headless screen's run loop
    // uses.
    void send(const SDL_Event& e) { mapper.handleEvent(e, MediaClock::now()); }
    // `mouse` fills the event's `which` field; passing SDL_TOUCH_MOUSEID marks the event as SDL's
    // mouse copy of a touch. Coordinates are truncated to whole window pixels, so windowPoint(30,
    // 30) sends (195, 45).
    void button(uint32_t type, CGPoint p, uint8_t which = SDL_BUTTON_LEFT, uint32_t mouse = 0)
    {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.which = mouse;
        e.button.x = int(p.x);
        e.button.y = int(p.y);
        send(e);
    }
    void motion(CGPoint p, uint32_t mouse = 0)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = mouse;
        e.motion.x = int(p.x);
        e.motion.y = int(p.y);
        send(e);
    }
    // Sets both the precise and the integer deltas. A 0.25 step therefore carries an integer delta
    // of 0, and only the precise value moves anything. The pointer position is given in window
    // pixels.
    void wheel(CGPoint p, float dx, float dy, uint32_t direction = SDL_MOUSEWHEEL_NORMAL)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.preciseX = dx;
        e.wheel.preciseY = dy;
        e.wheel.x = int(dx);
        e.wheel.y = int(dy);
        e.wheel.direction = direction;
        e.wheel.mouseX = int(p.x);
        e.wheel.mouseY = int(p.y);
        send(e);
    }
    void key(uint32_t type, SDL_Scancode code, uint16_t mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        send(e);
    }
    // x and y are normalised window coordinates from 0 to 1. The default device is any id other
    // than SDL_MOUSE_TOUCHID, so the touch counts as a real finger.
    void finger(uint32_t type, int64_t fingerId, float x, float y, SDL_TouchID device = 77)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = fingerId;
        e.tfinger.x = x;
        e.tfinger.y = y;
        send(e);
    }

    template <class R>
    std::shared_ptr<R> addRecognizer(const UIViewPtr& view, GestureLog& log)
    {
        // Each time the action runs it logs the state, the location in the view, and, through
        // dynamic casts, the pinch scale or the pan translation. The log is captured by reference.
        auto r = std::make_shared<R>();
        std::weak_ptr<UIView> weakView = view; // the view holds the recogniser
        // An empty weak target is passed, so only the callback itself takes part in the call.
        r->addTarget(std::weak_ptr<void>(), [&log, weakView](const UIGestureRecognizerPtr& g) {
            const auto view = weakView.lock();
            log.states.push_back(g->state());
            log.location = g->locationInView(view);
            if (auto pinch = std::dynamic_pointer_cast<UIPinchGestureRecognizer>(g))
                log.scale = pinch->scale();
            if (auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(g))
                log.translation = pan->translationInView(view);
        });
        view->addGestureRecognizer(r);
        return r;
    }

    CGSize saved;
    CGFloat savedScale = 1;
    std::unique_ptr<HeadlessScreen> screen;
    SDLInputMapper mapper;
};

TEST_F(SDLInputMapperTest, LeftButtonIsOneFingerAtTheScreenPointUnderThePointer)
{
    auto view = UIView::make<RecordingView>(CGRectMake(20, 20, 100, 100));
    screen->window()->addSubview(view);

    // Not a finger: other buttons, SDL's mouse copies of touches, and moves with no button down.
    button(SDL_MOUSEBUTTONDOWN, windowPoint(30, 30), SDL_BUTTON_RIGHT);
    button(SDL_MOUSEBUTTONDOWN, windowPoint(30, 30), SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    motion(windowPoint(40, 40));
    EXPECT_TRUE(view->records.empty());

    button(SDL_MOUSEBUTTONDOWN, windowPoint(30, 30));
    motion(windowPoint(60, 60));
    // The view is at (20, 20) and takes the press at (30, 30) as (10, 10). Screen point (300, 60)
    // lies past the 200-point width, yet it is still reported, as (280, 40), because the finger is
    // tracked beyond the screen.
    motion(windowPoint(300, 60)); // off the screen, still the same finger
    // The release adds the fourth record, Ended, at the last position.
    button(SDL_MOUSEBUTTONUP, windowPoint(300, 60));
    ASSERT_EQ(view->records.size(), 4u);
    const UITouchPhase phases[] = {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseMoved, UITouchPhaseEnded};
    const CGPoint locations[] = {{10, 10}, {40, 40}, {280, 40}, {280, 40}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->records[i].phase, phases[i]);
        EXPECT_EQ(view->records[i].count, 1u);
        EXPECT_NEAR(view->records[i].location.x, locations[i].x, 1);
        EXPECT_NEAR(view->records[i].location.y, locations[i].y, 1);
    }
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
}

TEST_F(SDLInputMapperTest, ShiftDragIsATwoFingerPanThatAOneFingerDragIsNot)
{
    auto view = UIView::make(CGRectMake(0, 0, 200, 300));
    screen->window()->addSubview(view);
    GestureLog log;
    auto pan = addRecognizer<UIPanGestureRecognizer>(view, log);
    // Requiring two touches makes the plain drag below fail to move the pan, which proves the
    // two-finger path is separate.
    pan->setMinimumNumberOfTouches(2);

    button(SDL_MOUSEBUTTONDOWN, windowPoint(100, 100));
    motion(windowPoint(100, 160));
    button(SDL_MOUSEBUTTONUP, windowPoint(100, 160));
    EXPECT_TRUE(log.states.empty()) << "one finger moved a two-finger pan";

    SDL_SetModState(KMOD_LSHIFT);
    // Shift held at the press puts two fingers down. Releasing Shift right after the press leaves
    // two fingers down, as the count check shows.
    button(SDL_MOUSEBUTTONDOWN, windowPoint(100, 100));
    SDL_SetModState(KMOD_NONE); // held at the press is what counts
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 2u);
    motion(windowPoint(100, 130));
    motion(windowPoint(80, 160));
    button(SDL_MOUSEBUTTONUP, windowPoint(80, 160));
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(log.states.back(), UIGestureRecognizerStateEnded);
    // The pointer moved from (100, 100) to (80, 160), so the pan's translation is (-20, 60): the
    // two fingers follow the pointer together.
    EXPECT_NEAR(log.translation.x, -20, 1);
    EXPECT_NEAR(log.translation.y, 60, 1);
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
}

TEST_F(SDLInputMapperTest, CtrlWheelPinchesAroundThePointerUntilTheWheelRests)
{
    auto view = UIView::make(CGRectMake(0, 0, 200, 300));
    screen->window()->addSubview(view);
    GestureLog log;
    addRecognizer<UIPinchGestureRecognizer>(view, log);

    struct Case {
        const char* name;
        CGPoint pointer; // screen points
        float steps;     // wheel steps, away from the user positive
    };
    // Near the right edge there is no room side by side: the fingers go one above the other.
    const Case cases[] = {
        {"zoom in, middle", {100, 150}, 3},
        {"zoom out, middle", {100, 150}, -2},
        {"zoom in, at the right edge", {190, 150}, 1},
        {"one small touchpad step", {60, 100}, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log = GestureLog();
        SDL_SetModState(KMOD_LCTRL);
        // The steps are split into wheel events of at most one step each, all with the same sign.
        // For example, 3 becomes 1, 1, 1; -2 becomes -1, -1; and 0.25 becomes a single 0.25 event.
        // The 1e-6 limit ends the loop despite float rounding.
        for (float s = c.steps; std::fabs(s) > 1e-6; s -= std::copysign(std::min(1.0f, std::fabs(s)), s))
            wheel(windowPoint(c.pointer.x, c.pointer.y), 0, std::copysign(std::min(1.0f, std::fabs(s)), s));
        SDL_SetModState(KMOD_NONE);
        // Clearing the modifier state is not a key release, so both pinch fingers stay down after
        // the wheel events.
        EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 2u);
        if (std::fabs(c.steps) >= 1) {
            // Each whole step scales by kPinchStep, so 3 steps give kPinchStep cubed and -2 give
            // its inverse square. The gesture's location stays on the pointer. The 0.25 case only
            // checks that the fingers go down and lift again.
            EXPECT_NEAR(log.scale, std::pow(SDLInputMapper::kPinchStep, c.steps), 1e-3);
            EXPECT_NEAR(log.location.x, c.pointer.x, 1);
            EXPECT_NEAR(log.location.y, c.pointer.y, 1);
        }
        // The fingers lift once the wheel has rested.
        screen->runForSeconds(SDLInputMapper::kPinchPause * 2);
        EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
        if (std::fabs(c.steps) >= 1) {
            ASSERT_FALSE(log.states.empty());
            EXPECT_EQ(log.states.back(), UIGestureRecognizerStateEnded);
        }
    }

    // Letting go of Ctrl lifts them at once.
    log = GestureLog();
    SDL_SetModState(KMOD_LCTRL);
    wheel(windowPoint(100, 150), 0, 2);
    SDL_SetModState(KMOD_NONE);
    // A Ctrl key-up lifts the pinch fingers at once, without waiting for the pause.
    key(SDL_KEYUP, SDL_SCANCODE_LCTRL);
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.back(), UIGestureRecognizerStateEnded);
}

TEST_F(SDLInputMapperTest, CtrlWheelOverASmallPinchingViewLandsBothFingersOnIt)
{
    // A 40-point view that pinches, on a larger one that does not: fingers 100 points apart
    // would land beside it.
    auto ground = UIView::make(CGRectMake(0, 0, 200, 300));
    screen->window()->addSubview(ground);
    auto small = UIView::make(CGRectMake(80, 130, 40, 40));
    ground->addSubview(small);
    GestureLog log;
    // Only the 40 x 40 view at (80, 130) has a pinch recogniser. The pointer sits at its centre,
    // screen point (100, 150).
    addRecognizer<UIPinchGestureRecognizer>(small, log);

    SDL_SetModState(KMOD_LCTRL);
    for (int step = 0; step < 4; ++step)
        wheel(windowPoint(100, 150), 0, 1);
    SDL_SetModState(KMOD_NONE);
    ASSERT_FALSE(log.states.empty());
    EXPECT_NEAR(log.scale, std::pow(SDLInputMapper::kPinchStep, 4), 1e-3);
    // The location is in the small view's coordinates: 100 - 80 = 20, which is inside the view,
    // and the scale is kPinchStep to the fourth power.
    EXPECT_NEAR(log.location.x, 20, 1);
    screen->runForSeconds(SDLInputMapper::kPinchPause * 2);
    EXPECT_EQ(log.states.back(), UIGestureRecognizerStateEnded);
}

TEST_F(SDLInputMapperTest, WheelScrollsTheScrollViewUnderThePointer)
{
    auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 200, 150));
    // The 200 x 150 scroll view holds 400 x 1000 of content, so it can scroll both across and
    // down.
    scroll->setContentSize(CGSizeMake(400, 1000));
    screen->window()->addSubview(scroll);

    struct Case {
        const char* name;
        CGPoint pointer;
        float dx, dy;
        uint32_t direction;
        CGPoint offset; // after the step, from (0, 100)
    };
    // One wheel step moves the offset by 40 points. A step towards the user adds 40 to y, a step
    // away subtracts 40, and FLIPPED reverses the sign. A sideways step of +1 adds 40 to x, half a
    // step moves 20, and 10 steps up would reach 100 - 400 but stop at 0. The point (100, 250)
    // lies below the 150-point-high scroll view, so nothing moves.
    const Case cases[] = {
        {"towards the user: content moves up", {100, 50}, 0, -1, SDL_MOUSEWHEEL_NORMAL, {0, 140}},
        {"away from the user", {100, 50}, 0, 1, SDL_MOUSEWHEEL_NORMAL, {0, 60}},
        {"flipped", {100, 50}, 0, 1, SDL_MOUSEWHEEL_FLIPPED, {0, 140}},
        {"sideways", {100, 50}, 1, 0, SDL_MOUSEWHEEL_NORMAL, {40, 100}},
        {"half a step", {100, 50}, 0, -0.5f, SDL_MOUSEWHEEL_NORMAL, {0, 120}},
        {"far past the top stops at the edge", {100, 50}, 0, 10, SDL_MOUSEWHEEL_NORMAL, {0, 0}},
        {"not over the scroll view", {100, 250}, 0, -1, SDL_MOUSEWHEEL_NORMAL, {0, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from offset (0, 100), so there is room to move both up and down.
        scroll->setContentOffset(CGPointMake(0, 100));
        wheel(windowPoint(c.pointer.x, c.pointer.y), c.dx, c.dy, c.direction);
        EXPECT_NEAR(scroll->contentOffset().x, c.offset.x, 1e-6);
        EXPECT_NEAR(scroll->contentOffset().y, c.offset.y, 1e-6);
    }
    // Wheel scrolling must work without putting a touch into the dispatcher.
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u) << "scrolling put a finger down";
}

TEST_F(SDLInputMapperTest, TouchScreenFingersAreFingersAndFocusLossCancelsThem)
{
    auto view = UIView::make<RecordingView>(CGRectMake(0, 0, 200, 300));
    screen->window()->addSubview(view);

    // Normalised window positions: (0.5, 0.5) is the window's middle, the screen's (100, 150).
    finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    // The point (0.5, 0.2) is window pixel (300, 90), which is screen point (100, 60). Finger 1 at
    // (0.5, 0.5) goes down first, so the first record holds (100, 150).
    finger(SDL_FINGERDOWN, 2, 0.5f, 0.2f);
    finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f, SDL_MOUSE_TOUCHID); // SDL's touch copy of the mouse
    // Only fingers 1 and 2 count, because the touch from SDL_MOUSE_TOUCHID is ignored.
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 2u);
    ASSERT_FALSE(view->records.empty());
    EXPECT_NEAR(view->records.front().location.x, 100, 1);
    EXPECT_NEAR(view->records.front().location.y, 150, 1);

    finger(SDL_FINGERUP, 1, 0.5f, 0.6f);
    EXPECT_EQ(view->records.back().phase, UITouchPhaseEnded);
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 1u);
    // A release for an id that never went down changes nothing.
    finger(SDL_FINGERUP, 9, 0.5f, 0.6f); // never down
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 1u);

    // The window loses the focus with a finger and the mouse down: both are cancelled, and the
    // releases that follow are not turned into anything.
    button(SDL_MOUSEBUTTONDOWN, windowPoint(10, 10));
    // The remaining finger 2 and the mouse finger make two active touches.
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 2u);
    // cancelAll ends every active touch with Cancelled. After that, the mouse release and the
    // release of finger 2 must add no records.
    mapper.cancelAll(MediaClock::now());
    EXPECT_EQ(UIEventDispatcher::shared().activeTouchCount(), 0u);
    EXPECT_EQ(view->records.back().phase, UITouchPhaseCancelled);
    const size_t count = view->records.size();
    button(SDL_MOUSEBUTTONUP, windowPoint(10, 10));
    finger(SDL_FINGERUP, 2, 0.5f, 0.2f);
    EXPECT_EQ(view->records.size(), count);
}

TEST_F(SDLInputMapperTest, TypingAndEditingKeysReachTheFirstResponderOnce)
{
    auto view = UIView::make<RecordingView>(CGRectMake(0, 0, 200, 300));
    screen->window()->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());

    // A typed character comes as a key press and as text; it must arrive once, as text.
    key(SDL_KEYDOWN, SDL_SCANCODE_H);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // snprintf copies the string into SDL's fixed text buffer and truncates it to the buffer's
    // size.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xC3\xA9!");
    send(text);
    key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
    key(SDL_KEYDOWN, SDL_SCANCODE_KP_1);
    EXPECT_EQ(view->text, "h\xC3\xA9!");
    EXPECT_TRUE(view->keys.empty());

    // Backspace reaches deleteBackward, which removes the trailing "!".
    key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(view->text, "h\xC3\xA9");
    key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    // With Ctrl held the letter arrives as a key press. The Return key-up is missing from `keys`
    // because only pressesBegan records.
    key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_LCTRL); // a shortcut is a key, not text
    key(SDL_KEYUP, SDL_SCANCODE_RETURN);
    // The expected presses are Left, Return, and the usage the Ctrl shortcut reports, in that
    // order.
    const std::vector<UIKeyboardHIDUsage> expected = {UIKeyboardHIDUsageKeyboardLeftArrow,
                                                      UIKeyboardHIDUsageKeyboardReturnOrEnter, UIKeyboardHIDUsage(0x04)};
    EXPECT_EQ(view->keys, expected);
}

} // namespace
