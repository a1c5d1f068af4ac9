/*
 * Records animatable view changes made inside animation blocks and plays them back frame by frame.
 * animate pushes a recording list onto the shared state and runs the block, during which
 * willChange captures each property's shown value once. It then turns each changed property into a
 * Track that runs from that shown value to the new model value, and writes the start into the
 * view's presentation. A display link calls step, which interpolates every track by curve or
 * spring progress into the presentation until the duration passes. A presented-frame observer
 * stamps each animation's start time, and completions run once an animation's last track ends or
 * is cut.
 */
#include "uikit/UIViewAnimation.h"

#include "foundation/DisplayLink.h"
#include "foundation/MediaClock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One animated property of one view: the start value (what was shown) and the end value.
struct Values {
    CGPoint center;
    CGRect bounds;
    CGAffineTransform transform;
    CGFloat alpha = 1;
    UIColorPtr color;
};

// One property of one view moving from `from` to `to`. `raw` is compared by address only, so a
// view's tracks can be found without locking `view`.
struct Track {
    std::weak_ptr<UIView> view;
    const UIView* raw = nullptr;
    unsigned property = 0;
    Values from, to;
};

struct Animation {
    UIViewAnimation::Timing timing;
    // Media time the motion starts (after the delay). Set once the first frame that shows the
    // animation (at its start) is on screen, as on the phone, where an animation begins at the
    // commit that first draws it: the time before that frame (a window still opening) and the
    // time that frame takes to draw are none of the animation's.
    double start = 0;
    bool started = false;
    std::vector<Track> tracks;
    // Set when a later change or animation removes some of this animation's tracks; the completion
    // then gets false.
    bool cut = false;
    std::function<void(bool)> completion;
};

// A property changed inside the current animation block, with the value that was on screen just
// before its first change in that block.
struct Recorded {
    std::weak_ptr<UIView> view;
    const UIView* raw = nullptr;
    unsigned property = 0;
    Values from;
};

struct State {
    std::vector<std::shared_ptr<Animation>> running;
    std::vector<std::vector<Recorded>*> recording; // innermost block last
    DisplayLinkPtr link;
    // Token of the frame observer that stamps start times; 0 means it has not been added yet.
    uint64_t presentedObserver = 0;
};

// The one process-wide state; its allocation is never freed.
State& state()
{
    static State* s = new State; // lives as long as the run loop that steps it
    return *s;
}

// Tracks start from what is on screen, so a property whose earlier animation is interrupted
// carries on from where it visibly is.
Values shownValues(const UIView& view)
{
    return {view.presentationCenter(), view.presentationBounds(), view.presentationTransform(),
            view.presentationAlpha(), view.presentationBackgroundColor()};
}

// The values the setters have already stored; each track ends at these.
Values modelValues(const UIView& view)
{
    return {view.center(), view.bounds(), view.transform(), view.alpha(), view.backgroundColor()};
}

// Compares only the named property. Colors compare by content; two null colors are equal, one null
// is not. An unknown property counts as unchanged.
bool sameValue(unsigned property, const Values& a, const Values& b)
{
    switch (property) {
    case UIViewAnimation::Center:
        return a.center == b.center;
    case UIViewAnimation::Bounds:
        return a.bounds == b.bounds;
    case UIViewAnimation::Transform:
        return a.transform == b.transform;
    case UIViewAnimation::Alpha:
        return a.alpha == b.alpha;
    case UIViewAnimation::BackgroundColor:
        if (!a.color || !b.color)
            return a.color == b.color;
        return a.color->isEqual(*b.color);
    }
    return true;
}

double lerp(double a, double b, double p) { return a + (b - a) * p; }

