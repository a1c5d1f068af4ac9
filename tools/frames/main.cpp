// Draws the editor's 19 frames into its resource bundle at build time: each as a portrait picture
// "qp_frame_<n>" (1080 x 1440), a landscape one "qp_frame_landscape_<n>" (1440 x 1080) and an icon
// "qp_frame_icon_<n>" (60 points, @2x and @3x) showing the frame over a little landscape.
//
// A frame is opaque where it is drawn and fully transparent where the photo is to show: the editor
// replaces a photo pixel by any frame pixel that is not fully transparent. Every frame is drawn
// for the picture's own width and height (never rotated), its sizes in hundredths of the shorter
// side, so portrait and landscape look alike.
//
//   qp_frame_generator <bundle folder>
//   qp_frame_generator <bundle folder> --contact-sheet <photo.png> <sheet.png>
//        also lays every frame over the photo (scaled to a portrait or landscape picture as the
//        photo is), with its number and name, for reviewing the set by eye

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kLongSide = 1440, kShortSide = 1080;
constexpr double kIconPoints = 60;
constexpr int kIconScales[] = {2, 3};

// A small deterministic generator, so that every build draws the same torn edges and grain.
class Random {
public:
    explicit Random(uint32_t seed) : m_state(seed) {}
    double next() // 0 to 1
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / double(1u << 24);
    }

private:
    uint32_t m_state;
};

void rgb(cairo_t* cr, uint32_t hex)
{
    cairo_set_source_rgb(cr, ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0);
}

void stop(cairo_pattern_t* pattern, double offset, uint32_t hex)
{
    cairo_pattern_add_color_stop_rgb(pattern, offset, ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0,
                                     (hex & 0xFF) / 255.0);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The band between the picture's edge and an inner rectangle `t` in from it (rounded by `r`),
// as the current path, to be filled even-odd.
void bandPath(cairo_t* cr, double w, double h, double t, double r = 0)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    if (r > 0)
        roundedRect(cr, t, t, w - 2 * t, h - 2 * t, r);
    else
        cairo_rectangle(cr, t, t, w - 2 * t, h - 2 * t);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
}

void band(cairo_t* cr, double w, double h, double t, uint32_t hex, double r = 0)
{
    bandPath(cr, w, h, t, r);
    rgb(cr, hex);
    cairo_fill(cr);
}

void strokeRect(cairo_t* cr, double inset, double w, double h, double line, uint32_t hex, double r = 0)
{
    cairo_new_path(cr);
    roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, r);
    rgb(cr, hex);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
}

// --- The frames, each drawn for a w x h picture; u is a hundredth of the shorter side ---

void thinWhite(cairo_t* cr, double w, double h, double u) { band(cr, w, h, 2.4 * u, 0xFFFFFF); }

void gallery(cairo_t* cr, double w, double h, double u)
{
    band(cr, w, h, 7 * u, 0x141414);
    strokeRect(cr, 7 * u - 0.5 * u, w, h, 0.5 * u, 0x5A5A5A);
}

void roundedWhite(cairo_t* cr, double w, double h, double u) { band(cr, w, h, 4 * u, 0xFFFFFF, 9 * u); }

void polaroid(cairo_t* cr, double w, double h, double u)
{
    const double side = 6 * u, bottom = 23 * u;
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_rectangle(cr, side, side, w - 2 * side, h - side - bottom);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* paper = cairo_pattern_create_linear(0, 0, w, h);
    stop(paper, 0, 0xFBF9F3);
    stop(paper, 1, 0xEFEBE1);
    cairo_set_source(cr, paper);
    cairo_fill(cr);
    cairo_pattern_destroy(paper);
    // The print's edge, a shade darker than the paper.
    cairo_rectangle(cr, side, side, w - 2 * side, h - side - bottom);
    rgb(cr, 0xD9D3C4);
    cairo_set_line_width(cr, 0.5 * u);
    cairo_stroke(cr);
}

