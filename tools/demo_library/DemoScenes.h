#pragma once
// The demo library's pictures: photo-like scenes drawn with Cairo (gradients and shapes), each
// filling a width x height rectangle in y-down coordinates. Everything is deterministic, so every
// build makes the same files.

#include <cairo.h>

class DemoScenes {
public:
    // Stills.
    static void lakeAtSunrise(cairo_t* cr, double w, double h);
    static void lighthouseAtDusk(cairo_t* cr, double w, double h);
    static void poppies(cairo_t* cr, double w, double h);
    static void cityAtNight(cairo_t* cr, double w, double h);
    static void dunes(cairo_t* cr, double w, double h);
    static void mistyForest(cairo_t* cr, double w, double h);

    // Video frames at `seconds` into the clip.
    static void beachWaves(cairo_t* cr, double w, double h, double seconds);
    // A day passing in `length` seconds, with the running time in a corner.
    static void dayToNight(cairo_t* cr, double w, double h, double seconds, double length);
};