// Turns, scales and shears are interpolated apart (rotation the short way round), so a turning
// view keeps its size on the way instead of shrinking through the mid-point.
CGAffineTransform lerpTransform(const CGAffineTransform& a, const CGAffineTransform& b, double p)
{
    struct Parts {
        double angle, sx, sy, shear, tx, ty;
    };
    // Splits t as R(angle)·[[sx, shear], [0, sy]]: the angle and sx come from the first column,
    // and sy and shear come from turning the second column back by the angle. A 90° turn (a=0,
    // b=1, c=-1, d=0) gives angle π/2, sx 1, sy 1, shear 0.
    auto split = [](const CGAffineTransform& t) {
        const double angle = std::atan2(t.b, t.a);
        const double sx = std::hypot(t.a, t.b);
        const double c = std::cos(angle), s = std::sin(angle);
        return Parts{angle, sx, t.d * c - t.c * s, t.c * c + t.d * s, t.tx, t.ty};
    };
    const Parts pa = split(a), pb = split(b);
    // Wraps the difference into -π...π so the turn takes the short way: from 170° to -170° the raw
    // difference of -340° becomes +20°.
    double turn = pb.angle - pa.angle;
    if (turn > M_PI)
        turn -= 2 * M_PI;
    else if (turn < -M_PI)
        turn += 2 * M_PI;
    const double angle = pa.angle + turn * p;
    const double sx = lerp(pa.sx, pb.sx, p), sy = lerp(pa.sy, pb.sy, p), shear = lerp(pa.shear, pb.shear, p);
    const double c = std::cos(angle), s = std::sin(angle);
    // R(angle) * [[sx, shear], [0, sy]] in the (a c; b d) layout.
    return CGAffineTransformMake(c * sx, s * sx, c * shear - s * sy, s * shear + c * sy, lerp(pa.tx, pb.tx, p),
                                 lerp(pa.ty, pb.ty, p));
}

// A missing color stands in as the other color with alpha 0, so null to red fades red in rather
// than passing through another color. Every component is clamped to 0...1.
UIColorPtr lerpColor(const UIColorPtr& a, const UIColorPtr& b, double p)
{
    if (!a && !b)
        return nullptr;
    const UIColor& ca = a ? *a : *b;
    const UIColor& cb = b ? *b : *a;
    const double alphaA = a ? ca.alpha() : 0, alphaB = b ? cb.alpha() : 0;
    return UIColor::colorWithRed(std::clamp(lerp(ca.red(), cb.red(), p), 0.0, 1.0),
                                 std::clamp(lerp(ca.green(), cb.green(), p), 0.0, 1.0),
                                 std::clamp(lerp(ca.blue(), cb.blue(), p), 0.0, 1.0),
                                 std::clamp(lerp(alphaA, alphaB, p), 0.0, 1.0));
}

// Cubic Bezier timing curve through (0,0), (x1,y1), (x2,y2), (1,1): y for a given x.
double bezier(double x1, double y1, double x2, double y2, double x)
{
    // Solves x(t) = x for the curve parameter by bisection, starting at t = x and stopping after
    // 60 halvings or within 1e-9, then returns y at that t. Bisection needs x(t) to rise with t,
    // which holds while x1 and x2 lie in 0...1, as they do for every caller.
    auto coord = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = coord(x1, x2, t);
        if (std::fabs(v - x) < 1e-9)
            break;
        if (v < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return coord(y1, y2, t);
}

// Deletes, from every running animation, the tracks of `view` whose property shares a bit with
// `property` (so ~0u takes them all). It marks each animation it touched as cut and collects those
// left empty into `finished`. The view's animating bits are left for the caller to clear.
void removeTracks(const UIView* view, unsigned property, std::vector<std::shared_ptr<Animation>>& finished)
{
    for (auto& anim : state().running) {
        auto& tracks = anim->tracks;
        const size_t before = tracks.size();
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                    [&](const Track& t) { return t.raw == view && (t.property & property); }),
                     tracks.end());
        if (tracks.size() != before) {
            anim->cut = true;
            if (tracks.empty())
                finished.push_back(anim);
        }
    }
}