void filmStrip(cairo_t* cr, double w, double h, double u)
{
    // The strip runs along the longer side, its sprocket holes in a band on either edge.
    const bool tall = h >= w;
    const double length = tall ? h : w, across = tall ? w : h;
    const double bar = 11 * u, edge = 1.6 * u;
    cairo_save(cr);
    if (!tall) { // draw as if portrait, turned a quarter
        cairo_translate(cr, w, 0);
        cairo_rotate(cr, kPi / 2);
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, across, length);
    cairo_rectangle(cr, bar, edge, across - 2 * bar, length - 2 * edge);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    rgb(cr, 0x111111);
    cairo_fill(cr);
    const double holeW = 4.6 * u, holeH = 3.2 * u, pitch = 6.2 * u;
    const int holes = int(length / pitch);
    const double first = (length - (holes - 1) * pitch - holeH) / 2;
    rgb(cr, 0xE8E4D8);
    for (int i = 0; i < holes; ++i)
        for (double x : {bar / 2 - holeW / 2 - 1.2 * u, across - bar / 2 - holeW / 2 + 1.2 * u}) {
            roundedRect(cr, x, first + i * pitch, holeW, holeH, 0.8 * u);
            cairo_fill(cr);
        }
    // Edge marks printed between the holes and the picture, as on a developed strip: a small
    // arrow and a bar code of dashes, drawn (no font, so every machine draws the same).
    rgb(cr, 0xF0A030);
    for (int i = 0; i < 4; ++i) {
        const double x = across - bar + 1.3 * u, y = length * (0.1 + 0.25 * i);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 2.2 * u, y + 1.4 * u);
        cairo_line_to(cr, x, y + 2.8 * u);
        cairo_close_path(cr);
        cairo_fill(cr);
        for (int dash = 0; dash < 5; ++dash) {
            cairo_rectangle(cr, x, y + 4.4 * u + dash * 1.1 * u, 2.2 * u, (dash % 2 ? 0.3 : 0.6) * u);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void tornPaper(cairo_t* cr, double w, double h, double u)
{
    // White paper torn away from the middle: a ragged inner edge, its fibres a shade greyer.
    Random random(7);
    const double base = 6 * u, ragged = 2.2 * u, step = 0.9 * u;
    std::vector<std::pair<double, double>> edge;
    auto walk = [&](double x0, double y0, double x1, double y1, double nx, double ny) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = std::max(1, int(length / step));
        double offset = 0;
        for (int i = 0; i < steps; ++i) {
            const double t = double(i) / steps;
            offset = std::clamp(offset * 0.6 + (random.next() - 0.5) * ragged * 1.3, -ragged, ragged);
            edge.push_back({x0 + (x1 - x0) * t + nx * offset, y0 + (y1 - y0) * t + ny * offset});
        }
    };
    walk(base, base, w - base, base, 0, 1);
    walk(w - base, base, w - base, h - base, -1, 0);
    walk(w - base, h - base, base, h - base, 0, -1);
    walk(base, h - base, base, base, 1, 0);
    auto inner = [&](double grow) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, w, h);
        const double cx = w / 2, cy = h / 2;
        for (size_t i = 0; i < edge.size(); ++i) {
            // Moved towards the middle by `grow` along the line to the centre.
            const double dx = cx - edge[i].first, dy = cy - edge[i].second, d = std::hypot(dx, dy);
            const double x = edge[i].first + dx / d * grow, y = edge[i].second + dy / d * grow;
            i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    };
    inner(0.9 * u);
    rgb(cr, 0xE4E1DA); // the torn fibres, just inside the paper's edge
    cairo_fill(cr);
    inner(0);
    rgb(cr, 0xFCFBF8);
    cairo_fill(cr);
}

void halftone(cairo_t* cr, double w, double h, double u)
{
    // A printed vignette: black dots on a grid, growing from nothing to touching towards the edges.
    const double cell = 2.2 * u;
    rgb(cr, 0x101010);
    for (double y = cell / 2; y < h + cell; y += cell)
        for (double x = cell / 2; x < w + cell; x += cell) {
            // 0 inside the oval that stays clear, 1 at the corners.
            const double dx = (x - w / 2) / (w / 2), dy = (y - h / 2) / (h / 2);
            const double d = std::hypot(dx, dy);
            const double k = std::clamp((d - 0.82) / 0.5, 0.0, 1.0);
            if (k <= 0)
                continue;
            const double radius = cell * 0.75 * std::sqrt(k);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, radius, 0, 2 * kPi);
        }
    cairo_fill(cr);
    band(cr, w, h, 1.2 * u, 0x101010);
}

