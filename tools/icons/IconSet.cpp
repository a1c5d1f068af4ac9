#include "IconSet.h"

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Tool buttons and the top bar: 30 points, on a 24-unit grid (1.25 points a unit).
constexpr double kBarPoints = 30;
// Orientation buttons sit on 60-point buttons and get a larger glyph.
constexpr double kOrientationPoints = 36;
// Sticker handles fill their 36-point handle views; the text tool's dots sit on 60-point buttons.
constexpr double kHandlePoints = 36;
constexpr double kDotPoints = 36;

// The 15 text colours, in button order (button n uses entry n - 1).
constexpr uint32_t kTextColors[15] = {
    0xFFFFFF, 0x000000, 0x0D00FF, 0x037FFF, 0x02FFFF, 0xA6A6A6, 0x04AA02, 0x80FF01,
    0xFFFF3A, 0xFF800A, 0xFF00FF, 0x8000FF, 0x7494CD, 0xFF0000, 0xFF0080,
};

// Runs `draw` clipped to the part of the grid right of x.
void withRightOf(IconPen& p, double x, const std::function<void()>& draw)
{
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_rectangle(cr, x, -100, 200, 300);
    cairo_clip(cr);
    draw();
    cairo_restore(cr);
}

void filterIcon(IconPen& p)
{
    // Three overlapping colour discs.
    p.circle({12, 8.7}, 5.3);
    p.circle({8.2, 15.2}, 5.3);
    p.circle({15.8, 15.2}, 5.3);
    p.stroke();
}

void frameIcon(IconPen& p)
{
    // A picture frame: outer and inner edge joined by mitred corners.
    p.roundedRect(3, 3, 18, 18, 2);
    p.roundedRect(7.5, 7.5, 9, 9, 0.5);
    p.stroke();
    p.setLineWidthPoints(1.5);
    p.line({3.6, 3.6}, {7.5, 7.5});
    p.line({20.4, 3.6}, {16.5, 7.5});
    p.line({20.4, 20.4}, {16.5, 16.5});
    p.line({3.6, 20.4}, {7.5, 16.5});
    p.stroke();
}

void roundIcon(IconPen& p)
{
    // One corner rounded, the rest of the square dotted.
    p.polyline({{4, 20}, {4, 13}});
    p.arc({13, 13}, 9, 180, 270);
    cairo_line_to(p.context(), 20, 4);
    p.stroke();
    p.dottedLine({20, 8.2}, {20, 20}, 4, 0.95);
    p.dottedLine({16.1, 20}, {8.2, 20}, 3, 0.95);
}

void exposureIcon(IconPen& p)
{
    // Plus and minus on the two halves of a square cut on the diagonal.
    p.roundedRect(3, 3, 18, 18, 3.5);
    p.line({4.0, 20.0}, {20.0, 4.0});
    p.line({6, 8.75}, {11.5, 8.75});
    p.line({8.75, 6}, {8.75, 11.5});
    p.line({12.5, 15.25}, {18, 15.25});
    p.stroke();
}

void contrastIcon(IconPen& p)
{
    p.circle({12, 12}, 8.75);
    p.stroke();
    p.arc({12, 12}, 8.75, -90, 90);
    cairo_close_path(p.context());
    p.fill();
}

void vignetteIcon(IconPen& p)
{
    // A frame whose corners are shaded round a clear oval.
    auto frame = [&] { p.roundedRect(2.5, 4.5, 19, 15, 2.5); };
    frame();
    p.ellipse({12, 12}, 6.6, 4.6);
    p.setWhite(0.4);
    p.fillEvenOdd();
    p.setWhite();
    frame();
    p.stroke();
    p.setLineWidthPoints(1.5);
    p.ellipse({12, 12}, 6.6, 4.6);
    p.stroke();
}

void cropIcon(IconPen& p)
{
    p.polyline({{6.5, 2.5}, {6.5, 17.5}, {21.5, 17.5}});
    p.polyline({{2.5, 6.5}, {17.5, 6.5}, {17.5, 21.5}});
    p.stroke();
}

void circleCropIcon(IconPen& p)
{
    // A circle inside the four corners of a crop box.
    p.circle({12, 12}, 6.25);
    p.polyline({{3, 7.5}, {3, 3}, {7.5, 3}});
    p.polyline({{16.5, 3}, {21, 3}, {21, 7.5}});
    p.polyline({{21, 16.5}, {21, 21}, {16.5, 21}});
    p.polyline({{7.5, 21}, {3, 21}, {3, 16.5}});
    p.stroke();
}

// A page in the lower left with a quarter-circle arrow turning clockwise over it.
void rotateClockwise(IconPen& p)
{
    p.roundedRect(3.5, 10.5, 10, 10, 1.75);
    p.stroke();
    p.arc({13.5, 10.5}, 6.5, 212, 352);
    p.stroke();
    // Moving clockwise at 0 degrees heads straight down.
    cairo_t* cr = p.context();
    p.arrowHead({20, 12.4}, 90, 3.0, 55, true);
    cairo_fill_preserve(cr);
    p.stroke();
}

