/*
 * Turns backend input into touch events, recogniser calls and responder calls. For touches,
 * dispatch creates or updates a UITouch per input and marks unlisted fingers stationary. It
 * snapshots them in a UIEvent and fails any waiting recognisers a new finger does not feed. It
 * then runs the involved recognisers, cancels the touches they took in their views, and sends
 * pending actions both before and after the views get the rest. finish then drops lifted touches
 * and resets or parks recognisers. The touch state (active, m_waiting, m_pendingCancels) persists
 * between calls, and the dispatching flag blocks re-entry; text, keys and scroll steps go straight
 * to the first responder or a scroll view.
 */
#include "uikit/UIEventDispatcher.h"

#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "uikit/UIEvent.h"
#include "uikit/UIGestureRecognizer.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

bool contains(const std::vector<UITouchPtr>& list, const UITouchPtr& touch)
{
    return std::find(list.begin(), list.end(), touch) != list.end();
}

// Compares raw pointers, so a recogniser known only by reference can be looked up in a list of
// shared pointers.
bool contains(const std::vector<UIGestureRecognizerPtr>& list, const UIGestureRecognizer* recognizer)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.get() == recognizer; });
}

// Ended, Cancelled and Failed are final; Possible, Began and Changed are not.
bool isFinal(UIGestureRecognizerState state)
{
    return state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled
        || state == UIGestureRecognizerStateFailed;
}

bool isLifting(const UITouchPtr& touch)
{
    return touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
}

// A screen point in the window's own coordinates (the window is placed on the screen as any view is
// in its superview).
CGPoint screenToWindow(const std::shared_ptr<UIWindow>& window, CGPoint p)
{
    // With no window the screen point is used unchanged.
    if (!window)
        return p;
    const CGRect b = window->bounds();
    const CGPoint c = window->center();
    // Offset from the window's center, measured in screen coordinates, because the window's center
    // is where the transform is applied.
    CGPoint d{p.x - c.x, p.y - c.y};
    const CGAffineTransform t = window->transform();
    if (!CGAffineTransformIsIdentity(t)) {
        // A transform whose determinant is near zero cannot be inverted, so the screen point is
        // returned unchanged.
        if (std::fabs(t.a * t.d - t.b * t.c) < 1e-12)
            return p;
        d = CGPointApplyAffineTransform(d, CGAffineTransformInvert(t));
    }
    // Example: bounds origin (0,0), size 200x100, center (150,80), identity transform: the screen
    // point (150,80) gives d = (0,0) and maps to (100,50), the middle of the bounds.
    return {d.x + b.origin.x + b.size.width / 2, d.y + b.origin.y + b.size.height / 2};
}

// The view touches are grouped by, with the touches of one handler call.
struct Delivery {
    std::shared_ptr<UIView> view;
    UITouchSet touches;
};

// Groups keep the order in which their views first appear; a touch joins the group whose view is
// the same pointer, or it starts a new group.
void addTo(std::vector<Delivery>& groups, const UITouchPtr& touch)
{
    const auto view = touch->view();
    for (auto& g : groups)
        if (g.view == view) {
            g.touches.addObject(touch);
            return;
        }
    groups.push_back({view, UITouchSet({touch})});
}

} // namespace

// Holds all touch and recogniser bookkeeping that lasts from one event to the next; the dispatcher
// owns exactly one.
class UIEventDispatcherState {
public:
    void dispatch(const std::vector<UITouchInput>& inputs, double timestamp);
    bool mayBegin(UIGestureRecognizer& recognizer);
    void didBegin(UIGestureRecognizer& recognizer);
    // Every finger down, as cancelled.
    std::vector<UITouchInput> cancellations() const;

    std::vector<UITouchPtr> active; // in landing order
    // Set by the Guard in dispatch for the whole delivery; isDispatching reports it.
    bool dispatching = false;

private:
    UITouchPtr find(uint64_t identifier) const;
    void collectRecognizers(UITouch& touch);
    std::vector<UIGestureRecognizerPtr> competitors(UIGestureRecognizer& recognizer) const;
    static bool simultaneous(const UIGestureRecognizerPtr& a, const UIGestureRecognizerPtr& b);
    bool isDelayed(const UITouchPtr& touch) const;
    void failWaiting(const UITouchPtr& newTouch);
    void runRecognizers(const std::vector<UITouchPtr>& changed, const std::vector<UIGestureRecognizerPtr>& involved,
                        const UIEventPtr& event);
    void deliverCancels(const UIEventPtr& event);
    void deliverToViews(const UIEventPtr& event);
    void finish(const std::vector<UITouchPtr>& changed, const std::vector<UIGestureRecognizerPtr>& involved);