void matAndGold(cairo_t* cr, double w, double h, double u)
{
    band(cr, w, h, 10 * u, 0xF4F0E6);
    strokeRect(cr, 7 * u, w, h, 0.6 * u, 0xC9A24A);
    // The mat's bevelled cut.
    strokeRect(cr, 10 * u - 0.35 * u, w, h, 0.7 * u, 0xDCD4C2);
}

void goldGradient(cairo_t* cr, double width, double height, double t, double x0, double y0, double x1, double y1)
{
    bandPath(cr, width, height, t);
    cairo_pattern_t* gold = cairo_pattern_create_linear(x0, y0, x1, y1);
    stop(gold, 0.0, 0x8A6A1F);
    stop(gold, 0.25, 0xE9CF7A);
    stop(gold, 0.5, 0xB08A2E);
    stop(gold, 0.75, 0xF3DD92);
    stop(gold, 1.0, 0x8A6A1F);
    cairo_pattern_set_extend(gold, CAIRO_EXTEND_REFLECT);
    cairo_set_source(cr, gold);
    cairo_fill(cr);
    cairo_pattern_destroy(gold);
}

void ornateGold(cairo_t* cr, double w, double h, double u)
{
    const double t = 5.5 * u;
    goldGradient(cr, w, h, t, 0, 0, 30 * u, 30 * u);
    strokeRect(cr, 0.5 * u, w, h, 0.8 * u, 0x5E4512);
    strokeRect(cr, t - 0.4 * u, w, h, 0.8 * u, 0x5E4512);
    strokeRect(cr, 2.8 * u, w, h, 0.35 * u, 0xFFF3C4);
    // Corner ornaments: a gold boss with scrolls reaching along both edges.
    for (int corner = 0; corner < 4; ++corner) {
        cairo_save(cr);
        cairo_translate(cr, corner & 1 ? w : 0, corner & 2 ? h : 0);
        cairo_scale(cr, corner & 1 ? -1 : 1, corner & 2 ? -1 : 1);
        cairo_pattern_t* boss = cairo_pattern_create_radial(t * 0.8, t * 0.8, 0, t, t, 6 * u);
        stop(boss, 0, 0xFFF0B0);
        stop(boss, 0.6, 0xC99A35);
        stop(boss, 1, 0x7A5A18);
        cairo_new_path(cr);
        cairo_arc(cr, t, t, 5 * u, 0, 2 * kPi);
        cairo_set_source(cr, boss);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(boss);
        rgb(cr, 0x5E4512);
        cairo_set_line_width(cr, 0.5 * u);
        cairo_stroke(cr);
        rgb(cr, 0xC99A35);
        cairo_set_line_width(cr, 1.1 * u);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int side = 0; side < 2; ++side) {
            // Along x, then mirrored along y: a scroll curling back towards the picture.
            cairo_save(cr);
            if (side) {
                cairo_rotate(cr, kPi / 2);
                cairo_scale(cr, 1, -1);
            }
            cairo_new_path(cr);
            cairo_move_to(cr, t + 4 * u, t + 0.5 * u);
            cairo_curve_to(cr, t + 9 * u, t + 0.5 * u, t + 11 * u, t + 4.5 * u, t + 8 * u, t + 5 * u);
            cairo_curve_to(cr, t + 6.5 * u, t + 5.2 * u, t + 6.5 * u, t + 3.2 * u, t + 8 * u, t + 3.2 * u);
            cairo_stroke(cr);
            cairo_restore(cr);
        }
        cairo_restore(cr);
    }
}

void sunsetGradient(cairo_t* cr, double w, double h, double u)
{
    bandPath(cr, w, h, 6 * u);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, w, h);
    stop(sky, 0, 0xFF5F6D);
    stop(sky, 0.5, 0xFFC371);
    stop(sky, 1, 0x8E54E9);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
}