// Takes finished animations out of the running list and queues each completion on the main run
// loop rather than calling it here, in the middle of a setter or an animate call. The completion
// is moved out, so it runs at most once. The link pauses once nothing runs.
void finishLater(const std::vector<std::shared_ptr<Animation>>& finished)
{
    auto& running = state().running;
    for (const auto& anim : finished) {
        running.erase(std::remove(running.begin(), running.end(), anim), running.end());
        if (anim->completion) {
            const bool done = !anim->cut;
            NSRunLoop::mainRunLoop()->performBlock([completion = std::move(anim->completion), done] { completion(done); });
        }
    }
    if (running.empty() && state().link)
        state().link->setPaused(true);
}

// The value of one property in what a view shows.
template <class Shown>
void assignShown(Shown& shown, unsigned property, const Values& v)
{
    // Writes only the one field named by `property` and leaves the rest; an unknown property
    // writes nothing.
    switch (property) {
    case UIViewAnimation::Center:
        shown.center = v.center;
        break;
    case UIViewAnimation::Bounds:
        shown.bounds = v.bounds;
        break;
    case UIViewAnimation::Transform:
        shown.transform = v.transform;
        break;
    case UIViewAnimation::Alpha:
        shown.alpha = v.alpha;
        break;
    case UIViewAnimation::BackgroundColor:
        shown.backgroundColor = v.color;
        break;
    }
}

// Fills only the field of `property`; the other fields stay at their defaults, which assignShown
// never reads. Sizes are kept non-negative and alpha within 0...1, because spring progress can
// leave 0...1.
Values interpolate(unsigned property, const Values& a, const Values& b, double p)
{
    Values v;
    switch (property) {
    case UIViewAnimation::Center:
        v.center = CGPointMake(lerp(a.center.x, b.center.x, p), lerp(a.center.y, b.center.y, p));
        break;
    case UIViewAnimation::Bounds:
        v.bounds = CGRectMake(lerp(a.bounds.origin.x, b.bounds.origin.x, p), lerp(a.bounds.origin.y, b.bounds.origin.y, p),
                              std::max(0.0, lerp(a.bounds.size.width, b.bounds.size.width, p)),
                              std::max(0.0, lerp(a.bounds.size.height, b.bounds.size.height, p)));
        break;
    case UIViewAnimation::Transform:
        v.transform = lerpTransform(a.transform, b.transform, p);
        break;
    case UIViewAnimation::Alpha:
        v.alpha = std::clamp(lerp(a.alpha, b.alpha, p), 0.0, 1.0);
        break;
    case UIViewAnimation::BackgroundColor:
        v.color = lerpColor(a.color, b.color, p);
        break;
    }
    return v;
}

} // namespace

// Clamps t to 0...1 and picks the curve from option bits 16 and 17. Every value other than
// ease-in, ease-out and linear gets the curve eased at both ends, including the default
// ease-in-out.
double UIViewAnimation::curveProgress(UIViewAnimationOptions options, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (options & (3u << 16)) {
    case UIViewAnimationOptionCurveEaseIn:
        return bezier(0.42, 0, 1, 1, t);
    case UIViewAnimationOptionCurveEaseOut:
        return bezier(0, 0, 0.58, 1, t);
    case UIViewAnimationOptionCurveLinear:
        return t;
    default:
        return bezier(0.42, 0, 0.58, 1, t);
    }
}

