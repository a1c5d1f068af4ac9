// Every built-in function of the kernel language against a scalar reference written here, run
// per pixel through the SIMD row code; exact where the operation is exact.

#include "KernelTestSupport.h"

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace {

// Bounds the domain of the sin_ and cos_ cases, which are checked only for inputs within one
// half-turn of zero.
constexpr float kPi = std::numbers::pi_v<float>;

// When the comparison is false the second operand wins, so operand order matters: minps(0.0f,
// -0.0f) gives -0.0f, minps(NaN, 1) gives 1 and minps(1, NaN) gives NaN. The min, max, clamp and
// smoothstep references depend on this order to match bit for bit.
float minps(float a, float b) { return a < b ? a : b; } // the hardware's min and max, NaN and -0 included
float maxps(float a, float b) { return a > b ? a : b; }

// One built-in expression and how to judge it: the expression is pasted into a kernel that reads
// a, b and c from a pixel's red, green and blue, and its result is compared with the reference.
struct Case {
    const char* expr; // of the floats a, b, c
    std::function<float(float, float, float)> reference;
    float tolerance; // 0: bit for bit; else relative, with an absolute floor of the same size
    // By default every input is judged; a false result skips that pixel, e.g. tan where cos is
    // under 0.05 and the result is too steep to compare.
    std::function<bool(float, float, float)> domain = [](float, float, float) { return true; };
};

TEST(KernelBuiltins, MatchScalarReferences)
{
    // The inputs form a grid of 12 × 8 × 4 = 384 combinations, including both signed zeros, a
    // small fraction and large magnitudes.
    const float as[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.75f, 3.1f, 1e-3f, 37.5f, -100.0f, 0.3f, 2.0f};
    const float bs[] = {0.0f, 1.0f, -1.5f, 0.25f, 7.0f, -0.001f, 2.5f, 100.0f};
    const float cs[] = {0.0f, 0.75f, -3.0f, 1.0f};
    // positive guards log, log2 and inversesqrt; trig keeps sin_ and cos_ within [-pi, pi].
    auto positive = [](float a, float, float) { return a > 0.0f; };
    auto trig = [](float a, float, float) { return std::fabs(a) <= kPi; };

    // The two pow entries share one expression: the first checks positive bases to a tolerance,
    // the second checks a zero base exactly (b = 0 gives 1, b > 0 gives 0, b < 0 gives infinity).
    const std::vector<Case> cases = {
        {"abs(a)", [](float a, float, float) { return std::fabs(a); }, 0},
        {"floor(a)", [](float a, float, float) { return std::floor(a); }, 0},
        {"ceil(a)", [](float a, float, float) { return std::ceil(a); }, 0},
        {"fract(a)", [](float a, float, float) { return a - std::floor(a); }, 0},
        {"sqrt(a)", [](float a, float, float) { return std::sqrt(a); }, 0, [](float a, float, float) { return a >= 0; }},
        {"inversesqrt(a)", [](float a, float, float) { return 1.0f / std::sqrt(a); }, 0, positive},
        {"sign(a)", [](float a, float, float) { return a > 0 ? 1.0f : a < 0 ? -1.0f : a; }, 0},
        {"sin(a)", [](float a, float, float) { return float(std::sin(double(a))); }, 2e-6f},
        {"cos(a)", [](float a, float, float) { return float(std::cos(double(a))); }, 2e-6f},
        {"tan(a)", [](float a, float, float) { return float(std::tan(double(a))); }, 2e-5f,
         [](float a, float, float) { return std::fabs(std::cos(a)) > 0.05f; }},
        {"sin_(a)", [](float a, float, float) { return float(std::sin(double(a))); }, 2e-6f, trig},
        {"cos_(a)", [](float a, float, float) { return float(std::cos(double(a))); }, 2e-6f, trig},
        {"atan(a)", [](float a, float, float) { return float(std::atan(double(a))); }, 2e-6f},
        {"atan(a, b)", [](float a, float b, float) { return float(std::atan2(double(a), double(b))); }, 2e-6f,
         [](float a, float b, float) { return b != 0 || a != 0; }},
        {"exp(a)", [](float a, float, float) { return float(std::exp(double(a))); }, 4e-6f,
         [](float a, float, float) { return std::fabs(a) < 80; }},
        {"exp2(b)", [](float, float b, float) { return float(std::exp2(double(b))); }, 4e-6f},
        {"log(a)", [](float a, float, float) { return float(std::log(double(a))); }, 2e-6f, positive},
        {"log2(a)", [](float a, float, float) { return float(std::log2(double(a))); }, 2e-6f, positive},
        {"pow(a, b)", [](float a, float b, float) { return float(std::pow(double(a), double(b))); }, 2e-5f,
         [](float a, float b, float) { return a > 0 && a < 50 && std::fabs(b) <= 7; }},
        {"pow(a, b)", [](float a, float b, float) { return b == 0 ? 1.0f : b > 0 ? 0.0f : INFINITY; }, 0,
         [](float a, float, float) { return a == 0; }},
        {"min(a, b)", [](float a, float b, float) { return minps(a, b); }, 0},
        {"max(a, b)", [](float a, float b, float) { return maxps(a, b); }, 0},
        {"min(vec2(a, b), c).y", [](float, float b, float c) { return minps(b, c); }, 0},
        {"mod(a, b)", [](float a, float b, float) { return a - b * std::floor(a / b); }, 0,
         [](float, float b, float) { return b != 0; }},
        {"mod(vec3(a), b).z", [](float a, float b, float) { return a - b * std::floor(a / b); }, 0,
         [](float, float b, float) { return b != 0; }},
        {"step(a, b)", [](float a, float b, float) { return b < a ? 0.0f : 1.0f; }, 0},
        {"step(a, vec2(c, b)).y", [](float a, float b, float) { return b < a ? 0.0f : 1.0f; }, 0},
        {"clamp(a, b, c)", [](float a, float b, float c) { return minps(maxps(a, b), c); }, 0},
        {"clamp(vec2(a), vec2(b), vec2(c)).x", [](float a, float b, float c) { return minps(maxps(a, b), c); }, 0},
        {"mix(a, b, c)", [](float a, float b, float c) { return a * (1.0f - c) + b * c; }, 0},
        {"mix(vec2(a), vec2(b), c).y", [](float a, float b, float c) { return a * (1.0f - c) + b * c; }, 0},
        {"smoothstep(a, b, c)",
         [](float a, float b, float c) {
             // Same clamp as the kernel's, in the same operand order; the domain excludes a == b,
             // where the division is by zero.
             float t = minps(maxps((c - a) / (b - a), 0.0f), 1.0f);
             return t * t * (3.0f - 2.0f * t);
         },
         0, [](float a, float b, float) { return a != b; }},
        {"compare(a, b, c)", [](float a, float b, float c) { return a < 0 ? b : c; }, 0},
        {"compare(vec2(c, a), vec2(b), vec2(c)).y", [](float a, float b, float c) { return a < 0 ? b : c; }, 0},
        {"dot(vec3(a, b, c), vec3(c, a, b))", [](float a, float b, float c) { return a * c + b * a + c * b; }, 0},
        {"length(vec3(a, b, c))", [](float a, float b, float c) { return std::sqrt(a * a + b * b + c * c); }, 0},
        {"length(a)", [](float a, float, float) { return std::sqrt(a * a); }, 0},
        {"distance(vec2(a, b), vec2(c, 1.0))",
         [](float a, float b, float c) { return std::sqrt((a - c) * (a - c) + (b - 1.0f) * (b - 1.0f)); }, 0},
        {"normalize(vec3(a, b, c)).y", [](float a, float b, float c) { return b / std::sqrt(a * a + b * b + c * c); }, 0,
         [](float a, float b, float c) { return a != 0 || b != 0 || c != 0; }},
        {"premultiply(vec4(a, b, c, 0.5)).g", [](float, float b, float) { return b * 0.5f; }, 0},
        {"premultiply(vec4(a, b, c, 0.5)).a", [](float, float, float) { return 0.5f; }, 0},
        {"unpremultiply(vec4(a, b, 0.0, c)).r", [](float a, float, float c) { return c == 0 ? 0.0f : a / c; }, 0},
        {"unpremultiply(vec4(a, b, 0.0, c)).a", [](float, float, float c) { return c; }, 0},
        {"sincos(a).x", [](float a, float, float) { return float(std::sin(double(a))); }, 2e-6f},
        {"sincos(a).y", [](float a, float, float) { return float(std::cos(double(a))); }, 2e-6f},
        {"cossin(a).x", [](float a, float, float) { return float(std::cos(double(a))); }, 2e-6f},
        {"float(a < b) + float(a <= b) * 2.0 + float(a == b) * 4.0 + float(a != b) * 8.0 + float(a > b) * 16.0 + float(a >= b) * 32.0",
         [](float a, float b, float) {
             // Each comparison lands on its own power of two, so one float shows all six results:
             // a = 1, b = 2 gives 1 + 2 + 8 = 11.
             return float(a < b) + float(a <= b) * 2 + float(a == b) * 4 + float(a != b) * 8 + float(a > b) * 16
                 + float(a >= b) * 32;
         },
         0},
        {"float(!(a < b) && (b < c || a == c))", [](float a, float b, float c) { return float(!(a < b) && (b < c || a == c)); }, 0},
        {"float(vec2(a, b) == vec2(a, c)) + 2.0 * float(vec2(a, b) != vec2(a, c))",
         [](float, float b, float c) { return b == c ? 1.0f : 2.0f; }, 0},
        {"float(bool(a)) + 2.0 * float(a > 0.0 == b > 0.0)",
         [](float a, float b, float) { return float(a != 0) + 2.0f * float((a > 0) == (b > 0)); }, 0},
        {"-a + +b / c", [](float a, float b, float c) { return -a + b / c; }, 0},
    };

    // Every combination becomes one pixel (a, b, c, 1) of a single row, so each case is run once
    // per target over all 384 inputs.
    RowInputs in;
    std::vector<float> pixels;
    for (float a : as)
        for (float b : bs)
            for (float c : cs)
                pixels.insert(pixels.end(), {a, b, c, 1.0f});
    // Four floats per pixel, so 1536 floats give a count of 384.
    in.count = pixels.size() / 4;
    in.samples = {pixels.data()};

    // The whole loop runs inside forEachTarget, so every case is compiled and checked once per
    // target it selects.
    forEachTarget([&] {
        for (const Case& t : cases) {
            SCOPED_TRACE(t.expr);
            // The expression goes in the red channel, which is the only one checked below.
            auto program = compileOne(std::string("kernel vec4 k(__sample s) { float a = s.r; float b = s.g; float c = s.b;"
                                                  " return vec4(")
                                      + t.expr + ", 0.0, 0.0, 1.0); }");
            // An ASSERT inside the lambda returns only from the lambda, ending the remaining cases
            // for this target.
            ASSERT_TRUE(program);
            auto out = runRow(*program, in);
            for (size_t i = 0; i < in.count; ++i) {
                float a = pixels[4 * i], b = pixels[4 * i + 1], c = pixels[4 * i + 2];
                if (!t.domain(a, b, c))
                    continue;
                float want = t.reference(a, b, c), got = out[4 * i];
                // A tolerance of 0 compares bit patterns, so +0 and -0 count as different; a NaN
                // has no single pattern, so any NaN matches a NaN reference.
                if (t.tolerance == 0.0f) {
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(got)) << a << ", " << b << ", " << c;
                    else
                        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                            << "a=" << a << " b=" << b << " c=" << c << ": " << got << " vs " << want;
                } else {
                    // With tolerance 2e-6 a wanted 0.001 may be off by 2e-6 (the floor), and a
                    // wanted 100 by 2e-4.
                    EXPECT_NEAR(got, want, t.tolerance * std::max(1.0f, std::fabs(want)))
                        << "a=" << a << " b=" << b << " c=" << c;
                }
            }
        }
    });
}