void pastelRounded(cairo_t* cr, double w, double h, double u)
{
    bandPath(cr, w, h, 5.5 * u, 7 * u);
    cairo_pattern_t* pastel = cairo_pattern_create_linear(0, h, w, 0);
    stop(pastel, 0, 0xA8E6CF);
    stop(pastel, 0.5, 0xDCC6F5);
    stop(pastel, 1, 0xFFD3B6);
    cairo_set_source(cr, pastel);
    cairo_fill(cr);
    cairo_pattern_destroy(pastel);
    strokeRect(cr, 5.5 * u, w, h, 0.5 * u, 0xFFFFFF, 7 * u);
}

void checkerboard(cairo_t* cr, double w, double h, double u)
{
    // Whole squares along every edge: the square size is fitted to each side.
    const double t = 5 * u;
    const int across = std::max(1, int(std::lround(w / (t / 2)))), down = std::max(1, int(std::lround(h / (t / 2))));
    const double sx = w / across, sy = h / down;
    bandPath(cr, w, h, t);
    rgb(cr, 0xFFFFFF);
    cairo_fill(cr);
    cairo_save(cr);
    bandPath(cr, w, h, t);
    cairo_clip(cr);
    cairo_new_path(cr);
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x)
            if ((x + y) % 2 == 0)
                cairo_rectangle(cr, x * sx, y * sy, sx, sy);
    rgb(cr, 0x111111);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_restore(cr);
}

void polkaDots(cairo_t* cr, double w, double h, double u)
{
    const double t = 8 * u;
    band(cr, w, h, t, 0xFDE2E4);
    cairo_save(cr);
    bandPath(cr, w, h, t);
    cairo_clip(cr);
    const double pitch = 4 * u;
    const uint32_t colours[] = {0xFFFFFF, 0xF28482, 0xFFFFFF, 0x84A59D};
    int n = 0;
    for (double y = pitch / 2; y < h; y += pitch, ++n)
        for (double x = (n % 2 ? pitch : pitch / 2); x < w; x += pitch) {
            rgb(cr, colours[size_t(int(x / pitch) + n) % 4]);
            cairo_new_path(cr);
            cairo_arc(cr, x, y, 1.05 * u, 0, 2 * kPi);
            cairo_fill(cr);
        }
    cairo_restore(cr);
    strokeRect(cr, t, w, h, 0.5 * u, 0xF28482);
}

