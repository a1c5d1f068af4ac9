/*
 * Procedural scenes for the demo library, drawn with Cairo into a w by h area. Positions and sizes
 * are fractions of w, h or the smaller side s, so any resolution shows the same picture. Shared
 * helpers fill gradients, glows, discs, mountain ridges, pines, star fields and clouds. Each scene
 * layers them from back to front, with later fills covering earlier ones. Scattered details come
 * from a seeded xorshift Random, so each scene draws the same way on every run. beachWaves and
 * dayToNight also take a time t and change with it.
 */
#include "DemoScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Colour channels in the 0 to 1 range that Cairo expects.
struct Color {
    double r, g, b;
};

// Splits 0xRRGGBB into three channels: a channel of 0xFF gives 1.0, and a channel of 0x80 gives
// 128/255, about 0.502.
Color hex(uint32_t rgb) { return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0}; }
// Linear blend: t = 0 gives a, t = 1 gives b, and t = 0.5 gives the midpoint.
Color mix(Color a, Color b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
void setColor(cairo_t* cr, Color c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }
void addStop(cairo_pattern_t* p, double offset, Color c, double alpha = 1)
{
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

// The same numbers on every build.
class Random {
public:
    // A zero xorshift state stays zero forever, so a seed of 0 is replaced by 1.
    explicit Random(uint32_t seed) : m_state(seed ? seed : 1) {}
    double next() // [0, 1)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The low 24 bits divided by 2^24 give a value from 0 up to 16777215/16777216, so 1 is
        // never reached.
        return (m_state & 0xFFFFFF) / double(0x1000000);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t m_state;
};

void fillVertical(cairo_t* cr, double x, double y, double w, double h, std::initializer_list<std::pair<double, Color>> stops)
{
    // The gradient runs from y to y + h, so stop offsets 0 and 1 fall on the rectangle's top and
    // bottom edges.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    for (const auto& [offset, color] : stops)
        addStop(p, offset, color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void glow(cairo_t* cr, double cx, double cy, double radius, Color c, double alpha)
{
    // Fades to fully transparent at the radius. The stop at 0.35 still keeps 45% of the alpha,
    // which gives a bright core with a soft edge.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    addStop(p, 0, c, alpha);
    addStop(p, 0.35, c, alpha * 0.45);
    addStop(p, 1, c, 0);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void disc(cairo_t* cr, double cx, double cy, double r, Color c, double alpha = 1)
{
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, c, alpha);
    cairo_fill(cr);
}

// A mountain ridge across the width: a sum of waves of the given seed, peaking `height` above
// `base`, filled down to `bottom`.
void ridgePath(cairo_t* cr, double w, double base, double height, double bottom, uint32_t seed, double roughness)
{
    // The same seed always gives the same waves, which lakeAtSunrise relies on to draw a ridge and
    // its mirror image.
    Random rnd(seed);
    double f[4], ph[4], a[4];
    for (int i = 0; i < 4; ++i) {
        // Later waves have higher frequencies, and roughness widens the gap. With roughness 0.5,
        // wave 3 runs at (6.9 + r) times 2.5, against 1.2 + r for wave 0.
        f[i] = (1.2 + i * 1.9 + rnd.next()) * (1 + roughness * i);
        ph[i] = rnd.between(0, 2 * M_PI);
        // The weights are 1, about 0.38, 0.24 and 0.17, so the slow waves shape the ridge and the
        // fast ones add detail.
        a[i] = 1.0 / (1 + i * 1.6);
    }
    const int steps = 240;
    cairo_move_to(cr, 0, bottom);
    for (int s = 0; s <= steps; ++s) {
        const double u = double(s) / steps;
        double v = 0, norm = 0;
        for (int i = 0; i < 4; ++i) {
            // Each wave lies between 0 and 1, and dividing by the sum of the weights keeps v/norm
            // in that range too, so no peak rises more than height above base.
            v += a[i] * (0.5 + 0.5 * std::sin(u * f[i] * M_PI + ph[i]));
            norm += a[i];
        }
        // 241 points from x = 0 to x = w. The path starts and ends at bottom, so filling it closes
        // the ridge along the bottom.
        cairo_line_to(cr, u * w, base - height * v / norm);
    }
    cairo_line_to(cr, w, bottom);
    cairo_close_path(cr);
}

void pine(cairo_t* cr, double x, double baseY, double height, Color c)
{
    const double wid = height * 0.32;
    setColor(cr, c);
    // Four overlapping triangles, each lower and wider. Tier 0 starts at the tip with a half-width
    // of 0.45 wid. Tier 3 starts 0.4 height above the base, ends 0.02 height above it, and has a
    // half-width of 0.99 wid.
    for (int tier = 0; tier < 4; ++tier) {
        const double top = baseY - height + tier * height * 0.2;
        const double bottom = top + height * 0.38;
        const double half = wid * (0.45 + tier * 0.18);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x + half, bottom);
        cairo_line_to(cr, x - half, bottom);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // The trunk is 0.05 height wide and 0.1 height tall, centred on x and resting on baseY.
    cairo_rectangle(cr, x - height * 0.025, baseY - height * 0.1, height * 0.05, height * 0.1);
    cairo_fill(cr);
}

void stars(cairo_t* cr, double w, double h, int count, uint32_t seed, double alpha)
{
    Random rnd(seed);
    const double s = std::min(w, h);
    for (int i = 0; i < count; ++i) {
        const double x = rnd.between(0, w), y = rnd.between(0, h);
        // Star radii scale with the smaller side, so the stars keep their size whatever the aspect
        // ratio.
        const double r = s * rnd.between(0.0008, 0.0025);
        disc(cr, x, y, r, hex(0xFFFFFF), alpha * rnd.between(0.4, 1));
    }
}

void cloud(cairo_t* cr, double cx, double cy, double size, Color c, double alpha)
{
    // Each row is an x offset, a y offset and a radius, all in units of size. Five soft puffs
    // overlap into one cloud.
    static const double puffs[][3] = {{-0.9, 0.1, 0.45}, {-0.35, -0.15, 0.6}, {0.3, -0.1, 0.55}, {0.85, 0.12, 0.42},
                                      {0, 0.2, 0.5}};
    for (const auto& p : puffs) {
        cairo_pattern_t* g = cairo_pattern_create_radial(cx + p[0] * size, cy + p[1] * size, 0, cx + p[0] * size,
                                                         cy + p[1] * size, p[2] * size);
        addStop(g, 0, c, alpha);
        addStop(g, 0.7, c, alpha * 0.8);
        addStop(g, 1, c, 0);
        cairo_arc(cr, cx + p[0] * size, cy + p[1] * size, p[2] * size, 0, 2 * M_PI);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
}

} // namespace

void DemoScenes::lakeAtSunrise(cairo_t* cr, double w, double h)
{
    // The horizon sits at 58% of the height, and everything below it is lake.
    const double horizon = h * 0.58, s = std::min(w, h);
    fillVertical(cr, 0, 0, w, horizon, {{0, hex(0x1D3557)}, {0.45, hex(0x5E6AA8)}, {0.82, hex(0xF4A261)}, {1, hex(0xFFD6A5)}});
    const double sunX = w * 0.66, sunY = horizon - h * 0.2;
    glow(cr, sunX, sunY, s * 0.42, hex(0xFFE8B0), 0.75);
    disc(cr, sunX, sunY, s * 0.045, hex(0xFFF6DD));

    struct Layer {
        double height;
        Color color;
        uint32_t seed;
        double rough;
    };
    // Drawn in this order, farther ridges are taller and smoother, and each nearer ridge covers
    // the foot of the ones behind.
    const Layer layers[] = {{h * 0.24, hex(0x8A7DB0), 11, 0.2}, {h * 0.16, hex(0x5A5283), 23, 0.5}, {h * 0.08, hex(0x302C52), 37, 0.9}};
    for (const Layer& l : layers) {
        // Base and bottom are both the horizon, so each ridge stands on the waterline and is
        // filled down to it.
        ridgePath(cr, w, horizon, l.height, horizon, l.seed, l.rough);
        setColor(cr, l.color);
        cairo_fill(cr);
    }
    // Haze at the foot of the mountains.
    cairo_pattern_t* haze = cairo_pattern_create_linear(0, horizon - h * 0.06, 0, horizon);
    addStop(haze, 0, hex(0xF6C28B), 0);
    addStop(haze, 1, hex(0xF6C28B), 0.55);
    cairo_rectangle(cr, 0, horizon - h * 0.06, w, h * 0.06);
    cairo_set_source(cr, haze);
    cairo_fill(cr);
    cairo_pattern_destroy(haze);

    // The lake, with the mountains mirrored in it.
    fillVertical(cr, 0, horizon, w, h - horizon, {{0, hex(0xE8A878)}, {0.25, hex(0x6C6A96)}, {1, hex(0x1B2138)}});
    cairo_save(cr);
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_clip(cr);
    // Together with the scale below, this maps y to 2·horizon − y, so a peak 0.2h above the
    // horizon lands 0.2h below it. The clip keeps the mirror image in the water.
    cairo_translate(cr, 0, 2 * horizon);
    cairo_scale(cr, 1, -1);
    for (const Layer& l : layers) {
        ridgePath(cr, w, horizon, l.height, horizon, l.seed, l.rough);
        setColor(cr, l.color, 0.45);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // The sun's path on the water.
    Random rnd(5);
    for (int i = 0; i < 70; ++i) {
        // Squaring t bunches the glints near the horizon. The gaps widen, the strokes grow wider
        // and fainter, and they spread sideways toward the viewer.
        const double t = rnd.next();
        const double y = horizon + (h - horizon) * t * t * 0.9 + h * 0.004;
        const double half = s * (0.01 + 0.09 * t) * rnd.between(0.4, 1.2);
        const double x = sunX + rnd.between(-1, 1) * s * 0.02 * (1 + 3 * t);
        setColor(cr, hex(0xFFE6B8), 0.55 * (1 - t));
        // Every glint is at least one unit tall, so thin strokes still show at small sizes.
        cairo_rectangle(cr, x - half, y, 2 * half, std::max(1.0, h * 0.0025));
        cairo_fill(cr);
    }
    // The same generator continues here, so the ripples also come out the same on every run.
    for (int i = 0; i < 120; ++i) {
        const double y = horizon + (h - horizon) * rnd.between(0.05, 1);
        const double len = w * rnd.between(0.02, 0.12);
        setColor(cr, hex(0xFFFFFF), 0.08);
        cairo_rectangle(cr, rnd.between(0, w), y, len, std::max(1.0, h * 0.0015));
        cairo_fill(cr);
    }
    // A dark shore with pines in the front.
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, 0, h * 0.86);
    cairo_curve_to(cr, w * 0.12, h * 0.84, w * 0.22, h * 0.9, w * 0.34, h * 0.93);
    cairo_curve_to(cr, w * 0.42, h * 0.96, w * 0.5, h * 0.98, w * 0.58, h);
    cairo_close_path(cr);
    setColor(cr, hex(0x0F1424));
    cairo_fill(cr);
    // Each row gives x, base and height as fractions of w, h and h.
    const double pines[][3] = {{0.04, 0.86, 0.2}, {0.1, 0.87, 0.27}, {0.16, 0.875, 0.17}, {0.22, 0.9, 0.22}, {0.29, 0.92, 0.14}};
    for (const auto& p : pines)
        pine(cr, w * p[0], h * p[1], h * p[2], hex(0x0F1424));
}

void DemoScenes::lighthouseAtDusk(cairo_t* cr, double w, double h)
{
    // The horizon sits at 70% of the height, lower than in the lake scene, leaving room for the
    // cliff.
    const double horizon = h * 0.7, s = std::min(w, h);
    fillVertical(cr, 0, 0, w, horizon, {{0, hex(0x23264F)}, {0.45, hex(0x6A4C7E)}, {0.8, hex(0xE07A5F)}, {1, hex(0xF6BD60)}});
    // Stars cover only the top 45% of the sky, leaving the glow near the horizon clear.
    stars(cr, w, horizon * 0.45, 90, 17, 0.8);
    glow(cr, w * 0.3, horizon, s * 0.5, hex(0xFFC98B), 0.35);
    cloud(cr, w * 0.25, h * 0.42, s * 0.16, hex(0xF2A07B), 0.35);
    cloud(cr, w * 0.7, h * 0.5, s * 0.12, hex(0xF7B48A), 0.3);

    fillVertical(cr, 0, horizon, w, h - horizon, {{0, hex(0x4A5A88)}, {0.3, hex(0x2A3760)}, {1, hex(0x0E1630)}});
    // The warm streaks on the water keep to the left 70%, under the glow, and fade as t moves them
    // toward the viewer.
    Random rnd(9);
    for (int i = 0; i < 160; ++i) {
        const double t = rnd.next();
        const double y = horizon + (h - horizon) * t;
        setColor(cr, hex(0xF6BD60), 0.25 * (1 - t));
        cairo_rectangle(cr, rnd.between(0, w * 0.7), y, w * rnd.between(0.01, 0.06) * (0.5 + t), std::max(1.0, h * 0.0015));
        cairo_fill(cr);
    }

    // The cliff on the right, with the lighthouse on it.
    const double cliffTop = h * 0.62;
    cairo_move_to(cr, w * 0.38, h);
    cairo_curve_to(cr, w * 0.46, h * 0.86, w * 0.5, h * 0.7, w * 0.58, cliffTop + h * 0.01);
    cairo_line_to(cr, w * 0.8, cliffTop - h * 0.005);
    cairo_curve_to(cr, w * 0.9, cliffTop - h * 0.01, w * 0.96, cliffTop, w, cliffTop + h * 0.02);
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    // The diagonal gradient shades the rock from the top of the cliff toward the bottom-right
    // corner.
    cairo_pattern_t* rock = cairo_pattern_create_linear(w * 0.4, cliffTop, w, h);
    addStop(rock, 0, hex(0x2B2440));
    addStop(rock, 1, hex(0x0B0914));
    cairo_set_source(cr, rock);
    cairo_fill(cr);
    cairo_pattern_destroy(rock);

    // The tower tapers from a half-width of 0.045w at its foot to 0.03w at its top, and rises 0.2h
    // above the cliff top.
    const double lx = w * 0.72, base = cliffTop, tall = h * 0.2, bottomHalf = w * 0.045, topHalf = w * 0.03;
    // The beam first, so the tower stands in front of it.
    const double lampY = base - tall - h * 0.022;
    // The beam's gradient runs from the lamp to the left edge, fading to fully transparent at x =
    // 0.
    cairo_pattern_t* beam = cairo_pattern_create_linear(lx, lampY, 0, lampY);
    addStop(beam, 0, hex(0xFFF3C4), 0.55);
    addStop(beam, 1, hex(0xFFF3C4), 0);
    cairo_move_to(cr, lx, lampY);
    cairo_line_to(cr, 0, lampY - h * 0.09);
    cairo_line_to(cr, 0, lampY + h * 0.05);
    cairo_close_path(cr);
    cairo_set_source(cr, beam);
    cairo_fill(cr);
    cairo_pattern_destroy(beam);
    glow(cr, lx, lampY, s * 0.12, hex(0xFFE7A0), 0.8);

    for (int band = 0; band < 5; ++band) {
        // Each of the five bands takes a fifth of the height, with half-widths interpolated
        // linearly. Band 2, for example, runs from 0.039w down to 0.036w.
        const double y0 = base - tall * band / 5, y1 = base - tall * (band + 1) / 5;
        const double half0 = bottomHalf + (topHalf - bottomHalf) * band / 5;
        const double half1 = bottomHalf + (topHalf - bottomHalf) * (band + 1) / 5;
        cairo_move_to(cr, lx - half0, y0);
        cairo_line_to(cr, lx + half0, y0);
        cairo_line_to(cr, lx + half1, y1);
        cairo_line_to(cr, lx - half1, y1);
        cairo_close_path(cr);
        // Odd bands take the first colour and even bands the second, so the bottom and top bands
        // match.
        setColor(cr, band % 2 ? hex(0xE9E4DA) : hex(0xB23A48));
        cairo_fill(cr);
    }
    // Shade on the tower's right.
    cairo_move_to(cr, lx + bottomHalf * 0.3, base);
    cairo_line_to(cr, lx + bottomHalf, base);
    cairo_line_to(cr, lx + topHalf, base - tall);
    cairo_line_to(cr, lx + topHalf * 0.3, base - tall);
    cairo_close_path(cr);
    setColor(cr, hex(0x000000), 0.25);
    cairo_fill(cr);
    // Gallery, lantern and roof.
    setColor(cr, hex(0x1E1B2E));
    // The gallery is 2.7 times the tower's top width and sits just below the lamp.
    cairo_rectangle(cr, lx - topHalf * 1.35, base - tall - h * 0.006, topHalf * 2.7, h * 0.008);
    cairo_fill(cr);
    setColor(cr, hex(0xFFE9A8));
    cairo_rectangle(cr, lx - topHalf * 0.75, lampY - h * 0.016, topHalf * 1.5, h * 0.03);
    cairo_fill(cr);
    setColor(cr, hex(0x1E1B2E));
    cairo_move_to(cr, lx - topHalf * 1.1, lampY - h * 0.016);
    cairo_line_to(cr, lx, lampY - h * 0.045);
    cairo_line_to(cr, lx + topHalf * 1.1, lampY - h * 0.016);
    cairo_close_path(cr);
    cairo_fill(cr);
    // A keeper's house beside it.
    setColor(cr, hex(0x1A1626));
    cairo_rectangle(cr, lx + w * 0.06, base - h * 0.035, w * 0.12, h * 0.035);
    cairo_fill(cr);
    cairo_move_to(cr, lx + w * 0.05, base - h * 0.035);
    cairo_line_to(cr, lx + w * 0.12, base - h * 0.06);
    cairo_line_to(cr, lx + w * 0.19, base - h * 0.035);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColor(cr, hex(0xFFD27A));
    // Both windows are added to one path and filled together.
    cairo_rectangle(cr, lx + w * 0.085, base - h * 0.026, w * 0.018, h * 0.012);
    cairo_rectangle(cr, lx + w * 0.135, base - h * 0.026, w * 0.018, h * 0.012);
    cairo_fill(cr);
}

void DemoScenes::poppies(cairo_t* cr, double w, double h)
{
    const double s = std::min(w, h);
    // The diagonal gradient runs from the top-left corner to the bottom-right.
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, w, h);
    addStop(ground, 0, hex(0xA7C957));
    addStop(ground, 0.6, hex(0x6A994E));
    addStop(ground, 1, hex(0x386641));
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, ground);
    cairo_fill(cr);
    cairo_pattern_destroy(ground);
    // Out-of-focus light behind the flowers.
    Random rnd(3);
    const Color bokeh[] = {hex(0xF2E8CF), hex(0xDDE5B6), hex(0xA7C957), hex(0xFFE066)};
    for (int i = 0; i < 55; ++i) {
        const double x = rnd.between(0, w), y = rnd.between(0, h * 0.8), r = s * rnd.between(0.02, 0.1);
        // The colours cycle through the four in order, while position, size and strength come from
        // the fixed sequence.
        glow(cr, x, y, r, bokeh[i % 4], rnd.between(0.12, 0.35));
    }
    // Stems, then the flowers on them.
    const double flowers[][3] = {{0.32, 0.38, 0.16}, {0.66, 0.3, 0.13}, {0.52, 0.6, 0.11}, {0.18, 0.68, 0.08}, {0.83, 0.62, 0.09}};
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (const auto& f : flowers) {
        const double x = w * f[0], y = h * f[1];
        // The foot of each stem is pushed away from the middle, so stems on either side lean
        // outward.
        cairo_move_to(cr, x + s * 0.05 * (f[0] - 0.5), h);
        cairo_curve_to(cr, x - s * 0.06, h * 0.85, x + s * 0.05, y + (h - y) * 0.4, x, y);
        setColor(cr, hex(0x3E6B2A));
        // Stem width follows flower size: a radius of 0.13 gives 0.012s.
        cairo_set_line_width(cr, s * 0.012 * (f[2] / 0.13));
        cairo_stroke(cr);
    }
    for (const auto& f : flowers) {
        const double x = w * f[0], y = h * f[1], r = s * f[2];
        for (int p = 0; p < 5; ++p) {
            // The f[0]·3 offset turns each flower differently, so the five do not look stamped
            // out.
            const double angle = p * 2 * M_PI / 5 + f[0] * 3;
            const double px = x + std::cos(angle) * r * 0.45, py = y + std::sin(angle) * r * 0.45;
            cairo_save(cr);
            cairo_translate(cr, px, py);
            cairo_rotate(cr, angle);
            // After the rotation, this squashes each circle into a petal that is longer along the
            // direction from the centre.
            cairo_scale(cr, 1, 0.8);
            // The inner circle is offset and small, which puts a lighter spot toward the flower's
            // middle.
            cairo_pattern_t* petal = cairo_pattern_create_radial(-r * 0.3, 0, r * 0.05, 0, 0, r * 0.62);
            addStop(petal, 0, hex(0xFF6B5B));
            addStop(petal, 0.7, hex(0xE63946));
            addStop(petal, 1, hex(0xA4161A));
            cairo_arc(cr, 0, 0, r * 0.6, 0, 2 * M_PI);
            cairo_set_source(cr, petal);
            cairo_fill(cr);
            cairo_pattern_destroy(petal);
            cairo_restore(cr);
        }
        disc(cr, x, y, r * 0.2, hex(0x2B2118));
        // The seed comes from the flower's x fraction, so each flower gets its own fixed dot
        // pattern.
        Random dots(unsigned(f[0] * 1000));
        for (int d = 0; d < 10; ++d) {
            const double a = dots.between(0, 2 * M_PI), dist = r * dots.between(0.18, 0.3);
            disc(cr, x + std::cos(a) * dist, y + std::sin(a) * dist, r * 0.025, hex(0x1B1410));
        }
        // A faint glow up and to the left of each flower's centre.
        glow(cr, x - r * 0.3, y - r * 0.3, r * 0.5, hex(0xFFFFFF), 0.18);
    }
}

void DemoScenes::cityAtNight(cairo_t* cr, double w, double h)
{
    // The horizon sits at 64%, with the water below it.
    const double horizon = h * 0.64, s = std::min(w, h);
    fillVertical(cr, 0, 0, w, horizon, {{0, hex(0x0B1026)}, {0.6, hex(0x2B2D6E)}, {1, hex(0x7A4E8C)}});
    stars(cr, w, horizon * 0.6, 120, 21, 0.9);
    // The moon is a glow, a disc and two smaller, darker discs on its face.
    glow(cr, w * 0.8, h * 0.17, s * 0.22, hex(0xF5F3CE), 0.35);
    disc(cr, w * 0.8, h * 0.17, s * 0.055, hex(0xF5F3CE));
    disc(cr, w * 0.785, h * 0.16, s * 0.012, hex(0xDAD7B0));
    disc(cr, w * 0.815, h * 0.185, s * 0.008, hex(0xDAD7B0));

    struct Building {
        double x, width, top;
    };
    std::vector<Building> buildings;
    Random rnd(77);
    // Layer 0 is the farther, taller skyline. Only layer 1's buildings are kept, because only they
    // get lit windows.
    for (int layer = 0; layer < 2; ++layer) {
        // Starting slightly left of 0 keeps a gap from showing at the left edge.
        double x = -w * 0.02;
        while (x < w) {
            const double bw = w * rnd.between(0.045, 0.11);
            const double top = horizon - h * (layer == 0 ? rnd.between(0.18, 0.36) : rnd.between(0.08, 0.3));
            if (layer == 1)
                buildings.push_back({x, bw, top});
            setColor(cr, layer == 0 ? hex(0x232A55) : hex(0x121733));
            cairo_rectangle(cr, x, top, bw, horizon - top);
            cairo_fill(cr);
            // About 30% of the back buildings get a spire.
            if (layer == 0 && rnd.next() < 0.3) { // a spire
                cairo_rectangle(cr, x + bw * 0.45, top - h * 0.05, bw * 0.1, h * 0.05);
                cairo_fill(cr);
            }
            // Gaps of 0 to 1.2% of w separate the buildings. rnd carries on into the window loop,
            // so the lit windows also come out the same on every run.
            x += bw + w * rnd.between(0, 0.012);
        }
    }
    // Lit windows in the front buildings, and their blurred light on the water.
    fillVertical(cr, 0, horizon, w, h - horizon, {{0, hex(0x1B2045)}, {1, hex(0x06081A)}});
    for (const Building& b : buildings) {
        const double cell = s * 0.018;
        // Rows are 1.6 cells apart and columns 1.4 cells apart, always one cell in from the roof,
        // the horizon and the building's right side.
        for (double y = b.top + cell; y < horizon - cell; y += cell * 1.6) {
            for (double x = b.x + cell * 0.6; x < b.x + b.width - cell; x += cell * 1.4) {
                // next() is above 0.38 about 62% of the time, so roughly 38% of windows are lit,
                // and 80% of those take the first colour.
                if (rnd.next() > 0.38)
                    continue;
                const Color light = rnd.next() < 0.8 ? hex(0xFFD166) : hex(0xBDE0FE);
                setColor(cr, light, 0.9);
                cairo_rectangle(cr, x, y, cell * 0.7, cell * 0.9);
                cairo_fill(cr);
                // The reflection mirrors the window about the horizon, so a window 0.1h above the
                // horizon reflects 0.1h below it. Reflections past the bottom edge are skipped.
                const double ry = 2 * horizon - y;
                if (ry < h) {
                    setColor(cr, light, 0.16);
                    cairo_rectangle(cr, x - cell * 0.2, ry, cell * 1.1, cell * 2.2);
                    cairo_fill(cr);
                }
            }
        }
    }
    setColor(cr, hex(0xF5F3CE), 0.25);
    for (int i = 0; i < 14; ++i) {
        // Fourteen streaks below the moon's x, one every 6% of the water's depth.
        cairo_rectangle(cr, w * 0.8 - s * rnd.between(0.01, 0.05), horizon + (h - horizon) * (0.08 + i * 0.06),
                        s * rnd.between(0.03, 0.1), std::max(1.0, h * 0.004));
        cairo_fill(cr);
    }
}

void DemoScenes::dunes(cairo_t* cr, double w, double h)
{
    const double s = std::min(w, h);
    fillVertical(cr, 0, 0, w, h * 0.6, {{0, hex(0x3D8BD9)}, {0.45, hex(0x9ED0F5)}, {0.77, hex(0xFCEBD2)}, {1, hex(0xF3D3A8)}});
    glow(cr, w * 0.3, h * 0.17, s * 0.35, hex(0xFFFFFF), 0.7);
    disc(cr, w * 0.3, h * 0.17, s * 0.06, hex(0xFFFDF4));
    cloud(cr, w * 0.75, h * 0.12, s * 0.1, hex(0xFFFFFF), 0.5);

    // Each layer gives a crest height and a slope depth as fractions of h, the crest's x as a
    // fraction of w, and sunlit and shaded colours. Crests lie lower as the layers come nearer, so
    // each dune covers the base of the one behind.
    const struct {
        double crest, depth, shift;
        uint32_t light, shadow;
    } layers[] = {{0.44, 0.06, 0.2, 0xEBB77C, 0xC98A4E}, {0.52, 0.1, 0.65, 0xF0A65E, 0xBE6A2B}, {0.64, 0.12, 0.35, 0xF4A259, 0xA85A20},
                  {0.8, 0.14, 0.8, 0xF6B26B, 0x9C4F1A}};
    for (const auto& l : layers) {
        const double crestY = h * l.crest, cx = w * l.shift;
        // Sunlit slope on the left of the crest, shade on the right.
        cairo_move_to(cr, -w * 0.1, h);
        cairo_line_to(cr, -w * 0.1, crestY + h * l.depth);
        cairo_curve_to(cr, cx - w * 0.35, crestY + h * l.depth * 0.6, cx - w * 0.15, crestY, cx, crestY);
        cairo_curve_to(cr, cx + w * 0.2, crestY, cx + w * 0.4, crestY + h * l.depth * 0.7, w * 1.1, crestY + h * l.depth);
        cairo_line_to(cr, w * 1.1, h);
        cairo_close_path(cr);
        cairo_pattern_t* sand = cairo_pattern_create_linear(0, crestY, 0, h);
        addStop(sand, 0, hex(l.light));
        // The foot of each dune takes its light colour blended 35% toward a darker brown.
        addStop(sand, 1, mix(hex(l.light), hex(0x8C4A1C), 0.35));
        cairo_set_source(cr, sand);
        cairo_fill(cr);
        cairo_pattern_destroy(sand);
        // The shade shape starts at the crest and covers the slope to its right, drawn at 55%
        // opacity over the sand.
        cairo_move_to(cr, cx, crestY);
        cairo_curve_to(cr, cx + w * 0.2, crestY, cx + w * 0.4, crestY + h * l.depth * 0.7, w * 1.1, crestY + h * l.depth);
        cairo_line_to(cr, w * 1.1, h);
        cairo_curve_to(cr, cx + w * 0.5, h, cx + w * 0.05, crestY + h * 0.3, cx, crestY);
        cairo_close_path(cr);
        setColor(cr, hex(l.shadow), 0.55);
        cairo_fill(cr);
    }
    // Wind ripples in the nearest sand.
    cairo_set_line_width(cr, std::max(1.0, s * 0.003));
    for (int i = 0; i < 9; ++i) {
        // Nine ripples from 0.86h to about 0.99h, drawn as faint strokes.
        const double y = h * (0.86 + i * 0.016);
        cairo_move_to(cr, -w * 0.05, y);
        cairo_curve_to(cr, w * 0.3, y - h * 0.012, w * 0.6, y + h * 0.012, w * 1.05, y - h * 0.006);
        setColor(cr, hex(0x8C4A1C), 0.18);
        cairo_stroke(cr);
    }
}

void DemoScenes::mistyForest(cairo_t* cr, double w, double h)
{
    fillVertical(cr, 0, 0, w, h, {{0, hex(0xE8EFE0)}, {0.5, hex(0xC3D3B6)}, {1, hex(0x7C9869)}});
    // The glow's radius comes from the larger side, so the light reaches across the whole picture.
    glow(cr, w * 0.85, h * 0.05, std::max(w, h) * 0.6, hex(0xFFFBE6), 0.8);
    Random rnd(41);
    // Rows of trunks from far to near: the farther, the paler, thinner and higher their feet.
    const Color layers[] = {hex(0xB2C4A8), hex(0x8AA27F), hex(0x5D7654), hex(0x2E3F2B)};
    const int counts[] = {11, 8, 6, 4};
    for (int layer = 0; layer < 4; ++layer) {
        // Feet fall at 0.72h, 0.81h, 0.90h and 0.99h, with the nearest row lowest.
        const double foot = h * (0.72 + 0.09 * layer);
        for (int i = 0; i < counts[layer]; ++i) {
            // Each trunk takes its own slot of the row and sits 15–85% of the way across it,
            // spread over 1.1w from −0.05w. With 4 trunks, i = 0 and a jitter of 0.5 give 0.0875w.
            const double x = (i + rnd.between(0.15, 0.85)) / counts[layer] * w * 1.1 - w * 0.05;
            // Widths grow from about 0.012w in the back row to 0.078w in the front, scaled by 0.7
            // to 1.25.
            const double width = w * (0.012 + layer * 0.022) * rnd.between(0.7, 1.25);
            const Color c = mix(layers[layer], hex(0x1F2A1D), rnd.between(0, 0.15));
            setColor(cr, c);
            // Each trunk runs from the top edge, widens slightly toward its foot and ends in a
            // rounded base.
            cairo_move_to(cr, x - width * 0.38, 0);
            cairo_line_to(cr, x + width * 0.38, 0);
            cairo_line_to(cr, x + width * 0.5, foot);
            cairo_curve_to(cr, x + width * 0.8, foot + h * 0.01, x - width * 0.8, foot + h * 0.01, x - width * 0.5, foot);
            cairo_close_path(cr);
            cairo_fill(cr);
            // A branch or two on the nearer trees.
            if (layer >= 2 && rnd.next() < 0.7) {
                const double by = h * rnd.between(0.12, 0.4), dir = rnd.next() < 0.5 ? -1 : 1;
                cairo_move_to(cr, x, by);
                cairo_curve_to(cr, x + dir * width, by - h * 0.02, x + dir * width * 2, by - h * 0.05, x + dir * width * 2.6,
                               by - h * 0.09);
                cairo_set_line_width(cr, width * 0.18);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_stroke(cr);
            }
        }
        // The ground of this row, fading into the mist behind the next.
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, foot - h * 0.01);
        cairo_curve_to(cr, w * 0.3, foot + h * 0.012, w * 0.7, foot - h * 0.015, w, foot + h * 0.005);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColor(cr, mix(layers[layer], hex(0x4E6B3A), 0.5));
        cairo_fill(cr);
        // The mist rectangle covers the whole picture after every row, so farther rows lie under
        // more layers of mist. Its peak alpha falls from 0.42 to 0.18 as rows come nearer.
        cairo_pattern_t* mist = cairo_pattern_create_linear(0, foot - h * 0.35, 0, foot + h * 0.05);
        addStop(mist, 0, hex(0xF4F7EF), 0);
        addStop(mist, 0.7, hex(0xF4F7EF), 0.42 - layer * 0.08);
        addStop(mist, 1, hex(0xF4F7EF), 0.2);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_set_source(cr, mist);
        cairo_fill(cr);
        cairo_pattern_destroy(mist);
    }
    // Light falling in from the upper right.
    for (int i = 0; i < 5; ++i) {
        // Five rays start across the upper right and slant down-left, each fading out along its
        // length.
        const double x0 = w * (0.6 + i * 0.1), spread = w * rnd.between(0.02, 0.05);
        cairo_pattern_t* ray = cairo_pattern_create_linear(x0, 0, x0 - w * 0.5, h);
        addStop(ray, 0, hex(0xFFF8DC), 0.3);
        addStop(ray, 1, hex(0xFFF8DC), 0);
        cairo_move_to(cr, x0, 0);
        cairo_line_to(cr, x0 + spread, 0);
        cairo_line_to(cr, x0 + spread * 3 - w * 0.7, h);
        cairo_line_to(cr, x0 - spread - w * 0.7, h);
        cairo_close_path(cr);
        cairo_set_source(cr, ray);
        cairo_fill(cr);
        cairo_pattern_destroy(ray);
    }
    // Ferns in the front.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 28; ++i) {
        const double x = rnd.between(0, w), base = h * rnd.between(0.97, 1.01), len = h * rnd.between(0.05, 0.1);
        // Five leaves per fern lean from left to right, and the outer leaves end lower.
        for (int leaf = -2; leaf <= 2; ++leaf) {
            const double lean = leaf * len * 0.35 + rnd.between(-0.1, 0.1) * len;
            cairo_move_to(cr, x, base);
            cairo_curve_to(cr, x + lean * 0.2, base - len * 0.7, x + lean * 0.7, base - len, x + lean, base - len * (1 - std::abs(leaf) * 0.15));
            setColor(cr, mix(hex(0x3F6B2C), hex(0x6E9A4A), rnd.next()), 0.95);
            cairo_set_line_width(cr, std::max(1.0, w * 0.005));
            cairo_stroke(cr);
        }
    }
}