    // Recognisers left possible without touches (a tap waiting for its next tap).
    std::vector<std::weak_ptr<UIGestureRecognizer>> m_waiting;
    // Touches a recogniser took over in this event, whose views get touchesCancelled.
    std::vector<UITouchPtr> m_pendingCancels;
};

// Sent through sendTouches, so the cancellations pass the same checks and delivery path as real
// input; with no finger down the list is empty and nothing happens.
std::vector<UITouchInput> UIEventDispatcherState::cancellations() const
{
    std::vector<UITouchInput> inputs;
    for (const auto& touch : active)
        inputs.push_back({touch->m_identifier, UITouchPhaseCancelled, touch->m_screenLocation});
    return inputs;
}

// Only fingers still down are searched, so an identifier can begin again once its earlier touch
// has lifted.
UITouchPtr UIEventDispatcherState::find(uint64_t identifier) const
{
    for (const auto& touch : active)
        if (touch->m_identifier == identifier)
            return touch;
    return nullptr;
}

// Runs only when a touch begins, so the list is fixed for the touch's life; recognisers added
// later, or views moved, are not picked up. Disabled or already final recognisers are skipped.
void UIEventDispatcherState::collectRecognizers(UITouch& touch)
{
    // The hit view's recognisers first, then its ancestors', each view's in the order added.
    for (auto view = touch.m_view; view; view = view->superview())
        for (const auto& r : view->gestureRecognizers())
            if (r->isEnabled() && !isFinal(r->state()))
                touch.m_recognizers.push_back(r);
}

// A competitor shares at least one touch with `recognizer` and still tracks that touch in its own
// m_touches; each appears once, in the order found.
std::vector<UIGestureRecognizerPtr> UIEventDispatcherState::competitors(UIGestureRecognizer& recognizer) const
{
    std::vector<UIGestureRecognizerPtr> result;
    for (const auto& touch : recognizer.m_touches)
        for (const auto& other : touch->m_recognizers)
            if (other.get() != &recognizer && contains(other->m_touches, touch)
                && !contains(result, other.get()))
                result.push_back(other);
    return result;
}