void candyStripes(cairo_t* cr, double w, double h, double u)
{
    const double t = 5 * u;
    band(cr, w, h, t, 0xFFFFFF);
    cairo_save(cr);
    bandPath(cr, w, h, t);
    cairo_clip(cr);
    rgb(cr, 0xE63946);
    const double pitch = 4 * u;
    for (double x = -h; x < w + h; x += pitch) {
        cairo_new_path(cr);
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + pitch / 2, 0);
        cairo_line_to(cr, x + pitch / 2 + h, h);
        cairo_line_to(cr, x + h, h);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void cornerOrnaments(cairo_t* cr, double w, double h, double u)
{
    // Only the corners: a double bracket with a diamond, white edged in dark so it reads on any
    // photo.
    for (int corner = 0; corner < 4; ++corner) {
        cairo_save(cr);
        cairo_translate(cr, corner & 1 ? w : 0, corner & 2 ? h : 0);
        cairo_scale(cr, corner & 1 ? -1 : 1, corner & 2 ? -1 : 1);
        auto shape = [&] {
            cairo_new_path(cr);
            const double a = 4 * u, arm = 18 * u, b = 6.5 * u, arm2 = 11 * u;
            cairo_move_to(cr, a, a + arm);
            cairo_line_to(cr, a, a);
            cairo_line_to(cr, a + arm, a);
            cairo_move_to(cr, b, b + arm2);
            cairo_line_to(cr, b, b);
            cairo_line_to(cr, b + arm2, b);
            cairo_move_to(cr, b + 3.5 * u, b + 1.8 * u);
            cairo_line_to(cr, b + 5.2 * u, b + 3.5 * u);
            cairo_line_to(cr, b + 3.5 * u, b + 5.2 * u);
            cairo_line_to(cr, b + 1.8 * u, b + 3.5 * u);
            cairo_close_path(cr);
        };
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        shape();
        rgb(cr, 0x222222);
        cairo_set_line_width(cr, 1.5 * u);
        cairo_stroke(cr);
        shape();
        rgb(cr, 0xFFFFFF);
        cairo_set_line_width(cr, 0.8 * u);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void wood(cairo_t* cr, double w, double h, double u)
{
    const double t = 7 * u;
    bandPath(cr, w, h, t);
    rgb(cr, 0x8B5A2B);
    cairo_fill(cr);
    // Grain: wavy lines of darker and lighter wood, across the top and bottom, along the sides.
    cairo_save(cr);
    bandPath(cr, w, h, t);
    cairo_clip(cr);
    Random random(19);
    cairo_set_line_width(cr, 0.35 * u);
    for (int side = 0; side < 2; ++side) { // 0: top and bottom rails, 1: the side rails
        const double length = side ? h : w;
        for (double offset = 0.4 * u; offset < (side ? w : h); offset += 0.8 * u + random.next() * 0.9 * u) {
            if (offset > t && offset < (side ? w : h) - t)
                continue;
            const double phase = random.next() * 2 * kPi, amp = 0.3 * u + random.next() * 0.5 * u;
            cairo_new_path(cr);
            for (double s = 0; s <= length; s += 2 * u) {
                const double d = offset + amp * std::sin(s / (9 * u) + phase);
                side ? (s == 0 ? cairo_move_to(cr, d, s) : cairo_line_to(cr, d, s))
                     : (s == 0 ? cairo_move_to(cr, s, d) : cairo_line_to(cr, s, d));
            }
            const double shade = random.next();
            cairo_set_source_rgba(cr, shade < 0.5 ? 0.33 : 0.72, shade < 0.5 ? 0.2 : 0.5, shade < 0.5 ? 0.09 : 0.3,
                                  0.55);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    // Mitred corners and the bevel: light on the outer edge, dark on the inner.
    rgb(cr, 0x4A2C12);
    cairo_set_line_width(cr, 0.3 * u);
    for (auto [x0, y0, x1, y1] : {std::array{0.0, 0.0, t, t}, std::array{w, 0.0, w - t, t}, std::array{0.0, h, t, h - t},
                                  std::array{w, h, w - t, h - t}}) {
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    strokeRect(cr, 0.4 * u, w, h, 0.8 * u, 0xB07A45);
    strokeRect(cr, t - 0.5 * u, w, h, 1.0 * u, 0x3B220D);
}

void postageStamp(cairo_t* cr, double w, double h, double u)
{
    // A stamp on a dark album page: perforations bite into the white paper's edge.
    const double page = 2.2 * u, t = 8 * u, hole = 1.1 * u;
    band(cr, w, h, t, 0xFFFEF9);
    band(cr, w, h, page, 0x2A2A2E);
    rgb(cr, 0x2A2A2E);
    for (int axis = 0; axis < 2; ++axis) {
        const double length = axis ? h - 2 * page : w - 2 * page;
        const int count = std::max(2, int(length / (3 * hole)));
        for (int i = 0; i <= count; ++i) {
            const double s = page + length * i / count;
            for (double edge : {page, (axis ? w : h) - page}) {
                cairo_new_path(cr);
                axis ? cairo_arc(cr, edge, s, hole, 0, 2 * kPi) : cairo_arc(cr, s, edge, hole, 0, 2 * kPi);
                cairo_fill(cr);
            }
        }
    }
    strokeRect(cr, t, w, h, 0.4 * u, 0xC8C2B0);
}

void neon(cairo_t* cr, double w, double h, double u)
{
    // A glowing tube on a dark wall; the glow stays inside the opaque wall.
    const double t = 6 * u;
    band(cr, w, h, t, 0x0B0B1A);
    cairo_save(cr);
    bandPath(cr, w, h, t);
    cairo_clip(cr);
    for (int i = 6; i >= 1; --i) {
        cairo_new_path(cr);
        roundedRect(cr, t / 2, t / 2, w - t, h - t, 3 * u);
        cairo_set_source_rgba(cr, 1.0, 0.25, 0.7, 0.09);
        cairo_set_line_width(cr, i * 0.7 * u);
        cairo_stroke(cr);
    }
    strokeRect(cr, t / 2, w, h, 0.7 * u, 0xFF5CC8, 3 * u);
    strokeRect(cr, t / 2, w, h, 0.25 * u, 0xFFE6F6, 3 * u);
    cairo_restore(cr);
}

void cameo(cairo_t* cr, double w, double h, double u)
{
    // A velvet mat with an oval window and a gold rim.
    const double inset = 7 * u;
    auto oval = [&](double grow) {
        cairo_save(cr);
        cairo_translate(cr, w / 2, h / 2);
        cairo_scale(cr, w / 2 - inset + grow, h / 2 - inset + grow);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
    };
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    oval(0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* velvet = cairo_pattern_create_radial(w / 2, h / 2, std::min(w, h) * 0.3, w / 2, h / 2, std::max(w, h) * 0.75);
    stop(velvet, 0, 0x2F5A44);
    stop(velvet, 1, 0x12281C);
    cairo_set_source(cr, velvet);
    cairo_fill(cr);
    cairo_pattern_destroy(velvet);
    cairo_new_path(cr);
    oval(-0.6 * u);
    rgb(cr, 0xD4AF37);
    cairo_set_line_width(cr, 1.2 * u);
    cairo_stroke(cr);
    cairo_new_path(cr);
    oval(-1.5 * u);
    rgb(cr, 0x8A6A1F);
    cairo_set_line_width(cr, 0.3 * u);
    cairo_stroke(cr);
}

struct Frame {
    const char* name;
    void (*draw)(cairo_t*, double w, double h, double u);
};

const Frame kFrames[] = {
    {"Thin white", thinWhite},     {"Gallery", gallery},         {"Rounded", roundedWhite},
    {"Polaroid", polaroid},        {"Film strip", filmStrip},    {"Torn paper", tornPaper},
    {"Halftone", halftone},        {"Mat & gold", matAndGold},   {"Ornate gold", ornateGold},
    {"Sunset", sunsetGradient},    {"Pastel", pastelRounded},    {"Checkerboard", checkerboard},
    {"Polka dots", polkaDots},     {"Candy", candyStripes},      {"Corners", cornerOrnaments},
    {"Wood", wood},                {"Stamp", postageStamp},      {"Neon", neon},
    {"Cameo", cameo},
};
static_assert(std::size(kFrames) == 19);

// The frame drawn on a transparent w x h picture.
cairo_surface_t* drawFrame(const Frame& frame, int w, int h)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    frame.draw(cr, w, h, std::min(w, h) / 100.0);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool writePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    // Written beside and renamed over, so an interrupted build never leaves half a file.
    std::filesystem::path partial = path;
    partial += ".partial";
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png(surface, partial.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qp_frame_generator: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(status));
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::fprintf(stderr, "qp_frame_generator: cannot write %s: %s\n", path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// The middle of every frame must let the photo show.
bool clearInTheMiddle(cairo_surface_t* surface, const char* name)
{
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = h * 3 / 10; y < h * 7 / 10; y += 7)
        for (int x = w * 3 / 10; x < w * 7 / 10; x += 7)
            if (reinterpret_cast<const uint32_t*>(data + size_t(y) * stride)[x] >> 24) {
                std::fprintf(stderr, "qp_frame_generator: frame \"%s\" covers the middle of the photo\n", name);
                return false;
            }
    return true;
}

// A little landscape for the icons: sky, sun, hills, under the frame.
void iconScene(cairo_t* cr, double s)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, s);
    stop(sky, 0, 0x6FB7E8);
    stop(sky, 0.6, 0xFCD9A8);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    rgb(cr, 0xFFF1B8);
    cairo_arc(cr, s * 0.66, s * 0.38, s * 0.1, 0, 2 * kPi);
    cairo_fill(cr);
    rgb(cr, 0x5E9E5A);
    cairo_move_to(cr, 0, s * 0.7);
    cairo_curve_to(cr, s * 0.3, s * 0.55, s * 0.6, s * 0.8, s, s * 0.62);
    cairo_line_to(cr, s, s);
    cairo_line_to(cr, 0, s);
    cairo_fill(cr);
    rgb(cr, 0x3F7A45);
    cairo_move_to(cr, 0, s * 0.86);
    cairo_curve_to(cr, s * 0.4, s * 0.74, s * 0.7, s * 0.95, s, s * 0.84);
    cairo_line_to(cr, s, s);
    cairo_line_to(cr, 0, s);
    cairo_fill(cr);
}

bool writeIcon(const Frame& frame, int scale, const std::filesystem::path& path)
{
    const int side = int(kIconPoints) * scale;
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(icon);
    iconScene(cr, side);
    // The portrait frame, shown over the square scene.
    cairo_surface_t* overlay = drawFrame(frame, kShortSide, kLongSide);
    cairo_scale(cr, double(side) / kShortSide, double(side) / kLongSide);
    cairo_set_source_surface(cr, overlay, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_surface_destroy(overlay);
    cairo_destroy(cr);
    const bool ok = writePng(icon, path);
    cairo_surface_destroy(icon);
    return ok;
}

bool writeContactSheet(const char* photoPath, const char* sheetPath)
{
    cairo_surface_t* photo = cairo_image_surface_create_from_png(photoPath);
    if (cairo_surface_status(photo) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "qp_frame_generator: cannot read %s\n", photoPath);
        cairo_surface_destroy(photo);
        return false;
    }
    const int pw = cairo_image_surface_get_width(photo), ph = cairo_image_surface_get_height(photo);
    const bool landscape = pw > ph;
    const int cellW = landscape ? 360 : 270, cellH = landscape ? 270 : 360, label = 22, columns = 5, gap = 8;
    const int count = int(std::size(kFrames)) + 1; // the plain photo first
    const int rows = (count + columns - 1) / columns;
    cairo_surface_t* sheet =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns * (cellW + gap) + gap, rows * (cellH + label + gap) + gap);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.32);
    cairo_paint(cr);
    for (int i = 0; i < count; ++i) {
        const double x = gap + (i % columns) * (cellW + gap), y = gap + (i / columns) * (cellH + label + gap);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rectangle(cr, 0, 0, cellW, cellH);
        cairo_clip(cr);
        cairo_save(cr);
        cairo_scale(cr, double(cellW) / pw, double(cellH) / ph);
        cairo_set_source_surface(cr, photo, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        if (i > 0) {
            const int fw = landscape ? kLongSide : kShortSide, fh = landscape ? kShortSide : kLongSide;
            cairo_surface_t* overlay = drawFrame(kFrames[i - 1], fw, fh);
            cairo_scale(cr, double(cellW) / fw, double(cellH) / fh);
            // Where the frame is drawn it replaces the photo, as the editor lays it.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, overlay, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_mask_surface(cr, overlay, 0, 0);
            cairo_surface_destroy(overlay);
        }
        cairo_restore(cr);
        const std::string name = i == 0 ? "photo" : std::to_string(i) + " " + kFrames[i - 1].name;
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, x + 4, y + cellH + 16);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(photo);
    const bool ok = writePng(sheet, sheetPath);
    cairo_surface_destroy(sheet);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--contact-sheet")) {
        std::fprintf(stderr, "usage: qp_frame_generator <bundle folder> [--contact-sheet <photo.png> <sheet.png>]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "qp_frame_generator: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool ok = true;
    for (size_t i = 0; i < std::size(kFrames); ++i) {
        const std::string n = std::to_string(i + 1);
        for (bool landscape : {false, true}) {
            cairo_surface_t* surface =
                drawFrame(kFrames[i], landscape ? kLongSide : kShortSide, landscape ? kShortSide : kLongSide);
            ok = clearInTheMiddle(surface, kFrames[i].name) && ok;
            ok = writePng(surface, folder / ((landscape ? "qp_frame_landscape_" : "qp_frame_") + n + ".png")) && ok;
            cairo_surface_destroy(surface);
        }
        for (int scale : kIconScales)
            ok = writeIcon(kFrames[i], scale, folder / ("qp_frame_icon_" + n + "@" + std::to_string(scale) + "x.png")) && ok;
    }
    if (argc == 5)
        ok = writeContactSheet(argv[3], argv[4]) && ok;
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