void orientationIcon(IconPen& p)
{
    // A picture and its mirror image under an arrow turning over them.
    cairo_t* cr = p.context();
    p.polyline({{9.75, 12}, {9.75, 21}, {4, 16.5}}, true);
    p.stroke();
    p.polyline({{14.25, 12}, {14.25, 21}, {20, 16.5}}, true);
    cairo_fill_preserve(cr);
    p.stroke();
    p.arc({12, 11.5}, 7.5, 200, 326);
    p.stroke();
    const double a = 335 * std::numbers::pi / 180;
    p.arrowHead({12 + 7.5 * std::cos(a), 11.5 + 7.5 * std::sin(a)}, 335 + 90, 2.6, 60, true);
    cairo_fill_preserve(cr);
    p.stroke();
}

void saturationIcon(IconPen& p)
{
    // A drop, its right half full.
    cairo_t* cr = p.context();
    const IconPoint tip{12, 2.75};
    const IconPoint centre{12, 14.75};
    const double r = 6.75;
    // The sides leave the tip as tangents to the round bottom.
    const double meet = std::acos(r / (centre.y - tip.y));
    const double up = -std::numbers::pi / 2;
    auto drop = [&] {
        cairo_move_to(cr, tip.x, tip.y);
        cairo_arc(cr, centre.x, centre.y, r, up + meet, up + 2 * std::numbers::pi - meet);
        cairo_close_path(cr);
    };
    drop();
    p.stroke();
    withRightOf(p, 12, [&] {
        drop();
        p.fill();
    });
}

void sharpnessIcon(IconPen& p)
{
    // A triangle, its right half full.
    auto triangle = [&] { p.polyline({{12, 3.5}, {21, 19.5}, {3, 19.5}}, true); };
    triangle();
    p.stroke();
    withRightOf(p, 12, [&] {
        triangle();
        p.fill();
    });
}

void warmthIcon(IconPen& p)
{
    // A thermometer with its scale.
    cairo_t* cr = p.context();
    const double x = 10, half = 2.1, top = 5.2;
    const IconPoint bulb{x, 17.2};
    const double bulbR = 3.9;
    const double meet = std::acos(half / bulbR); // angle above the bulb's centre where the tube meets it
    cairo_move_to(cr, x - half, bulb.y - bulbR * std::sin(meet));
    cairo_line_to(cr, x - half, top);
    cairo_arc(cr, x, top, half, std::numbers::pi, 2 * std::numbers::pi);
    cairo_line_to(cr, x + half, bulb.y - bulbR * std::sin(meet));
    cairo_arc(cr, bulb.x, bulb.y, bulbR, -meet, std::numbers::pi + meet);
    cairo_close_path(cr);
    p.stroke();
    p.circle(bulb, 1.6);
    p.fill();
    p.setLineWidthPoints(2.0);
    p.line({x, bulb.y}, {x, 9.5});
    p.line({15.5, 5.5}, {19, 5.5});
    p.line({15.5, 9.25}, {17.5, 9.25});
    p.line({15.5, 13}, {19, 13});
    p.stroke();
}

void pixelateIcon(IconPen& p)
{
    // A diagonal edge broken into blocks.
    cairo_t* cr = p.context();
    static const double strength[4][4] = {
        {0.0, 0.0, 0.3, 1.0},
        {0.0, 0.3, 1.0, 0.55},
        {0.3, 1.0, 0.55, 0.0},
        {1.0, 0.55, 0.0, 0.0},
    };
    auto frame = [&] { p.roundedRect(3, 3, 18, 18, 3); };
    cairo_save(cr);
    frame();
    cairo_clip(cr);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (strength[row][col] <= 0)
                continue;
            p.setWhite(strength[row][col]);
            cairo_rectangle(cr, 3 + col * 4.5, 3 + row * 4.5, 4.5, 4.5);
            p.fill();
        }
    }
    cairo_restore(cr);
    p.setWhite();
    frame();
    p.stroke();
}

void drawIcon(IconPen& p)
{
    // A pencil pointing down to the left.
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_translate(cr, 12.6, 11.4);
    cairo_rotate(cr, 135 * std::numbers::pi / 180);
    p.polyline({{-9.5, -2.75}, {4.5, -2.75}, {9.5, 0}, {4.5, 2.75}, {-9.5, 2.75}}, true);
    p.line({-6, -2.75}, {-6, 2.75});
    p.line({4.5, -2.75}, {4.5, 2.75});
    p.stroke();
    p.polyline({{7.4, -1.15}, {9.5, 0}, {7.4, 1.15}}, true);
    p.fill();
    cairo_restore(cr);
}