// Either delegate saying yes is enough; each is asked with itself as the first argument.
bool UIEventDispatcherState::simultaneous(const UIGestureRecognizerPtr& a, const UIGestureRecognizerPtr& b)
{
    if (auto d = a->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
        return true;
    if (auto d = b->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
        return true;
    return false;
}

// Refuses when the recogniser is off or has no view, when its view's gestureRecognizerShouldBegin
// declines, when a view between a touch's hit view and the recogniser's view withholds the touch,
// or when a competitor already holds the gesture.
bool UIEventDispatcherState::mayBegin(UIGestureRecognizer& recognizer)
{
    auto view = recognizer.view();
    if (!recognizer.isEnabled() || !view)
        return false;
    auto self = recognizer.shared_from_this();
    if (!view->gestureRecognizerShouldBegin(self))
        return false;
    // A touch that began on a descendant that keeps it from its ancestors' recognisers.
    for (const auto& touch : recognizer.m_touches)
        for (auto v = touch->m_view; v && v != view; v = v->superview())
            if (!v->allowsAncestorGestureRecognizer(recognizer))
                return false;
    for (const auto& other : competitors(recognizer)) {
        const auto s = other->state();
        // Ended counts as holding, so a recogniser that has just recognised still blocks others on
        // the same finger in that event.
        const bool holding = s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged
            || s == UIGestureRecognizerStateEnded;
        if (holding && other->isEnabled() && !simultaneous(self, other))
            return false;
    }
    return true;
}

// Fails the competitors that are still Possible and not simultaneous, then, if the recogniser
// cancels touches in views, claims its touches.
void UIEventDispatcherState::didBegin(UIGestureRecognizer& recognizer)
{
    auto self = recognizer.shared_from_this();
    for (const auto& other : competitors(recognizer))
        if (other->state() == UIGestureRecognizerStatePossible && !simultaneous(self, other))
            other->setState(UIGestureRecognizerStateFailed);
    if (!recognizer.cancelsTouchesInView())
        return;
    for (const auto& touch : recognizer.m_touches) {
        // A touch lifting in this very event ends normally in its view.
        if (touch->m_taken || isLifting(touch))
            continue;
        // m_taken stops deliverToViews from handing this touch to its view again.
        touch->m_taken = true;
        // Only a view that already saw touchesBegan needs a cancel; a touch that was still held
        // back simply never reaches its view.
        if (touch->m_deliveredBegan && touch->m_view)
            m_pendingCancels.push_back(touch);
    }
}

// Held back only while a delaying recogniser is enabled, attached, still Possible and tracking
// this touch; once any of these stops, the touch flows to its view.
bool UIEventDispatcherState::isDelayed(const UITouchPtr& touch) const
{
    for (const auto& r : touch->m_recognizers)
        if (r->delaysTouchesBegan() && r->isEnabled() && r->view() && r->state() == UIGestureRecognizerStatePossible
            && contains(r->m_touches, touch))
            return true;
    return false;
}

// Runs for each new finger. Waiting recognisers that are gone, no longer Possible or tracking
// touches again are dropped from the list. Ones the new finger will feed (a tap awaiting its
// second tap) are kept. Every other waiting recogniser fails and is reset.
void UIEventDispatcherState::failWaiting(const UITouchPtr& newTouch)
{
    std::vector<std::weak_ptr<UIGestureRecognizer>> keep;
    for (const auto& weak : m_waiting) {
        auto r = weak.lock();
        if (!r || r->state() != UIGestureRecognizerStatePossible || !r->m_touches.empty())
            continue;
        if (contains(newTouch->m_recognizers, r.get())) {
            keep.push_back(weak);
            continue;
        }
        r->setState(UIGestureRecognizerStateFailed);
        r->reset();
    }
    m_waiting = std::move(keep);
}

void UIEventDispatcherState::runRecognizers(const std::vector<UITouchPtr>& changed,
                                            const std::vector<UIGestureRecognizerPtr>& involved,
                                            const UIEventPtr& event)
{
    // Disabled, detached or already final recognisers are skipped; each remaining one gets at most
    // four calls, one per phase, holding only its own touches.
    for (const auto& r : involved) {
        if (!r->isEnabled() || !r->view() || isFinal(r->state()))
            continue;
        UITouchSet began, moved, ended, cancelled;
        for (const auto& touch : changed) {
            if (!contains(touch->m_recognizers, r.get()))
                continue;
            // A beginning touch is attached to every recogniser in its list. Later phases reach a
            // recogniser only while it still tracks that touch.
            if (touch->m_phase == UITouchPhaseBegan) {
                r->m_touches.push_back(touch);
                began.addObject(touch);
            } else if (contains(r->m_touches, touch)) {
                (touch->m_phase == UITouchPhaseMoved ? moved
                 : touch->m_phase == UITouchPhaseEnded ? ended
                                                       : cancelled)
                    .addObject(touch);
            }
        }
        // A recogniser that fails or finishes on one group hears no more of this event.
        if (!began.empty())
            r->touchesBegan(began, event);
        if (!moved.empty() && !isFinal(r->state()))
            r->touchesMoved(moved, event);
        if (!ended.empty() && !isFinal(r->state()))
            r->touchesEnded(ended, event);
        if (!cancelled.empty() && !isFinal(r->state()))
            r->touchesCancelled(cancelled, event);
    }
}

// Taken touches are grouped by view; the list is cleared before the handlers run, so each one is
// cancelled once.
void UIEventDispatcherState::deliverCancels(const UIEventPtr& event)
{
    std::vector<Delivery> groups;
    for (const auto& touch : m_pendingCancels)
        addTo(groups, touch);
    m_pendingCancels.clear();
    for (const auto& g : groups)
        g.view->touchesCancelled(g.touches, event);
}

// All Began groups go out before any Moved, Ended or Cancelled group. A touch delivered for the
// first time after being held back gets Began and its current phase in the same event: a held
// touch that lifts gives touchesBegan then touchesEnded.
void UIEventDispatcherState::deliverToViews(const UIEventPtr& event)
{
    std::vector<Delivery> began, moved, ended, cancelled;
    for (const auto& touch : active) {
        if (!touch->m_view || touch->m_taken)
            continue;
        const bool lifting = isLifting(touch);
        // Held back while a recogniser that delays it may still recognise; given up when it lifts.
        if (!lifting && isDelayed(touch))
            continue;
        if (!touch->m_deliveredBegan) {
            touch->m_deliveredBegan = true;
            addTo(began, touch);
        }
        switch (touch->m_phase) {
        case UITouchPhaseMoved:
            addTo(moved, touch);
            break;
        case UITouchPhaseEnded:
            addTo(ended, touch);
            break;
        case UITouchPhaseCancelled:
            addTo(cancelled, touch);
            break;
        // Began needs nothing more here, and Stationary touches are not reported to views.
        default:
            break;
        }
    }
    for (const auto& g : began)
        g.view->touchesBegan(g.touches, event);
    for (const auto& g : moved)
        g.view->touchesMoved(g.touches, event);
    for (const auto& g : ended)
        g.view->touchesEnded(g.touches, event);
    for (const auto& g : cancelled)
        g.view->touchesCancelled(g.touches, event);
}

// Lifted touches leave the active list and the non-final recognisers. A recogniser with no finger
// left down is cancelled if under way, reset if final, disabled or detached, and parked in
// m_waiting if it is Possible with no touches.
void UIEventDispatcherState::finish(const std::vector<UITouchPtr>& changed,
                                    const std::vector<UIGestureRecognizerPtr>& involved)
{
    std::vector<UITouchPtr> lifted;
    for (const auto& touch : changed)
        if (isLifting(touch))
            lifted.push_back(touch);
    std::erase_if(active, [&](const UITouchPtr& t) { return contains(lifted, t); });

    for (const auto& r : involved) {
        if (!isFinal(r->state()))
            std::erase_if(r->m_touches, [&](const UITouchPtr& t) { return contains(lifted, t); });
        const bool stillDown = std::any_of(active.begin(), active.end(), [&](const UITouchPtr& t) {
            return contains(t->m_recognizers, r.get());
        });
        if (stillDown)
            continue;
        const auto s = r->state();
        if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged) {
            // Every finger gone and still under way: only a recogniser turned off or taken away
            // mid-gesture gets here.
            r->m_state = UIGestureRecognizerStateCancelled;
            r->sendActions();
            r->reset();
        } else if (isFinal(s) || !r->isEnabled() || !r->view()) {
            r->reset();
        } else if (r->m_touches.empty()) {
            m_waiting.push_back(r);
        }
    }
    // Entries whose recogniser was destroyed are pruned here, as failWaiting only runs when a
    // finger lands.
    std::erase_if(m_waiting, [](const auto& w) { return w.expired(); });
    for (const auto& touch : lifted)
        touch->m_recognizers.clear(); // a kept touch does not keep recognisers alive
}

void UIEventDispatcherState::dispatch(const std::vector<UITouchInput>& inputs, double timestamp)
{
    // Handlers and actions run inside this call, so a nested sendTouches would change the touch
    // lists mid-loop; it is refused instead.
    if (dispatching) {
        NSLog("UIEventDispatcher: touches sent while an event is being delivered are ignored");
        return;
    }
    // The destructor clears the flag on every return path, the early one for an empty change list
    // included.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(dispatching);

    auto window = UIWindow::keyWindow();
    std::vector<UITouchPtr> changed;
    for (const auto& input : inputs) {
        if (!std::isfinite(input.location.x) || !std::isfinite(input.location.y)) {
            NSLog("UIEventDispatcher: finger %llu at a point that is not finite is ignored",
                  static_cast<unsigned long long>(input.identifier));
            continue;
        }
        // Listed stationary fingers need nothing, as every active finger not changed here is
        // marked stationary below.
        if (input.phase == UITouchPhaseStationary)
            continue;
        UITouchPtr touch = find(input.identifier);
        // Example: two Began inputs for finger 3 in one call; the first creates the touch, the
        // second finds it already in `changed` and is dropped with this log line.
        if (touch && contains(changed, touch)) {
            NSLog("UIEventDispatcher: finger %llu changes twice in one event; the second is ignored",
                  static_cast<unsigned long long>(input.identifier));
            continue;
        }
        if (input.phase == UITouchPhaseBegan) {
            if (touch) {
                NSLog("UIEventDispatcher: finger %llu is already down",
                      static_cast<unsigned long long>(input.identifier));
                continue;
            }
            touch = std::make_shared<UITouch>();
            touch->m_identifier = input.identifier;
            touch->m_phase = UITouchPhaseBegan;
            touch->m_timestamp = timestamp;
            touch->m_window = window;
            // The previous location starts at the landing point, so the first move's delta is
            // measured from there.
            touch->m_location = touch->m_previousLocation = screenToWindow(window, input.location);
            touch->m_screenLocation = input.location;
            // With no key window, or a hidden one, the touch has no view and therefore no
            // recognisers; it is still counted as down.
            if (window && !window->isHidden())
                touch->m_view = window->hitTest(touch->m_location, nullptr);
            collectRecognizers(*touch);
            active.push_back(touch);
            changed.push_back(touch);
            continue;
        }
        if (!touch) {
            NSLog("UIEventDispatcher: finger %llu is not down", static_cast<unsigned long long>(input.identifier));
            continue;
        }
        // Later positions are converted with the window the finger landed in, not the current key
        // window; if that window is gone the screen point is kept.
        auto touchWindow = touch->m_window.lock();
        touch->m_previousLocation = touch->m_location;
        touch->m_location = screenToWindow(touchWindow, input.location);
        touch->m_screenLocation = input.location;
        touch->m_phase = input.phase;
        touch->m_timestamp = timestamp;
        changed.push_back(touch);
    }
    // If every input was ignored there is no event and the other fingers keep their phases.
    if (changed.empty())
        return;
    for (const auto& touch : active)
        if (!contains(changed, touch))
            touch->m_phase = UITouchPhaseStationary;

    // The snapshot holds every finger down, lifting ones included, in landing order.
    auto event = std::make_shared<UIEvent>(timestamp, UITouchSet(active));
    // Waiting recognisers are settled before any recogniser sees the new finger, so a kept one
    // receives it in runRecognizers.
    for (const auto& touch : changed)
        if (touch->m_phase == UITouchPhaseBegan)
            failWaiting(touch);

    // Only recognisers of fingers that changed are run; a stationary finger's recognisers hear
    // nothing this event.
    std::vector<UIGestureRecognizerPtr> involved;
    for (const auto& touch : changed)
        for (const auto& r : touch->m_recognizers)
            if (!contains(involved, r.get()))
                involved.push_back(r);

    // Recognisers run first so one that begins now can take its touches before views see them, and
    // the cancels go out before any action fires.
    runRecognizers(changed, involved, event);
    deliverCancels(event);
    for (const auto& r : involved)
        if (r->m_actionPending)
            r->sendActions();
    deliverToViews(event);
    // Moves made from inside an action or a touch handler (a recogniser turned off) are reported too.
    for (const auto& r : involved)
        if (r->m_actionPending)
            r->sendActions();
    // Runs last, after every handler and action, so lifted touches are still in place while they
    // are delivered.
    finish(changed, involved);
}

// --- UIEventDispatcher ---

UIEventDispatcher::UIEventDispatcher() : m_state(std::make_unique<UIEventDispatcherState>()) {}
// Defined here, where UIEventDispatcherState is complete, since the unique_ptr needs its full type
// to delete it.
UIEventDispatcher::~UIEventDispatcher() = default;

UIEventDispatcher& UIEventDispatcher::shared()
{
    // Never destroyed: touches may hold views whose destructors run late in the process.
    static UIEventDispatcher* dispatcher = new UIEventDispatcher();
    return *dispatcher;
}

void UIEventDispatcher::sendTouches(const std::vector<UITouchInput>& touches, double timestamp)
{
    // Checked before anything else, so off-thread calls never reach the shared touch state.
    if (!NSRunLoop::isMainThread()) {
        NSLog("UIEventDispatcher: touches must be sent on the main thread");
        return;
    }
    if (touches.empty())
        return;
    m_state->dispatch(touches, timestamp);
}

void UIEventDispatcher::cancelAllTouches(double timestamp)
{
    // If called from a handler during delivery, the re-entry check in dispatch drops it like any
    // other touches.
    sendTouches(m_state->cancellations(), timestamp);
}

size_t UIEventDispatcher::activeTouchCount() const
{
    // Counts fingers between events; a finger lifting in the event being delivered is counted
    // until finish runs.
    return m_state->active.size();
}

// These forward to the state object, for UIGestureRecognizer through its friend access.
bool UIEventDispatcher::recognizerMayBegin(UIGestureRecognizer& recognizer)
{
    return m_state->mayBegin(recognizer);
}

void UIEventDispatcher::recognizerDidBegin(UIGestureRecognizer& recognizer)
{
    m_state->didBegin(recognizer);
}

bool UIEventDispatcher::isDispatching() const
{
    return m_state->dispatching;
}

namespace {

// The first responder while it can take keys: a view that has left its window resigns.
UIResponder* keyResponder()
{
    UIResponder* responder = UIResponder::currentFirstResponder();
    // A responder that is not a view is returned without the window check.
    if (auto view = dynamic_cast<UIView*>(responder); view && !view->window()) {
        responder->resignFirstResponder();
        return nullptr;
    }
    return responder;
}

// Drops bytes that are not well-formed UTF-8, so no handler sees a broken sequence.
std::string validUTF8(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4; a
        // continuation byte or any other lead gives 0 and is dropped.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A sequence cut short by the end of the string fails here.
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len > 1) {
            // Overlong forms, surrogates and values beyond U+10FFFF.
            uint32_t cp = c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            // A bad sequence loses only its first byte and decoding resumes at the next; example:
            // "A" followed by E2 82 at the end keeps "A" and drops both trailing bytes one by one.
            ++i;
        }
    }
    return out;
}

} // namespace