// destCoord and the sampler built-ins, through a sampler with a transform and an extent.
TEST(KernelBuiltins, CoordinatesAndSamplers)
{
    // The uniform which chooses which built-ins fill the output; values 0 to 3 each return early,
    // anything else samples.
    auto program = compileOne(R"(
        kernel vec4 k(sampler s, float which) {
            vec2 d = destCoord();
            if (which == 0.0) return vec4(d, samplerCoord(s));
            if (which == 1.0) return vec4(samplerTransform(s, vec2(2.0, -1.0)), samplerSize(s));
            if (which == 2.0) return samplerExtent(s);
            if (which == 3.0) return vec4(samplerOrigin(s), 0.0, 0.0);
            return sample(s, vec2(d.x * 2.0, 7.0));
        })");
    ASSERT_TRUE(program);
    PointSampler sampler;
    // At the first pixel centre (-1.5, 4.5) this gives sampler coordinates (2.5, 32.75).
    sampler.m_transform = {2, 0.5f, -1, 3, 10, 20}; // x' = 2x - y + 10, y' = 0.5x + 3y + 20
    auto run = [&](float which) {
        RowInputs in;
        in.x = -2;
        in.y = 4;
        in.count = 3;
        in.uniforms = {which};
        in.samplers = {&sampler};
        return runRow(*program, in);
    };
    auto out = run(0);
    for (int i = 0; i < 3; ++i) {
        // destCoord is the pixel centre, half a pixel past the integer position.
        float x = float(-2 + i) + 0.5f, y = 4.5f;
        EXPECT_EQ(out[size_t(4 * i)], x);
        EXPECT_EQ(out[size_t(4 * i + 1)], y);
        EXPECT_EQ(out[size_t(4 * i + 2)], 2 * x + -1 * y + 10);
        EXPECT_EQ(out[size_t(4 * i + 3)], 0.5f * x + 3 * y + 20);
    }
    out = run(1);
    // samplerTransform of (2, -1) gives 4 + 1 + 10 = 15 and 1 - 3 + 20 = 18; samplerSize is the
    // width and height of the extent checked by run(2).
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 4)), (std::vector<float>{2 * 2 + 1 + 10, 1 - 3 + 20, 40, 30}));
    out = run(2);
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 4)), (std::vector<float>{-3, 5, 40, 30}));
    out = run(3);
    // samplerOrigin is the first two extent values.
    EXPECT_EQ((std::vector<float>(out.begin(), out.begin() + 2)), (std::vector<float>{-3, 5}));
    out = run(4);
    // The expected values are the coordinate passed to sample() itself, so no transform is applied
    // to it; this sampler returns x, y, their sum and alpha 1.
    for (int i = 0; i < 3; ++i) {
        float x = (float(-2 + i) + 0.5f) * 2;
        EXPECT_EQ(out[size_t(4 * i)], x);
        EXPECT_EQ(out[size_t(4 * i + 1)], 7.0f);
        EXPECT_EQ(out[size_t(4 * i + 2)], x + 7.0f);
        EXPECT_EQ(out[size_t(4 * i + 3)], 1.0f);
    }
}

