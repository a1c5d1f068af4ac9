/*
 * Implements the grading operations as functions of one RGB colour, so recipes can chain them per
 * pixel. ToneCurve turns control points into a monotone cubic once, at construction, and is then
 * evaluated per component by curves. The HSV pair works together with adjustHue, which converts,
 * turns nearby hues and converts back.
 */
#include "ColorGrading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

RGB operator+(RGB a, RGB b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
RGB operator-(RGB a, RGB b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
RGB operator*(RGB a, double s) { return {a.r * s, a.g * s, a.b * s}; }
RGB mix(RGB a, RGB b, double t) { return a + (b - a) * t; }
RGB hexColor(unsigned rgb) { return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0}; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double luma(RGB c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

namespace {

double smoothstep(double edge0, double edge1, double x)
{
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

} // namespace

// Needs at least two points with strictly ascending x: secant[0] and secant[n - 2] are read, and
// equal x values divide by zero.
ToneCurve::ToneCurve(std::initializer_list<std::pair<double, double>> points)
{
    for (const auto& [x, y] : points) {
        m_x.push_back(x);
        m_y.push_back(y);
    }
    const size_t n = m_x.size();
    std::vector<double> secant(n - 1);
    for (size_t k = 0; k + 1 < n; ++k)
        secant[k] = (m_y[k + 1] - m_y[k]) / (m_x[k + 1] - m_x[k]);
    m_slope.assign(n, 0);
    m_slope[0] = secant[0];
    m_slope[n - 1] = secant[n - 2];
    // An interior knot between secants of opposite sign, or next to a flat one, is a local extreme
    // and gets slope 0; otherwise it takes the mean of its two secants.
    for (size_t k = 1; k + 1 < n; ++k)
        m_slope[k] = secant[k - 1] * secant[k] <= 0 ? 0 : (secant[k - 1] + secant[k]) / 2;
    // Slopes limited so that each piece stays monotone.
    for (size_t k = 0; k + 1 < n; ++k) {
        // A flat piece forces zero slope at both its ends, so the cubic stays exactly level there.
        if (secant[k] == 0) {
            m_slope[k] = m_slope[k + 1] = 0;
            continue;
        }
        // a and b are the end slopes relative to the secant; outside the circle of radius 3 they
        // are scaled back onto it. Example: secant 1 and slopes 3 and 3 give length 18, t ≈ 0.707,
        // slopes ≈ 2.12.
        const double a = m_slope[k] / secant[k], b = m_slope[k + 1] / secant[k];
        const double length = a * a + b * b;
        if (length > 9) {
            const double t = 3 / std::sqrt(length);
            m_slope[k] = t * a * secant[k];
            m_slope[k + 1] = t * b * secant[k];
        }
    }
}

double ToneCurve::operator()(double x) const
{
    x = clamp01(x);
    size_t k = 0;
    // k stops at n - 2, so the last piece also serves any x past its final knot.
    while (k + 2 < m_x.size() && x > m_x[k + 1])
        ++k;
    const double h = m_x[k + 1] - m_x[k];
    const double t = (x - m_x[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite basis: t = 0 gives m_y[k] and t = 1 gives m_y[k + 1], with the knot slopes
    // scaled by the piece width h.
    return (2 * t3 - 3 * t2 + 1) * m_y[k] + (t3 - 2 * t2 + t) * h * m_slope[k] + (-2 * t3 + 3 * t2) * m_y[k + 1] +
           (t3 - t2) * h * m_slope[k + 1];
}

RGB curves(RGB c, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue)
{
    return {red(c.r), green(c.g), blue(c.b)};
}

RGB curves(RGB c, const ToneCurve& all) { return curves(c, all, all, all); }

RGB saturate(RGB c, double amount)
{
    const double l = luma(c);
    // Luma weights sum to 1, so the result keeps the luma of c whatever the amount.
    return RGB{l, l, l} + (c - RGB{l, l, l}) * amount;
}

RGB vibrance(RGB c, double amount)
{
    // Grey gets the full amount; pure red (1, 0, 0) has strength 1, so its factor is 1 and it is
    // unchanged.
    const double strength = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    return saturate(c, 1 + amount * (1 - strength));
}

RGB whiteBalance(RGB c, double temperature, double tint)
{
    RGB out{c.r * (1 + 0.12 * temperature + 0.03 * tint), c.g * (1 + 0.02 * temperature - 0.08 * tint),
            c.b * (1 - 0.16 * temperature + 0.03 * tint)};
    // Keep the brightness where it was.
    const double before = luma(c), after = luma(out);
    // Near black the rescale is skipped to avoid dividing by almost nothing.
    if (after > 1e-6)
        out = out * (before / after);
    return out;
}

RGB contrast(RGB c, double amount)
{
    auto s = [amount](double x) {
        x = clamp01(x);
        // Blends toward smoothstep, which fixes 0, 0.5 and 1; with amount 1, 0.25 becomes 0.15625.
        return x + (x * x * (3 - 2 * x) - x) * amount;
    };
    return {s(c.r), s(c.g), s(c.b)};
}

RGB fade(RGB c, double black, double white)
{
    auto f = [&](double x) { return black + clamp01(x) * (white - black); };
    return {f(c.r), f(c.g), f(c.b)};
}

RGB exposure(RGB c, double stops)
{
    const double gain = std::pow(2.0, stops);
    constexpr double knee = 0.75;
    auto f = [gain](double x) {
        x *= gain;
        if (x <= knee)
            return x;
        // Above the knee, values approach 1 with slope 1 at the knee. Example: stops 1 and x 0.5
        // give 1.0, then 0.75 + 0.25 × 0.632 ≈ 0.908.
        return knee + (1 - knee) * (1 - std::exp(-(x - knee) / (1 - knee)));
    };
    return {f(c.r), f(c.g), f(c.b)};
}

double monoMix(RGB c, double red, double green, double blue) { return c.r * red + c.g * green + c.b * blue; }

RGB splitTone(RGB c, RGB shadows, double shadowAmount, RGB highlights, double highlightAmount, double balance)
{
    const double l = clamp01(luma(c));
    // Balance 0 puts the pivot at 0.5: shadow weight falls from 1 at luma 0 to 0 at luma 1, and
    // highlight weight rises over the same span.
    const double pivot = 0.5 + 0.25 * balance;
    const double shadowWeight = 1 - smoothstep(0, 2 * pivot, l);
    const double highlightWeight = smoothstep(2 * pivot - 1, 1, l);
    const double sl = luma(shadows), hl = luma(highlights);
    // Only each tint's offset from its own luma is added, so brightness is kept.
    return c + (shadows - RGB{sl, sl, sl}) * (shadowAmount * shadowWeight) +
           (highlights - RGB{hl, hl, hl}) * (highlightAmount * highlightWeight);
}

RGB gradientMap(double level, std::initializer_list<std::pair<double, RGB>> stops)
{
    level = clamp01(level);
    const auto* previous = stops.begin();
    for (const auto* stop = stops.begin(); stop != stops.end(); ++stop) {
        // Stops are read in order: a level below the first stop takes its colour, one past the
        // last takes the last colour.
        if (level <= stop->first) {
            if (stop == stops.begin())
                return stop->second;
            const double t = (level - previous->first) / (stop->first - previous->first);
            return mix(previous->second, stop->second, t);
        }
        previous = stop;
    }
    return previous->second;
}

HSV toHSV(RGB c)
{
    const double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    const double delta = hi - lo;
    HSV out{0, hi > 0 ? delta / hi : 0, hi};
    if (delta <= 0)
        return out;
    // Adding 6 before fmod wraps the red sector's negative values, e.g. magenta, into 300 to 360.
    if (hi == c.r)
        out.h = 60 * std::fmod((c.g - c.b) / delta + 6, 6.0);
    else if (hi == c.g)
        out.h = 60 * ((c.b - c.r) / delta + 2);
    else
        out.h = 60 * ((c.r - c.g) / delta + 4);
    return out;
}

RGB fromHSV(HSV c)
{
    // Double fmod brings any hue, including negatives from adjustHue, into 0 to 360 before
    // splitting it into six 60-degree sectors.
    const double h = std::fmod(std::fmod(c.h, 360.0) + 360.0, 360.0) / 60;
    const double chroma = c.v * c.s;
    const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const double m = c.v - chroma;
    RGB out;
    switch (int(h)) {
    case 0: out = {chroma, x, 0}; break;
    case 1: out = {x, chroma, 0}; break;
    case 2: out = {0, chroma, x}; break;
    case 3: out = {0, x, chroma}; break;
    case 4: out = {x, 0, chroma}; break;
    default: out = {chroma, 0, x}; break;
    }
    return out + RGB{m, m, m};
}

RGB adjustHue(RGB c, double centre, double width, double shift, double saturation)
{
    HSV hsv = toHSV(c);
    // Shortest angle between the hues: h 350 and centre 10 give fmod(880, 360) = 160, so distance
    // 20.
    double distance = std::fabs(std::fmod(hsv.h - centre + 540.0, 360.0) - 180.0);
    if (distance >= width || hsv.s <= 0)
        return c;
    // Raised cosine: weight 1 at the centre, falling to 0 at `width`.
    const double weight = 0.5 * (1 + std::cos(std::numbers::pi * distance / width));
    hsv.h += shift * weight;
    hsv.s = clamp01(hsv.s * (1 + (saturation - 1) * weight));
    return fromHSV(hsv);
}