void stickerIcon(IconPen& p)
{
    // A smiling sticker whose corner peels up.
    cairo_t* cr = p.context();
    const double q = std::numbers::pi / 2;
    const double fold = 15; // where the peeled corner starts, on both edges
    cairo_move_to(cr, fold, 20);
    cairo_arc(cr, 6.5, 17.5, 2.5, q, 2 * q);
    cairo_arc(cr, 6.5, 6.5, 2.5, 2 * q, 3 * q);
    cairo_arc(cr, 17.5, 6.5, 2.5, 3 * q, 4 * q);
    cairo_line_to(cr, 20, fold);
    cairo_close_path(cr);
    cairo_move_to(cr, 20, fold);
    cairo_line_to(cr, fold + 2.25, fold);
    cairo_arc_negative(cr, fold + 2.25, fold + 2.25, 2.25, 3 * q, 2 * q);
    cairo_line_to(cr, fold, 20);
    p.stroke();
    p.circle({9.4, 9.4}, 1.15);
    p.circle({13.6, 9.4}, 1.15);
    p.fill();
    p.arc({11.5, 10.9}, 2.9, 25, 155);
    p.stroke();
}

void textIcon(IconPen& p)
{
    p.polyline({{5, 7.25}, {5, 4.5}, {19, 4.5}, {19, 7.25}});
    p.line({12, 4.5}, {12, 19.5});
    p.line({9, 19.5}, {15, 19.5});
    p.stroke();
}

void applyIcon(IconPen& p)
{
    p.setLineWidthPoints(2.25);
    p.polyline({{4.5, 12.5}, {9.5, 17.5}, {19.5, 6.5}});
    p.stroke();
}

void cancelIcon(IconPen& p)
{
    p.setLineWidthPoints(2.25);
    p.line({6, 6}, {18, 18});
    p.line({18, 6}, {6, 18});
    p.stroke();
}

// A half of the picture and its mirror image across a dashed axis down the middle.
void flipHorizontally(IconPen& p)
{
    cairo_t* cr = p.context();
    p.polyline({{9.5, 5.5}, {9.5, 18.5}, {2.5, 12}}, true);
    p.stroke();
    p.polyline({{14.5, 5.5}, {14.5, 18.5}, {21.5, 12}}, true);
    cairo_fill_preserve(cr);
    p.stroke();
    const double dash[] = {0.01, 3.0};
    cairo_set_dash(cr, dash, 2, 0);
    p.line({12, 3}, {12, 21});
    p.stroke();
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Runs `draw` mirrored left to right about the grid's centre.
void mirrored(IconPen& p, double grid, void (*draw)(IconPen&))
{
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_translate(cr, grid, 0);
    cairo_scale(cr, -1, 1);
    draw(p);
    cairo_restore(cr);
}

void flipVertically(IconPen& p)
{
    cairo_t* cr = p.context();
    cairo_save(cr);
    cairo_translate(cr, 24, 0);
    cairo_rotate(cr, std::numbers::pi / 2);
    flipHorizontally(p);
    cairo_restore(cr);
}

// Sticker handles: a dark disc with a white ring and a soft shadow, so they show on any photo.
void handleDisc(IconPen& p)
{
    cairo_t* cr = p.context();
    cairo_pattern_t* shadow = cairo_pattern_create_radial(18, 18.6, 11, 18, 18.6, 16.5);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0, 0.38);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, shadow);
    p.circle({18, 18.6}, 16.5);
    p.fill();
    cairo_pattern_destroy(shadow);
    p.setColor(0x1C2328, 0.92);
    p.circle({18, 18}, 12);
    p.fill();
    p.setWhite();
    p.setLineWidthPoints(1.75);
    p.circle({18, 18}, 12);
    p.stroke();
    p.setLineWidthPoints(2.25);
}

void stickerCloseIcon(IconPen& p)
{
    handleDisc(p);
    p.line({13.75, 13.75}, {22.25, 22.25});
    p.line({22.25, 13.75}, {13.75, 22.25});
    p.stroke();
}

void stickerRotateIcon(IconPen& p)
{
    handleDisc(p);
    const double r = 5.5, start = -60, end = 200;
    p.arc({18, 18}, r, start, end);
    p.stroke();
    // A solid head just past the arc's end, pointing on along it.
    const double a = (end + 22) * std::numbers::pi / 180;
    p.setLineWidthPoints(1.25);
    p.arrowHead({18 + r * std::cos(a), 18 + r * std::sin(a)}, end + 22 + 90, 3.4, 55, true);
    cairo_fill_preserve(p.context());
    p.stroke();
}