// A value computed at compile time, once per row or per pixel has the same bits.
TEST(KernelBuiltins, FoldedRowAndPixelValuesAgree)
{
    // Each function gets 3.5 four ways: as a constant, through destCoord().y, through
    // destCoord().x and through the sample's red, and all four must share bits.
    const char* functions[] = {"sin", "cos", "sin_", "cos_", "exp", "log", "atan", "sqrt", "fract", "inversesqrt"};
    for (const char* f : functions) {
        SCOPED_TRACE(f);
        std::string fn = f;
        auto program = compileOne("kernel vec4 k(__sample s) { return vec4(" + fn + "(3.5), " + fn + "(destCoord().y), "
                                  + fn + "(destCoord().x), " + fn + "(s.r)); }");
        ASSERT_TRUE(program);
        // Running at (3, 3) puts destCoord at (3.5, 3.5), the same value as the constant and the
        // red input.
        auto out = runPixel(*program, {3.5f, 0, 0, 1}, {}, 3, 3);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(out[size_t(i)]), std::bit_cast<uint32_t>(out[0])) << i;
    }
    // pow is checked with the base and then the exponent varying, each against the fully constant
    // call.
    auto pow = compileOne("kernel vec4 k(__sample s) { return vec4(pow(2.5, 0.3), pow(s.r, 0.3), pow(2.5, s.g), 0.0); }");
    ASSERT_TRUE(pow);
    auto out = runPixel(*pow, {2.5f, 0.3f, 0, 1});
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[0], out[2]);
}

