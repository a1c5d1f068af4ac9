#pragma once
// The colour-grading operations the lookup recipes are made of. Colours are device RGB
// (gamma-encoded) components from 0 to 1, as the editor's filters see them; operations may go
// outside that range on the way and the lookup image clamps at the end.

#include <initializer_list>
#include <utility>
#include <vector>

struct RGB {
    double r = 0, g = 0, b = 0;
};

RGB operator+(RGB a, RGB b);
RGB operator-(RGB a, RGB b);
RGB operator*(RGB a, double s);
RGB mix(RGB a, RGB b, double t);
RGB hexColor(unsigned rgb);
double clamp01(double v);

// Brightness as the eye weighs the three components (Rec. 601 weights on the encoded values).
double luma(RGB c);

// A smooth, monotone curve through control points (x ascending, from 0 to 1): what a photographer
// draws in a curves dialog. Monotone cubic (Fritsch-Carlson), so it never overshoots its points.
class ToneCurve {
public:
    ToneCurve(std::initializer_list<std::pair<double, double>> points);
    double operator()(double x) const;

private:
    std::vector<double> m_x, m_y, m_slope;
};

// Each component through its own curve.
RGB curves(RGB c, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue);
RGB curves(RGB c, const ToneCurve& all);

// 0 grey, 1 unchanged, above 1 more colourful.
RGB saturate(RGB c, double amount);
// Saturation that spares colours that are already strong (and skin), as a vibrance slider does.
RGB vibrance(RGB c, double amount);
// Warmer (positive) or cooler (negative), and greener (negative tint) or more magenta (positive).
RGB whiteBalance(RGB c, double temperature, double tint);
// An S-shaped contrast curve around the middle grey; 0 leaves the colour, 1 is strong.
RGB contrast(RGB c, double amount);
// Blacks lifted to `black` and whites pulled down to `white`, as faded prints are.
RGB fade(RGB c, double black, double white);
// Exposure in stops on the encoded values, with a soft roll-off into the highlights.
RGB exposure(RGB c, double stops);
// A monochrome picture mixed from the components with these weights (they need not sum to 1).
double monoMix(RGB c, double red, double green, double blue);
// Colour added to the shadows and to the highlights, keeping the brightness; `balance` moves the
// split between them (negative: more shadow, positive: more highlight).
RGB splitTone(RGB c, RGB shadows, double shadowAmount, RGB highlights, double highlightAmount, double balance = 0);
// A grey level mapped through colour stops (position, colour), as a duotone or a toned print.
RGB gradientMap(double level, std::initializer_list<std::pair<double, RGB>> stops);

// Hue in degrees (0...360), saturation and value, and back.
struct HSV {
    double h = 0, s = 0, v = 0;
};
HSV toHSV(RGB c);
RGB fromHSV(HSV c);
// Hues near `centre` (within `width` degrees, fading out smoothly) turned by `shift` degrees and
// their saturation scaled by `saturation`.
RGB adjustHue(RGB c, double centre, double width, double shift, double saturation);
