#pragma once
// The editor's icons: every image the resource bundle holds under a fixed name, each a recipe
// drawn with IconPen at any scale.

#include "IconPen.h"

#include <functional>
#include <string>
#include <vector>

struct IconRecipe {
    std::string name;   // resource name, without scale suffix or extension
    double points;      // width and height in points
    double grid;        // design units across the icon
    std::function<void(IconPen&)> draw;
};

class IconSet {
public:
    // Tool buttons and the top bar's apply and cancel; then the orientation buttons, the sticker
    // handles, the text tool's buttons and the drawing screen's eraser.
    static const std::vector<IconRecipe>& all();

    // The icon drawn at `scale` pixels per point into a new transparent ARGB surface; the caller
    // destroys it. Check the surface's status: it is an error surface when memory ran out.
    static cairo_surface_t* render(const IconRecipe& recipe, int scale);
};