// Inputs that make no number give no number (or infinity), never a crash.
TEST(KernelBuiltins, UndefinedInputsDoNotCrash)
{
    // Red carries 0 and green -1, feeding square roots and logs of negatives, 0 / 0, mod by zero
    // and normalising a zero vector.
    auto program = compileOne(R"(
        kernel vec4 k(__sample s) {
            float z = s.r;    // 0
            float m = s.g;    // -1
            vec3 n = normalize(vec3(z));
            return vec4(sqrt(m) + log(m) + pow(m, 0.5), z / z + mod(m, z) + n.x,
                        inversesqrt(z), smoothstep(z, z, m) + unpremultiply(vec4(1.0, 1.0, 1.0, z)).r);
        })");
    ASSERT_TRUE(program);
    auto out = runPixel(*program, {0.0f, -1.0f, 0, 1});
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    // inversesqrt of zero is expected to be infinity rather than NaN.
    EXPECT_TRUE(std::isinf(out[2]));
    // smoothstep(0, 0, -1) must give 0 and the unpremultiplied red of a zero-alpha colour must be
    // 0, so their sum is exactly 0.
    EXPECT_EQ(out[3], 0.0f); // -1 / 0 clamps to 0; a transparent colour unpremultiplies to 0
    // A whole transparent pixel with non-zero colour must come back as all zeros, not just its
    // red.
    auto transparent = runPixel(*compileOne("kernel vec4 k(__sample s) { return unpremultiply(s); }"), {0.2f, 0, 0, 0});
    EXPECT_EQ(transparent, (std::array<float, 4>{0, 0, 0, 0}));
}

} // namespace