// Models a unit spring whose offset starts at -1 with velocity v0 and relaxes toward 0, and
// returns 1 plus that offset. A non-positive duration, or a time at or past the end, gives exactly
// 1.
double UIViewAnimation::springProgress(double damping, double initialVelocity, double duration, double seconds)
{
    if (!(duration > 0) || seconds >= duration)
        return 1;
    if (!(seconds > 0))
        return 0;
    // The lower clamp keeps zeta above 0, where omega would divide by zero. Non-finite input falls
    // back to critical damping and to no starting velocity.
    const double zeta = std::isfinite(damping) ? std::clamp(damping, 0.01, 100.0) : 1.0;
    const double v0 = std::isfinite(initialVelocity) ? initialVelocity : 0.0;
    // Pick the stiffness so the slowest decay falls to e^-9 of the change by the end.
    constexpr double settle = 9.0;
    const double t = seconds;
    double offset; // position minus the end, starting at -1
    if (zeta < 1 - 1e-6) {
        // The decay rate zeta·omega comes out as settle/duration. For duration 0.5 and zeta 0.5,
        // omega is 36 and the envelope at 0.5 s is e^-9.
        const double omega = settle / (zeta * duration);
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        // b makes the offset's slope at t = 0 equal v0: the slope there is zeta·omega + b·wd.
        const double b = (v0 - zeta * omega) / wd;
        offset = std::exp(-zeta * omega * t) * (-std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta <= 1 + 1e-6) {
        const double omega = settle / duration;
        // Critically damped: the slope at 0 is (v0 - omega) + omega = v0.
        offset = (-1 + (v0 - omega) * t) * std::exp(-omega * t);
    } else {
        // Overdamped: omega is chosen so the slower root r1 equals -settle/duration. c1 and c2
        // solve c1 + c2 = -1 and c1·r1 + c2·r2 = v0.
        const double root = std::sqrt(zeta * zeta - 1);
        const double omega = settle / (duration * (zeta - root));
        const double r1 = -omega * (zeta - root), r2 = -omega * (zeta + root);
        const double c1 = (v0 + r2) / (r1 - r2), c2 = -1 - c1;
        offset = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + offset;
}

// Inside a block, stores the shown value in the innermost block's list once per view and property,
// so later changes in the same block keep the first start. Outside any block, it drops any running
// track of that property and marks its animation cut, so the setter's new value shows at once.
void UIViewAnimation::willChange(UIView& view, Property property)
{
    State& s = state();
    if (!s.recording.empty()) {
        auto& rec = *s.recording.back();
        for (const auto& r : rec) {
            if (r.raw == &view && r.property == property)
                return; // the first shown value is the start
        }
        rec.push_back({view.weak_from_this(), &view, property, shownValues(view)});
        return;
    }
    if (view.m_presentation.animating & property) {
        std::vector<std::shared_ptr<Animation>> finished;
        removeTracks(&view, property, finished);
        view.m_presentation.animating &= ~property;
        finishLater(finished);
    }
}

// Removes the view from every open recording and its tracks from running animations. The cut flag
// is cleared only on animations this call emptied; one that keeps other tracks stays cut and
// reports false.
void UIViewAnimation::forget(UIView& view)
{
    State& s = state();
    for (auto* rec : s.recording)
        rec->erase(std::remove_if(rec->begin(), rec->end(), [&](const Recorded& r) { return r.raw == &view; }),
                   rec->end());
    if (view.m_presentation.animating) {
        std::vector<std::shared_ptr<Animation>> finished;
        removeTracks(&view, ~0u, finished);
        for (auto& anim : finished)
            anim->cut = false; // a view that went away did not cut the animation short
        finishLater(finished);
    }
}

void UIViewAnimation::animate(const Timing& given, const std::function<void()>& animations,
                              std::function<void(bool)> completion)
{
    Timing timing = given;
    if (!std::isfinite(timing.duration) || timing.duration < 0)
        timing.duration = 0;
    if (!std::isfinite(timing.delay) || timing.delay < 0)
        timing.delay = 0;

    std::vector<Recorded> recorded;
    State& s = state();
    // Pushed before the block runs, so a nested animate call records into its own list; popped
    // right after.
    s.recording.push_back(&recorded);
    if (animations)
        animations();
    s.recording.pop_back();

    auto anim = std::make_shared<Animation>();
    anim->timing = timing;
    anim->completion = std::move(completion);

    std::vector<std::shared_ptr<Animation>> finished;
    // Each recorded property whose view still exists either jumps to its model value or becomes a
    // track from its shown start to its model end.
    for (const auto& r : recorded) {
        auto view = r.view.lock();
        if (!view)
            continue;
        // The new track replaces any running one of the same property, which is cut short.
        if (view->m_presentation.animating & r.property) {
            removeTracks(view.get(), r.property, finished);
            view->m_presentation.animating &= ~r.property;
        }
        const Values to = modelValues(*view);
        // A zero duration or an unchanged value makes no track; the view just takes its model
        // value.
        if (timing.duration <= 0 || sameValue(r.property, r.from, to)) {
            view->changed();
            continue;
        }
        // Show the start value until the first step (a delayed animation holds it until it starts).
        view->m_presentation.animating |= r.property;
        assignShown(view->m_presentation, r.property, r.from);
        view->lookChanged();
        anim->tracks.push_back(Track{r.view, view.get(), r.property, r.from, to});
    }
    // Completions of animations this call emptied are queued here, before the check below decides
    // this animation's own.
    finishLater(finished);

    if (anim->tracks.empty()) {
        // Nothing moves: done on the next turn of the loop.
        if (anim->completion)
            NSRunLoop::mainRunLoop()->performBlock([completion = std::move(anim->completion)] { completion(true); });
        return;
    }
    s.running.push_back(anim);
    // Made once and kept; it steps the animations with each frame's timestamp.
    if (!s.link)
        s.link = DisplayLink::displayLinkWithBlock([](const DisplayLinkPtr& link) { step(link->timestamp()); });
    if (!s.presentedObserver) {
        // Added once and kept for the process. Each animation gets its start on the first
        // presented frame after it was added.
        s.presentedObserver = NSRunLoop::mainRunLoop()->addFrameObserver(NSRunLoopFrameStage::Presented, [](double) {
            // Every animation not started yet was drawn at its start by the frame now on screen.
            const double now = CACurrentMediaTime();
            for (const auto& anim : state().running) {
                if (!anim->started) {
                    // A 0.2 s delay first shown at media time 10.0 starts moving at 10.2. Until
                    // then step sees a negative elapsed time and holds progress at 0.
                    anim->start = now + anim->timing.delay;
                    anim->started = true;
                }
            }
        });
    }
    if (s.link)
        s.link->setPaused(false);
}

void UIViewAnimation::step(double now)
{
    State& s = state();
    std::vector<std::shared_ptr<Animation>> ended;
    const auto running = s.running; // completions may start new animations
    for (const auto& anim : running) {
        const Timing& timing = anim->timing;
        // One not yet on screen shows its start.
        const double elapsed = anim->started ? now - anim->start : 0;
        // With duration 0.3 and elapsed 0.31 every track ends this step.
        const bool done = elapsed >= timing.duration;
        double p = 0;
        if (elapsed > 0) {
            p = timing.spring ? springProgress(timing.damping, timing.initialVelocity, timing.duration, elapsed)
                              : curveProgress(timing.options, elapsed / timing.duration);
        }
        for (auto it = anim->tracks.begin(); it != anim->tracks.end();) {
            auto view = it->view.lock();
            // A track whose view is gone is dropped without marking the animation cut.
            if (!view) {
                it = anim->tracks.erase(it);
                continue;
            }
            // On the last step the animating bit is cleared instead of writing the end value, so
            // the view shows its model value again.
            if (done)
                view->m_presentation.animating &= ~it->property;
            else
                assignShown(view->m_presentation, it->property, interpolate(it->property, it->from, it->to, p));
            if (it->property == BackgroundColor)
                view->lookChanged();
            else
                view->changed();
            if (done)
                it = anim->tracks.erase(it);
            else
                ++it;
        }
        if (anim->tracks.empty())
            ended.push_back(anim);
    }
    // Ended animations leave the list and the link pauses before any completion runs, so a
    // completion that starts a new animation finds a consistent list and unpauses the link.
    for (const auto& anim : ended)
        s.running.erase(std::remove(s.running.begin(), s.running.end(), anim), s.running.end());
    if (s.running.empty() && s.link)
        s.link->setPaused(true);
    for (const auto& anim : ended) {
        // Unlike finishLater's, these completions run directly within this step.
        if (anim->completion)
            anim->completion(!anim->cut);
    }
}

bool UIViewAnimation::isRunning()
{
    return !state().running.empty();
}