void DemoScenes::beachWaves(cairo_t* cr, double w, double h, double t)
{
    const double horizon = h * 0.42, s = std::min(w, h);
    fillVertical(cr, 0, 0, w, horizon, {{0, hex(0x4EA8DE)}, {1, hex(0xD7F0FF)}});
    glow(cr, w * 0.68, h * 0.16, s * 0.3, hex(0xFFFBEA), 0.7);
    disc(cr, w * 0.68, h * 0.16, s * 0.05, hex(0xFFFDF5));
    // Clouds drift 1.2% of w per second of t.
    const double drift = t * w * 0.012;
    // fmod wraps each cloud back to the left once it leaves. At t = 100, drift is 1.2w: 1.45w
    // wraps to 0.15w, then shifts to 0.05w.
    cloud(cr, std::fmod(w * 0.25 + drift, w * 1.3) - w * 0.1, h * 0.12, s * 0.09, hex(0xFFFFFF), 0.8);
    cloud(cr, std::fmod(w * 0.62 + drift * 0.7, w * 1.3) - w * 0.1, h * 0.24, s * 0.06, hex(0xFFFFFF), 0.65);

    // The sea, with bands of swell rolling in.
    fillVertical(cr, 0, horizon, w, h - horizon, {{0, hex(0x1F6FB2)}, {0.5, hex(0x2A9BC7)}, {1, hex(0x7FD3E0)}});
    for (int band = 0; band < 7; ++band) {
        // The seven bands are evenly spaced in phase, and each repeats every 8 seconds.
        const double phase = std::fmod(band / 7.0 + t / 8.0, 1.0);
        // Squaring the phase keeps the bands close near the horizon and spaces them out toward
        // 0.72h.
        const double y = horizon + (h * 0.72 - horizon) * phase * phase;
        setColor(cr, hex(0xFFFFFF), 0.08 + 0.2 * phase);
        cairo_rectangle(cr, 0, y, w, std::max(1.0, h * 0.004 * (0.5 + phase * 2)));
        cairo_fill(cr);
    }
    // The sand, its wet edge and the foam running up and back.
    const double swash = 0.5 + 0.5 * std::sin(2 * M_PI * t / 6.0);
    const auto shore = [&](double x, double reach) {
        // At reach 0 the line lies around 0.76h. Each unit of negative reach lowers it by 0.05h,
        // so reach −1.2 lies 0.06h further down. Two sines add wobble, and the finer one moves
        // slowly with t.
        return h * (0.76 - 0.05 * reach) + h * 0.02 * std::sin(x / w * 5 + 1.3) + h * 0.01 * std::sin(x / w * 13 + t * 0.3);
    };
    const int steps = 80;
    cairo_move_to(cr, 0, h);
    for (int i = 0; i <= steps; ++i)
        cairo_line_to(cr, w * i / steps, shore(w * i / steps, 0));
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_pattern_t* sand = cairo_pattern_create_linear(0, h * 0.7, 0, h);
    addStop(sand, 0, hex(0xE9D3A0));
    addStop(sand, 1, hex(0xF5E6C3));
    cairo_set_source(cr, sand);
    cairo_fill(cr);
    cairo_pattern_destroy(sand);
    // Wet sand where the last wave reached.
    cairo_move_to(cr, 0, shore(0, 0));
    for (int i = 0; i <= steps; ++i)
        cairo_line_to(cr, w * i / steps, shore(w * i / steps, 0));
    for (int i = steps; i >= 0; --i)
        cairo_line_to(cr, w * i / steps, shore(w * i / steps, -1.2));
    cairo_close_path(cr);
    setColor(cr, hex(0xB8A070), 0.45);
    cairo_fill(cr);
    // The wave itself: a clear sheet and its foam edge.
    cairo_move_to(cr, 0, shore(0, 0));
    for (int i = 0; i <= steps; ++i)
        cairo_line_to(cr, w * i / steps, shore(w * i / steps, 0));
    // The sheet's lower edge moves with the swash: it lies up to 0.08h below the sand's edge, and
    // it shrinks to the edge itself when the swash is 0.
    for (int i = steps; i >= 0; --i)
        cairo_line_to(cr, w * i / steps, shore(w * i / steps, -1.6 * swash));
    cairo_close_path(cr);
    setColor(cr, hex(0x9FE3EC), 0.55);
    cairo_fill(cr);
    // The foam is stroked along the wave's moving edge, with round joins hiding the corners
    // between the 81 points.
    for (int i = 0; i <= steps; ++i) {
        const double x = w * i / steps;
        const double y = shore(x, -1.6 * swash);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_set_line_width(cr, std::max(1.5, h * 0.012));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, hex(0xFFFFFF), 0.85);
    cairo_stroke(cr);
}