void UIEventDispatcher::sendText(const std::string& utf8)
{
    if (!NSRunLoop::isMainThread() || utf8.empty())
        return;
    const std::string text = validUTF8(utf8);
    // The cleaned text is only ever shorter, so a size difference means bytes were dropped.
    if (text.size() != utf8.size())
        NSLog("UIEventDispatcher: typed text that is not valid UTF-8 was cleaned");
    UIResponder* responder = keyResponder();
    // Nothing is sent when every byte was invalid.
    if (!responder || text.empty())
        return;
    auto view = dynamic_cast<UIView*>(responder);
    auto hold = view ? view->weak_from_this().lock() : nullptr; // alive through the call
    responder->insertText(text);
}

// Esc goes to what is shown on top of the key window: its layers are asked from the top down (a
// view that is not modal, such as the status bar, lets it pass), and the first modal one, or the
// first that closes, takes it. True when one took it.
bool escape()
{
    auto window = UIWindow::keyWindow();
    if (!window || window->isHidden())
        return false;
    const auto layers = window->subviews();
    // The last subview is drawn on top, so the walk runs from the end.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const UIViewPtr& layer = *it;
        // Hidden or fully transparent layers are passed over as not shown.
        if (layer->isHidden() || layer->alpha() <= 0)
            continue;
        if (layer->accessibilityPerformEscape() || layer->accessibilityViewIsModal())
            return true;
    }
    return false;
}