void addTextDot(IconPen& p)
{
    p.setWhite(0.14);
    p.circle({18, 18}, 13);
    p.fill();
    p.setWhite();
    p.circle({18, 18}, 13);
    p.line({18, 12}, {18, 24});
    p.line({12, 18}, {24, 18});
    p.stroke();
}

// The drawing screen's eraser, on the same disc as the text tool's add button: a rubber block
// tipped over, its lower half solid, on the line it clears.
void eraserDot(IconPen& p)
{
    cairo_t* cr = p.context();
    p.setWhite(0.14);
    p.circle({18, 18}, 13);
    p.fill();
    p.setWhite();
    p.circle({18, 18}, 13);
    p.stroke();
    cairo_save(cr);
    cairo_translate(cr, 18, 17);
    cairo_rotate(cr, -std::numbers::pi / 4);
    const auto block = [&] { p.roundedRect(-7.5, -4, 15, 8, 1.6); };
    block();
    p.stroke();
    cairo_save(cr);
    cairo_rectangle(cr, -8, -5, 6.5, 10);
    cairo_clip(cr);
    block();
    p.fill();
    cairo_restore(cr);
    cairo_restore(cr);
    p.setLineWidthPoints(1.5);
    p.line({11.5, 25}, {24.5, 25});
    p.stroke();
}

std::function<void(IconPen&)> colorDot(uint32_t rgb)
{
    return [rgb](IconPen& p) {
        // A dark hairline outside the light ring keeps a white dot visible on a light bar.
        p.setColor(0x000000, 0.35);
        p.setLineWidthPoints(1.0);
        p.circle({18, 18}, 14.6);
        p.stroke();
        p.setColor(rgb);
        p.circle({18, 18}, 13);
        p.fill();
        p.setWhite(0.92);
        p.setLineWidthPoints(2.0);
        p.circle({18, 18}, 13);
        p.stroke();
    };
}

std::vector<IconRecipe> makeAll()
{
    std::vector<IconRecipe> icons = {
        {"qp_icon_filter", kBarPoints, 24, filterIcon},
        {"qp_icon_frame", kBarPoints, 24, frameIcon},
        {"qp_icon_round", kBarPoints, 24, roundIcon},
        {"qp_icon_exposure", kBarPoints, 24, exposureIcon},
        {"qp_icon_contrast", kBarPoints, 24, contrastIcon},
        {"qp_icon_vignette", kBarPoints, 24, vignetteIcon},
        {"qp_icon_crop", kBarPoints, 24, cropIcon},
        {"qp_icon_circle", kBarPoints, 24, circleCropIcon},
        {"qp_icon_orientation", kBarPoints, 24, orientationIcon},
        {"qp_icon_saturation", kBarPoints, 24, saturationIcon},
        {"qp_icon_sharpness", kBarPoints, 24, sharpnessIcon},
        {"qp_icon_warmth", kBarPoints, 24, warmthIcon},
        {"qp_icon_pixelate", kBarPoints, 24, pixelateIcon},
        {"qp_icon_draw", kBarPoints, 24, drawIcon},
        {"qp_icon_sticker", kBarPoints, 24, stickerIcon},
        {"qp_icon_text", kBarPoints, 24, textIcon},
        {"qp_icon_apply", kBarPoints, 24, applyIcon},
        {"qp_icon_cancel", kBarPoints, 24, cancelIcon},
        // Button order: rotate by -90, rotate by +90, flip horizontally, flip vertically.
        {"qp_orientation_1", kOrientationPoints, 24, [](IconPen& p) { mirrored(p, 24, rotateClockwise); }},
        {"qp_orientation_2", kOrientationPoints, 24, rotateClockwise},
        {"qp_orientation_3", kOrientationPoints, 24, flipHorizontally},
        {"qp_orientation_4", kOrientationPoints, 24, flipVertically},
        {"qp_sticker_close", kHandlePoints, 36, stickerCloseIcon},
        {"qp_sticker_rotate", kHandlePoints, 36, stickerRotateIcon},
        {"qp_color_dot_0", kDotPoints, 36, addTextDot},
        {"qp_draw_eraser", kDotPoints, 36, eraserDot},
    };
    for (int i = 1; i <= 15; ++i)
        icons.push_back({"qp_color_dot_" + std::to_string(i), kDotPoints, 36, colorDot(kTextColors[i - 1])});
    return icons;
}

} // namespace

const std::vector<IconRecipe>& IconSet::all()
{
    static const std::vector<IconRecipe> icons = makeAll();
    return icons;
}

cairo_surface_t* IconSet::render(const IconRecipe& recipe, int scale)
{
    const int pixels = static_cast<int>(std::lround(recipe.points * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_t* cr = cairo_create(surface);
    const double pixelsPerUnit = pixels / recipe.grid;
    cairo_scale(cr, pixelsPerUnit, pixelsPerUnit);
    IconPen pen(cr, recipe.points / recipe.grid);
    recipe.draw(pen);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}