void DemoScenes::dayToNight(cairo_t* cr, double w, double h, double t, double length)
{
    // p is the progress from 0 to 1. A length of 0 or less holds the scene at its start.
    const double p = length > 0 ? std::clamp(t / length, 0.0, 1.0) : 0;
    const double horizon = h * 0.66, s = std::min(w, h);
    struct Key {
        double at;
        uint32_t top, low;
    };
    // Each key gives, at a progress value, the colours of the top and the bottom of the sky.
    static const Key keys[] = {{0, 0x3A8DD8, 0xCDE9FF}, {0.35, 0x3A7BC8, 0xFFE9BF}, {0.55, 0x6D597A, 0xF28F3B},
                               {0.7, 0x355070, 0xE56B6F}, {0.85, 0x0F2140, 0x3D3A6B}, {1, 0x050A1A, 0x1B1F3B}};
    Color top = hex(keys[0].top), low = hex(keys[0].low);
    for (size_t i = 1; i < std::size(keys); ++i) {
        // Finds the first key at or past p and blends it with the one before. p = 0.45 falls
        // halfway between 0.35 and 0.55. At p = 0 the first pair matches with u = 0.
        if (p <= keys[i].at) {
            const double u = (p - keys[i - 1].at) / (keys[i].at - keys[i - 1].at);
            top = mix(hex(keys[i - 1].top), hex(keys[i].top), u);
            low = mix(hex(keys[i - 1].low), hex(keys[i].low), u);
            break;
        }
    }
    fillVertical(cr, 0, 0, w, horizon, {{0, top}, {1, low}});
    // Stars fade in from p = 0.68 and reach full strength at 0.88.
    const double night = std::clamp((p - 0.68) / 0.2, 0.0, 1.0);
    if (night > 0)
        stars(cr, w, horizon * 0.8, 110, 29, night);

    // The sun sinks to the right; the moon rises on the left once it has gone.
    const double sunX = w * (0.18 + 0.62 * p);
    // The sun descends on a square curve. At p = 0.7 it reaches 0.72h, below the horizon, where
    // the hills drawn later cover it. The cap of 1.2 stops it near 0.97h.
    const double sunY = h * 0.16 + std::pow(std::min(p / 0.7, 1.2), 2) * (horizon - h * 0.1);
    const Color sunColor = mix(hex(0xFFFBEA), hex(0xFF8C42), std::clamp((p - 0.3) / 0.4, 0.0, 1.0));
    // Past this depth the sun is not drawn at all.
    if (sunY < horizon + s * 0.08) {
        glow(cr, sunX, sunY, s * 0.35, sunColor, 0.6);
        disc(cr, sunX, sunY, s * 0.05, sunColor);
    }
    if (p > 0.72) {
        // The moon fades in and rises 0.32h over the last 28% of the progress.
        const double rise = std::clamp((p - 0.72) / 0.28, 0.0, 1.0);
        const double mx = w * 0.22, my = horizon - h * 0.1 - rise * h * 0.32;
        glow(cr, mx, my, s * 0.16, hex(0xF1F0D5), 0.35 * rise);
        disc(cr, mx, my, s * 0.04, hex(0xF1F0D5), rise);
    }
    const double drift = t * w * 0.004;
    // Two blends in turn: toward the first warm colour from p = 0.3 to 0.6, then from it to the
    // dark colour by p = 0.9.
    const Color cloudColor = p < 0.6 ? mix(hex(0xFFFFFF), hex(0xF4A88A), std::clamp((p - 0.3) / 0.3, 0.0, 1.0))
                                     : mix(hex(0xF4A88A), hex(0x2E3252), std::clamp((p - 0.6) / 0.3, 0.0, 1.0));
    cloud(cr, std::fmod(w * 0.2 + drift, w * 1.4) - w * 0.15, h * 0.2, s * 0.1, cloudColor, 0.7);
    cloud(cr, std::fmod(w * 0.7 + drift * 0.6, w * 1.4) - w * 0.15, h * 0.33, s * 0.07, cloudColor, 0.55);

    // Hills that darken with the light, and a village whose windows light up at dusk.
    const Color far = mix(hex(0x6C8EA4), hex(0x1A2238), p), near = mix(hex(0x3E6B48), hex(0x0B1120), p);
    // The far hills rise up to 0.12h above the horizon and fill to the bottom, so they also hide
    // the setting sun.
    ridgePath(cr, w, horizon, h * 0.12, h, 51, 0.3);
    setColor(cr, far);
    cairo_fill(cr);
    ridgePath(cr, w, h * 0.82, h * 0.16, h, 63, 0.6);
    setColor(cr, near);
    cairo_fill(cr);
    // Windows start to light at p = 0.6 and are fully lit by 0.75.
    const double lit = std::clamp((p - 0.6) / 0.15, 0.0, 1.0);
    // Reseeded on each call, so the same houses light up in every frame once lit is above 0.
    Random rnd(8);
    for (int i = 0; i < 7; ++i) {
        // Seven houses every 0.055w from 0.52w, their baselines moved up and down by a sine.
        const double hx = w * (0.52 + i * 0.055), hy = h * (0.8 + 0.02 * std::sin(i * 1.7)), hw = w * 0.04, hh = h * 0.05;
        setColor(cr, mix(hex(0xC9B79C), hex(0x151A2A), p));
        cairo_rectangle(cr, hx, hy - hh, hw, hh);
        cairo_fill(cr);
        setColor(cr, mix(hex(0x8D5B4C), hex(0x0E1220), p));
        cairo_move_to(cr, hx - hw * 0.1, hy - hh);
        cairo_line_to(cr, hx + hw / 2, hy - hh * 1.6);
        cairo_line_to(cr, hx + hw * 1.1, hy - hh);
        cairo_close_path(cr);
        cairo_fill(cr);
        if (lit > 0 && rnd.next() < 0.8) {
            setColor(cr, hex(0xFFD166), lit);
            cairo_rectangle(cr, hx + hw * 0.3, hy - hh * 0.65, hw * 0.35, hh * 0.35);
            cairo_fill(cr);
        }
    }

    // The running time, as a camera shows it.
    char clock[16];
    // Whole seconds as minutes and seconds: t = 75.4 shows 1:15.
    const int whole = int(std::floor(t));
    std::snprintf(clock, sizeof clock, "%d:%02d", whole / 60, whole % 60);
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.055);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, clock, &extents);
    // Right-aligned with the text's advance width, 3.5% of w from the right edge, with the
    // baseline 5% of h above the bottom.
    const double x = w - extents.x_advance - w * 0.035, y = h - h * 0.05;
    // A half-transparent black copy one unit down and to the right acts as a shadow under the
    // white text.
    cairo_move_to(cr, x + 1, y + 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_show_text(cr, clock);
    cairo_move_to(cr, x, y);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_show_text(cr, clock);
}
