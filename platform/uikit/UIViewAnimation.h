#pragma once
// The animations behind UIView::animateWithDuration. While a block runs, the view setters report
// each animatable change here; when the block returns, every changed property gets a track from
// the value shown before the change to the new model value. A display link on the main run loop
// steps the tracks while any run (and is paused otherwise), so an idle screen asks for no frames.
// Completions run on the main thread once all of an animation's tracks have ended.

#include "uikit/UIView.h"

#include <functional>

class UIViewAnimation {
public:
    enum Property : unsigned {
        Center = 1 << 0,
        Bounds = 1 << 1,
        Transform = 1 << 2,
        Alpha = 1 << 3,
        BackgroundColor = 1 << 4,
    };

    struct Timing {
        NSTimeInterval duration = 0;
        NSTimeInterval delay = 0;
        bool spring = false;
        CGFloat damping = 1;
        CGFloat initialVelocity = 0;
        UIViewAnimationOptions options = UIViewAnimationOptionCurveEaseInOut;
    };

    // Runs `animations` recording its changes and starts them with `timing`. Their time starts
    // once the first frame that shows them (at their start) is on screen, not at the call: a
    // program whose window takes a second to open, or whose first frame is slow to draw, still
    // shows the whole animation. Non-finite or negative durations and delays count as zero.
    static void animate(const Timing& timing, const std::function<void()>& animations,
                        std::function<void(bool)> completion);

    // Called by a view setter before it changes `property`: inside an animation block the shown
    // value is kept as the start of a track; outside one, a running track of that property stops
    // (its animation will report not finished) and the screen jumps to the new value.
    static void willChange(UIView& view, Property property);
    // Drops every track of a view that is going away.
    static void forget(UIView& view);

    // Moves every track to media time `now` and runs the completions of animations that ended.
    static void step(double now);
    static bool isRunning();

    // Progress 0...1 at fraction t of the duration for the curve in `options`.
    static double curveProgress(UIViewAnimationOptions options, double t);
    // Progress of a spring at `seconds` into an animation of `duration` (0 at the start, settled
    // at 1 by the end; it may pass 1 on the way for a damping below 1).
    static double springProgress(double damping, double initialVelocity, double duration, double seconds);
};