void UIEventDispatcher::sendKey(UIKeyboardHIDUsage keyCode, UIKeyModifierFlags modifiers)
{
    if (!NSRunLoop::isMainThread())
        return;
    // Esc with any modifier held, or one no layer took, goes to the first responder like any other
    // key.
    if (keyCode == UIKeyboardHIDUsageKeyboardEscape && modifiers == 0 && escape())
        return;
    UIResponder* responder = keyResponder();
    if (!responder)
        return;
    auto view = dynamic_cast<UIView*>(responder);
    auto hold = view ? view->weak_from_this().lock() : nullptr;
    // Backspace becomes deleteBackward; every other key arrives as pressesBegan.
    if (keyCode == UIKeyboardHIDUsageKeyboardDeleteOrBackspace)
        responder->deleteBackward();
    else
        responder->pressesBegan(keyCode, modifiers);
}

void UIEventDispatcher::sendScroll(CGPoint location, CGPoint delta)
{
    if (!NSRunLoop::isMainThread() || !std::isfinite(delta.x) || !std::isfinite(delta.y)
        || !std::isfinite(location.x) || !std::isfinite(location.y))
        return;
    auto window = UIWindow::keyWindow();
    if (!window || window->isHidden())
        return;
    // Walks up from the innermost view under the point, so the nearest scroll view gets the first
    // chance.
    auto hit = window->hitTest(screenToWindow(window, location), nullptr);
    for (auto view = hit; view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<UIScrollView>(view);
        if (!scrollView)
            continue;
        CGPoint step = delta;
        // A plain vertical wheel over a view that only scrolls sideways (a tool bar) scrolls it
        // sideways, as desktop toolkits do: down moves on to the right.
        const CGPoint low = scrollView->clampedContentOffset({-1e15, -1e15});
        const CGPoint high = scrollView->clampedContentOffset({1e15, 1e15});
        if (delta.x == 0 && high.y == low.y && high.x > low.x)
            step = CGPointMake(delta.y, 0);
        const CGPoint from = scrollView->contentOffset();
        const CGPoint to = scrollView->clampedContentOffset({from.x + step.x, from.y + step.y});
        // An unchanged offset means this view is already at its limit in that direction, so the
        // step passes to the next scroll view up.
        if (!(to == from)) {
            scrollView->setContentOffset(to);
            return;
        }
    }
}
