// The kernel language: what compiles, what is refused and how, and what compiled programs compute
// for branches, returns, swizzles, helpers and parameters.

#include "KernelTestSupport.h"

#include "coreimage/CIKernel.h"

#include <gmock/gmock.h>

#include <atomic>
#include <bit>
#include <limits>
#include <random>
#include <regex>
#include <thread>

namespace {

using testing::HasSubstr;

struct BadText {
    const char* name;
    std::string source;
    int line, column;
    const char* says;
};

// Builds a kernel whose return expression is s inside depth pairs of parentheses. For example,
// depth 2 gives "return ((s));". At 10000 the text is refused; at 200 it compiles.
std::string nested(int depth)
{
    return "kernel vec4 k(__sample s) { return " + std::string(size_t(depth), '(') + "s"
        + std::string(size_t(depth), ')') + "; }";
}

// Helpers each calling the next twice with different values: exponential when inlined.
std::string exponentialHelpers(int levels)
{
    // The deepest helper halves its argument, and each f<i> calls f<i+1> twice. Inlining f0
    // therefore yields 2^levels copies of the leaf: over a billion at 30 levels, from only about
    // 30 lines of text.
    std::string text = "float f" + std::to_string(levels) + "(float x) { return x * 0.5; }\n";
    for (int i = levels - 1; i >= 0; --i) {
        text += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i + 1) + "(x * 1.5) + f"
            + std::to_string(i + 1) + "(x * 2.5); }\n";
    }
    return text + "kernel vec4 k(__sample s) { return vec4(f0(s.r)); }";
}

// Builds a straight chain where f0 calls f1, and so on up to f<length>, each adding 1. Inlined
// size grows only linearly, but the call depth equals length, so at 100 the refusal is about
// depth, not size.
std::string helperChain(int length)
{
    std::string text = "float f" + std::to_string(length) + "(float x) { return x; }\n";
    for (int i = length - 1; i >= 0; --i)
        text += "float f" + std::to_string(i) + "(float x) { return f" + std::to_string(i + 1) + "(x) + 1.0; }\n";
    return text + "kernel vec4 k(__sample s) { return vec4(f0(s.r)); }";
}

// About a megabyte of valid statements, then one fault on the last line.
std::string megabyteWithFaultAtEnd(int* lastLine)
{
    std::string text = "kernel vec4 k(__sample s) {\n  vec4 c = s;\n";
    int line = 3;
    while (text.size() < 1'000'000) {
        text += "  c.r = c.r * 0.999 + c.g * 0.001;\n";
        ++line;
    }
    // The unterminated return sits on line `line` and the brace on line+1. The missing ';' is only
    // noticed at the brace, so the expected position is line+1, column 1.
    text += "  return c\n}\n"; // missing ';' before the brace on the next line
    *lastLine = line + 1;
    return text;
}

TEST(KernelCompiler, RefusesBadTextsWithOneLogLineNamingLineAndColumn)
{
    // Filled in by the generator with the line the fault is reported on.
    int megaLine = 0;
    std::string mega = megabyteWithFaultAtEnd(&megaLine);
    const std::vector<BadText> cases = {
        {"syntax error", "kernel vec4 k(__sample s) {\n  vec4 c = s\n  return c;\n}", 3, 3,
         "expected ';' after the declaration"},
        {"unknown function", "kernel vec4 k(__sample s)\n{\n  return blur(s);\n}", 3, 10, "unknown function 'blur'"},
        {"wrong argument types", "kernel vec4 k(__sample s) { return vec4(mix(s.rgb, s.rg, 0.5), 1.0); }", 1, 41,
         "no version of 'mix' takes (vec3, vec2, float)"},
        {"vec2 kernel with a sampler", "kernel vec2 k(sampler s) { return destCoord(); }", 1, 13,
         "a kernel returning vec2 is a warp kernel and takes no samplers"},
        {"vec2 kernel with a __sample", "kernel vec2 k(__sample s) { return s.xy; }", 1, 13, "takes no __sample"},
        {"kernel returning float", "kernel float k(__sample s) { return s.r; }", 1, 14, "must return vec4"},
        {"empty text", "", 1, 1, "declares no kernel function"},
        {"only comments", "// nothing\n/* here */", 1, 1, "declares no kernel function"},
        {"helpers only", "float f(float x) { return x; }", 1, 1, "declares no kernel function"},
        {"10,000 parentheses", nested(10000), 1, 291, "nested too deeply"},
        {"a thousand-term sum", "kernel vec4 k(__sample s) { return s" + [] {
             // The return prefix is 36 columns, and each "+s" adds 2. The expected column 2035 is
             // therefore the 1000th '+', so a sum nested 1000 levels to the left is refused, while
             // 990 terms compile further down.
             std::string t;
             for (int i = 0; i < 1200; ++i)
                 t += "+s";
             return t;
         }() + "; }",
         1, 2035, "too deeply nested"},
        {"a megabyte with a fault at the end", mega, megaLine, 1, "expected ';' after the return statement"},
        {"unterminated comment", "kernel vec4 k(__sample s) {\n  return s; /* to be\n continued", 2, 13,
         "comment is not closed"},
        {"recursion", "float f(float x) { return g(x); }\nfloat g(float x) { return f(x) * 0.5; }\n"
                      "kernel vec4 k(__sample s) { return vec4(f(s.r)); }",
         2, 27, "recursive call of 'f'"},
        {"self recursion", "float f(float x) { return x < 0.0 ? 0.0 : f(x - 1.0); }\n"
                           "kernel vec4 k(__sample s) { return vec4(f(s.r)); }",
         1, 43, "recursive call of 'f'"},
        {"__sample in a helper", "float f(__sample s) { return s.r; }\nkernel vec4 k(__sample s) { return s; }", 1, 18,
         "__sample is only allowed as a parameter of a kernel"},
        {"__sample local", "kernel vec4 k(__sample s) { __sample t = s; return t; }", 1, 29, "cannot be of type __sample"},
        {"missing return on a path", "kernel vec4 k(__sample s) {\n  if (s.a > 0.5) return s;\n}", 3, 1,
         "not every path of 'k' returns a value"},
        {"return without a value", "kernel vec4 k(__sample s) { return; }", 1, 29, "must return a vec4"},
        {"returning the wrong type", "kernel vec4 k(__sample s) { return s.rgb; }", 1, 36, "returns a vec4, not a vec3"},
        {"swizzle out of range", "kernel vec4 k(__sample s) { vec2 p = destCoord(); return vec4(p.xyz, 1.0); }", 1,
         64, "has no component 'z'"},
        {"mixed swizzle sets", "kernel vec4 k(__sample s) { return s.xgba; }", 1, 37, "mixes component names"},
        {"assigning a constant", "kernel vec4 k(__sample s) { const float a = 1.0; a = 2.0; return s; }", 1, 50,
         "is a constant"},
        {"assigning the wrong type", "kernel vec4 k(__sample s) { vec4 c = s; c.rgb = 1.0; return c; }", 1, 49,
         "cannot assign a float to a vec3"},
        {"repeated component assigned", "kernel vec4 k(__sample s) { vec4 c = s; c.rr = vec2(1.0); return c; }", 1,
         42, "cannot name a component twice"},
        {"unknown identifier", "kernel vec4 k(__sample s) { return s * gain; }", 1, 40, "unknown identifier 'gain'"},
        {"unknown type", "kernel vec4 k(__sample s) { int n = 3; return s; }", 1, 29, "unknown type 'int'"},
        {"comparing vectors", "kernel vec4 k(__sample s) { return s.rg < s.ba ? s : s; }", 1, 41, "compares floats"},
        {"condition not bool", "kernel vec4 k(__sample s) { if (s.r) return s; return s; }", 1, 33,
         "condition must be a bool"},
        {"percent operator", "kernel vec4 k(__sample s) { return vec4(s.r % 2.0); }", 1, 45, "use mod()"},
        {"loop", "kernel vec4 k(__sample s) { for (;;) {} return s; }", 1, 29, "loops are not supported"},
        {"stray character", "kernel vec4 k(__sample s) { return s @ 2.0; }", 1, 38, "unexpected character '@'"},
        {"a NUL byte", std::string("kernel vec4 k(__sample s) { return s;\0 }", 40), 1, 38, "byte 0x00"},
        {"number too large", "kernel vec4 k(__sample s) { return s * 1e39; }", 1, 40, "too large for a float"},
        {"redefined built-in", "float min(float a, float b) { return a; }\nkernel vec4 k(__sample s) { return s; }", 1, 7,
         "built-in function"},
        {"two kernels of one name", "kernel vec4 k(__sample s) { return s; }\nkernel vec4 k(__sample t) { return t; }", 2,
         13, "already defined at line 1"},
        {"calling a kernel", "kernel vec4 a(__sample s) { return s; }\nkernel vec4 b(__sample s) { return a(s); }", 2,
         36, "is a kernel"},
        {"sampler in arithmetic", "kernel vec4 k(sampler s) { return sample(s, samplerCoord(s)) * s; }", 1, 62,
         "cannot apply '*' to a vec4 and a sampler"},
        {"sampler to a numeric built-in", "kernel vec4 k(sampler s) { return vec4(length(s)); }", 1, 47,
         "a sampler can only be passed to"},
        {"redeclared local", "kernel vec4 k(__sample s) { float a = 1.0; float a = 2.0; return s; }", 1, 50,
         "already declared in this scope"},
        {"exponential inlining", exponentialHelpers(30), 0, 0, "the kernel is too large"},
        {"helpers nested too deeply", helperChain(100), 0, 0, "call each other too deeply"},
        {"else without if", "kernel vec4 k(__sample s) { else return s; }", 1, 29, "'else' without a matching 'if'"},
        {"missing closing brace", "kernel vec4 k(__sample s) {\n  return s;\n", 3, 1, "expected '}' to close the block"},
    };
    // regex_match must cover the whole log. The log must therefore be exactly one line ending in a
    // newline: three space-separated fields, the last ending in two bracketed numbers, then the
    // position and message. A second log line fails the match.
    const std::regex line(R"(^\S+ \S+ \S+\[\d+:\d+\] CIKernel: line (\d+), column (\d+): (.*)\n$)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledText compiled = compileCapturing(c.source);
        // A refused text yields no program at all, not even for any other kernel it might contain.
        EXPECT_TRUE(compiled.programs.empty());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(compiled.log, m, line)) << compiled.log;
        if (c.line > 0) {
            EXPECT_EQ(std::stoi(m[1]), c.line) << compiled.log;
            EXPECT_EQ(std::stoi(m[2]), c.column) << compiled.log;
        }
        EXPECT_THAT(std::string(m[3]), HasSubstr(c.says));
        // The public entry point must agree with the compiler and return no kernels for the same
        // text.
        EXPECT_EQ(CIKernel::kernelsWithString(c.source).size(), 0u);
    }
}

// Counterparts of the refusals above that stay just inside the limits. 990 terms stay under the
// 1000th '+'. 200 parentheses stay under the 256th, which the 10,000-parenthesis case reports at
// column 291. 120 nested ifs also compile.
TEST(KernelCompiler, TextsAtTheNestingLimitsCompile)
{
    std::string sum = "kernel vec4 k(__sample s) { return s";
    for (int i = 0; i < 990; ++i)
        sum += " + s * 0.001";
    EXPECT_TRUE(compileOne(sum + "; }"));
    std::string branches = "kernel vec4 k(__sample s) { vec4 c = s;\n";
    for (int i = 0; i < 120; ++i)
        branches += "if (c.r > 0.5) { c.g *= 0.9;\n";
    // Closes all 120 blocks opened by the loop before the final return.
    branches += std::string(120, '}') + " return c; }";
    EXPECT_TRUE(compileOne(branches));
    EXPECT_TRUE(compileOne("kernel vec4 k(__sample s) { return " + std::string(200, '(') + "s" + std::string(200, ')') + "; }"));
}

// The same megabyte scale as the faulty text, but valid and full of branches. With only a __sample
// and a vec4 result, it must come out as a Color kernel.
TEST(KernelCompiler, ALargeValidTextCompiles)
{
    std::string text = "kernel vec4 k(__sample s) {\n  vec4 c = s;\n";
    while (text.size() < 1'000'000)
        text += "  if (c.r > 0.5) { c.g = c.g * 0.999 + c.b * 0.001; } else c.b += 0.0001;\n";
    text += "  return c;\n}\n";
    auto program = compileOne(text);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->kind(), CIKernelKind::Color);
}

TEST(KernelCompiler, KindsFollowTheSignatureAndKernelsKeepDeclarationOrder)
{
    // One text with five kernels and a helper. A vec4 kernel taking only __sample is Color, and a
    // vec2 result makes it Warp. A vec4 kernel with a sampler, even beside a __sample, or with no
    // image input at all, is General.
    const std::string text = R"(
        float half_(float x) { return x * 0.5; }
        kernel vec4 colour(__sample s, float gain) { return s * gain; }
        kernel vec2 warp(float r, vec2 shift) { return destCoord() + shift * r; }
        kernel vec4 general(sampler a, vec3 tint) { return sample(a, samplerCoord(a)) * vec4(tint, 1.0); }
        kernel vec4 mixed(__sample s, sampler a) { return s + sample(a, samplerCoord(a)); }
        kernel vec4 generator(float t, bool on) { return on ? vec4(half_(t)) : vec4(0.0); }
    )";
    CompiledText compiled = compileCapturing(text);
    // A successful compile logs nothing, and the programs keep the order in which the kernels are
    // declared.
    ASSERT_EQ(compiled.programs.size(), 5u) << compiled.log;
    EXPECT_EQ(compiled.log, "");
    const std::vector<std::pair<std::string, CIKernelKind>> expected = {
        {"colour", CIKernelKind::Color}, {"warp", CIKernelKind::Warp}, {"general", CIKernelKind::General},
        {"mixed", CIKernelKind::General}, {"generator", CIKernelKind::General}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(compiled.programs[i]->name(), expected[i].first);
        EXPECT_EQ(compiled.programs[i]->kind(), expected[i].second);
    }
    using P = CIKernelParamType;
    // Reduces a program's parameter list to its types, in declaration order.
    auto types = [](const CIKernelProgram& p) {
        std::vector<P> t;
        for (const auto& param : p.params())
            t.push_back(param.type);
        return t;
    };
    // The mixed kernel's parameter types are not checked here.
    EXPECT_EQ(types(*compiled.programs[0]), (std::vector<P>{P::Sample, P::Float}));
    EXPECT_EQ(types(*compiled.programs[1]), (std::vector<P>{P::Float, P::Vec2}));
    EXPECT_EQ(types(*compiled.programs[2]), (std::vector<P>{P::Sampler, P::Vec3}));
    EXPECT_EQ(types(*compiled.programs[4]), (std::vector<P>{P::Float, P::Bool}));
    EXPECT_EQ(compiled.programs[1]->params()[1].name, "shift");

    auto kernels = CIKernel::kernelsWithString(text);
    ASSERT_EQ(kernels.size(), 5u);
    // The CIKernel objects carry the kind as their dynamic type. A General kernel is neither a
    // CIColorKernel nor a CIWarpKernel.
    EXPECT_TRUE(dynamic_cast<const CIColorKernel*>(kernels[0].get()));
    EXPECT_TRUE(dynamic_cast<const CIWarpKernel*>(kernels[1].get()));
    EXPECT_FALSE(dynamic_cast<const CIColorKernel*>(kernels[2].get()));
    EXPECT_FALSE(dynamic_cast<const CIWarpKernel*>(kernels[2].get()));
    EXPECT_EQ(kernels[3]->name(), "mixed");
    // The single-kernel entry point returns the first kernel declared, and returns nullptr when
    // the text does not compile.
    EXPECT_EQ(CIKernel::kernelWithString(text)->name(), "colour");
    EXPECT_EQ(CIKernel::kernelWithString("kernel vec4 broken("), nullptr);
}

// Nested branches, early returns inside branches, a conditional expression and a return after
// a branch that returned for some pixels, against the same logic in C++.
TEST(KernelCompiler, BranchesAndReturnsSelectPerPixel)
{
    auto program = compileOne(R"(
        kernel vec4 k(__sample s, float t) {
            vec4 c = s;
            if (s.r < t) {
                if (s.g > 0.5)
                    return vec4(1.0, 0.0, 0.0, 1.0);
                c.rgb *= 0.5;
            } else if (s.b > 0.25) {
                c.a = 0.0;
            } else
                c.g += 1.0;
            if (c.a == 0.0) { return c; }
            c.r = s.r > 0.9 ? 2.0 : c.r;
            return c;
        })");
    ASSERT_TRUE(program);
    // The same logic written in C++ floats. Outputs are compared with ASSERT_EQ, so the compiled
    // program must give exactly these values, not merely close ones.
    auto reference = [](std::array<float, 4> s, float t) -> std::array<float, 4> {
        auto c = s;
        if (s[0] < t) {
            if (s[1] > 0.5f)
                return {1, 0, 0, 1};
            for (int i = 0; i < 3; ++i)
                c[i] *= 0.5f;
        } else if (s[2] > 0.25f) {
            c[3] = 0;
        } else {
            c[1] += 1.0f;
        }
        if (c[3] == 0.0f)
            return c;
        c[0] = s[0] > 0.9f ? 2.0f : c[0];
        return c;
    };
    // A fixed seed keeps the pixels, and so any failure, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RowInputs in;
    in.count = 333;
    in.uniforms = {0.6f};
    std::vector<float> pixels(in.count * 4);
    for (auto& p : pixels)
        p = unit(rng) < 0.1f ? 0.0f : unit(rng);
    in.samples = {pixels.data()};
    auto out = runRow(*program, in);
    for (size_t i = 0; i < in.count; ++i) {
        std::array<float, 4> s{pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
        auto want = reference(s, 0.6f);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(out[4 * i + size_t(c)], want[size_t(c)]) << "pixel " << i << " component " << c;
    }
}

// Branches on parameters and on the row: the program specialises itself for their values, row by
// row and render by render, with the same results as the logic in C++.
TEST(KernelCompiler, BranchesOnParametersAndRowsFollowTheirValues)
{
    // Every branch depends only on t, flip or the row, never on the pixel. Each row is therefore
    // uniform in which path it takes.
    auto program = compileOne(R"(
        kernel vec4 k(__sample s, float t, bool flip) {
            vec4 c = s;
            if (t > 0.5) c.r = c.r * t + 0.25; else c.g = c.g + t * t;
            if (destCoord().y < 3.0) return c.bgra;
            if (flip) c = vec4(1.0) - c;
            if (destCoord().y > 10.0 && t < 0.9) c.a *= 0.5;
            return c;
        })");
    ASSERT_TRUE(program);
    auto reference = [](std::array<float, 4> c, float y, float t, bool flip) -> std::array<float, 4> {
        if (t > 0.5f)
            c[0] = c[0] * t + 0.25f;
        else
            c[1] = c[1] + t * t;
        if (y < 3.0f)
            return {c[2], c[1], c[0], c[3]};
        if (flip)
            for (auto& v : c)
                v = 1.0f - v;
        if (y > 10.0f && t < 0.9f)
            c[3] *= 0.5f;
        return c;
    };
    std::vector<float> pixels;
    for (int i = 0; i < 21; ++i)
        pixels.insert(pixels.end(), {0.05f * float(i), 0.3f, 1.0f - 0.04f * float(i), 0.9f});
    // Reusing the scratch across every change catches results left over from an earlier parameter
    // or row value.
    CIKernelScratch scratch; // one scratch through every change of parameters and rows
    // At t 0.2 the first if takes its else branch, and at 0.7 its then branch. At 0.95, t < 0.9
    // turns false. The final 0.2 returns to a value seen before, after others were used.
    for (float t : {0.2f, 0.7f, 0.95f, 0.2f}) {
        // The bool parameter travels as a float uniform, 0 or 1, and the reference reads it as
        // flip != 0.
        for (float flip : {0.0f, 1.0f}) {
            // destCoord().y is y + 0.5 (see the reference call), so the rows straddle both
            // thresholds. Row 2 (2.5) returns the bgra swizzle and row 3 (3.5) does not. Row 10
            // (10.5) halves alpha when t < 0.9. The last row, 1, goes back to an early row after
            // later ones.
            for (int64_t y : {0, 2, 3, 7, 10, 11, 15, 1}) {
                RowInputs in;
                in.y = y;
                in.count = 21;
                in.uniforms = {t, flip};
                in.samples = {pixels.data()};
                auto out = runRow(*program, in, &scratch);
                for (size_t i = 0; i < 21; ++i) {
                    auto want = reference({pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]},
                                          float(y) + 0.5f, t, flip != 0);
                    for (size_t c = 0; c < 4; ++c)
                        ASSERT_EQ(out[4 * i + c], want[c]) << "t " << t << " flip " << flip << " y " << y;
                }
            }
        }
    }
}

TEST(KernelCompiler, SwizzlesReadAndAssignComponents)
{
    auto program = compileOne(R"(
        kernel vec4 k(__sample s) {
            vec4 c = s;
            c.bgr = s.rgb;           // reverse
            c.ra = c.ar;             // swap red and alpha
            c.xy.y = c.y + 10.0;     // through two swizzles
            vec3 t = s.stp;          // third set of letters
            float one = 1.0;
            vec3 ones = one.xxx;     // a float's own component
            return vec4(c.r + t.z, c.g * ones.y, c.b, c.a) + s.rrrr * 0.0;
        })");
    ASSERT_TRUE(program);
    auto out = runPixel(*program, {0.1f, 0.2f, 0.3f, 0.4f});
    // c after bgr = (0.3, 0.2, 0.1, 0.4); after ra swap = (0.4, 0.2, 0.1, 0.3); g += 10
    EXPECT_FLOAT_EQ(out[0], 0.4f + 0.3f);
    // c.g is 0.2 + 10. ones.y is 1.0 from one.xxx, so the product leaves it unchanged.
    EXPECT_FLOAT_EQ(out[1], 10.2f);
    EXPECT_FLOAT_EQ(out[2], 0.1f);
    EXPECT_FLOAT_EQ(out[3], 0.3f);
}

TEST(KernelCompiler, HelpersAreInlinedWithCopiedArgumentsOverloadsAndEarlyReturns)
{
    auto program = compileOne(R"(
        float clip(float x) {            // an early return inside a helper
            if (x > 1.0) return 1.0;
            x = x * 2.0;                  // parameters are local copies
            return x;
        }
        vec3 clip(vec3 v) { return vec3(clip(v.r), clip(v.g), clip(v.b)); }   // an overload
        vec4 read(sampler src, vec2 at) { return sample(src, at); }
        kernel vec4 k(__sample s, sampler image) {
            float r = s.r;
            float twice = clip(r);
            vec4 p = read(image, destCoord());
            return vec4(clip(s.rgb).g, twice, r, p.a);
        })");
    ASSERT_TRUE(program);
    // The sampler parameter alone makes this kernel General, even though it also takes a __sample.
    EXPECT_EQ(program->kind(), CIKernelKind::General);
    FakeImageSampler image(1, 1, {0, 0, 0, 0.75f});
    // The kernel reads s.g = 0.7 through clip(s.rgb).g, which doubles it to 1.4 since it is not
    // above 1. It reads s.r = 0.3 through clip(r), giving 0.6.
    std::array<float, 4> s{0.3f, 0.7f, 0, 1};
    RowInputs in;
    in.samples = {s.data()};
    in.samplers = {&image};
    auto out = runRow(*program, in);
    EXPECT_FLOAT_EQ(out[0], 1.4f);  // clip(0.7): the early return only catches x > 1
    EXPECT_FLOAT_EQ(out[1], 0.6f);  // clip(0.3)
    EXPECT_FLOAT_EQ(out[2], 0.3f);  // the caller's r is untouched
    EXPECT_FLOAT_EQ(out[3], 0.75f); // sampled through the helper
}

TEST(KernelCompiler, DeclarationsScopesAndConstants)
{
    auto program = compileOne(R"(
        kernel vec4 k(__sample s, vec2 offset, bool invert, vec3 tint) {
            float a = 1.5, b;             // b starts at zero
            const float scale = 2.0;
            vec4 c = vec4(tint, 1.0);
            {
                float a = 100.0;          // shadows the outer a inside this block only
                c.a = a;
            }
            if (invert) c.rgb = 1.0 - c.rgb;
            return vec4(a * scale + b, offset.y, c.g, c.a / 100.0);
        })");
    ASSERT_TRUE(program);
    // The uniforms are the parameters flattened in order: offset (7, 9), invert 1.0, then tint
    // (0.25, 0.5, 0.75). Tracing through: a * scale + b = 1.5 * 2 + 0 = 3, offset.y = 9, the
    // inverted tint.g is 1 - 0.5 = 0.5, and c.a is the inner a, 100, which divided by 100 gives 1.
    auto out = runPixel(*program, {0, 0, 0, 1}, {7.0f, 9.0f, 1.0f, 0.25f, 0.5f, 0.75f});
    EXPECT_EQ(out, (std::array<float, 4>{3.0f, 9.0f, 0.5f, 1.0f}));
    // With invert off, tint.g 0.5 gives 0.5 either way. The next run picks a tint that tells the
    // two apart.
    out = runPixel(*program, {0, 0, 0, 1}, {7.0f, 9.0f, 0.0f, 0.25f, 0.5f, 0.75f});
    EXPECT_EQ(out[2], 0.5f);
    // tint.g 0.25 inverted becomes 0.75, showing the bool parameter really selects the branch.
    out = runPixel(*program, {0, 0, 0, 1}, {7.0f, 9.0f, 1.0f, 0.25f, 0.25f, 0.75f});
    EXPECT_EQ(out[2], 0.75f);
}

TEST(KernelCompiler, UniformValuesFollowTheUniformsThroughOneScratch)
{
    auto first = compileOne("kernel vec4 k(__sample s, float g) { float f = g * g + 1.0; return s * f; }");
    auto second = compileOne("kernel vec4 k(__sample s, float g) { return s + g; }");
    ASSERT_TRUE(first && second);
    CIKernelScratch scratch;
    std::array<float, 4> s{1, 1, 1, 1};
    RowInputs in;
    in.samples = {s.data()};
    in.uniforms = {2.0f};
    // g = 2 gives f = 2 * 2 + 1 = 5, and s is all ones, so the output is 5.
    EXPECT_EQ(runRow(*first, in, &scratch)[0], 5.0f);
    in.uniforms = {3.0f};
    EXPECT_EQ(runRow(*first, in, &scratch)[0], 10.0f);
    // A different program through the same scratch must not reuse the first program's values: 1 +
    // 3 = 4.
    EXPECT_EQ(runRow(*second, in, &scratch)[0], 4.0f);
    in.uniforms = {-0.0f}; // compared bit for bit: -0 is not 0
    // (-0) * (-0) + 1 = 1, the result for g = 0, even though -0 and 0 differ in their bits.
    EXPECT_EQ(runRow(*first, in, &scratch)[0], 1.0f);
    in.uniforms = {3.0f};
    // Going back to g = 3 must again give 3 * 3 + 1 = 10 rather than the last value computed.
    EXPECT_EQ(runRow(*first, in, &scratch)[0], 10.0f);
}

TEST(KernelCompiler, RowsWithMissingInputsComeOutTransparent)
{
    auto program = compileOne("kernel vec4 k(__sample s, sampler i, float g) { return s * g + sample(i, destCoord()); }");
    ASSERT_TRUE(program);
    std::array<float, 8> s{1, 1, 1, 1, 1, 1, 1, 1};
    RowInputs in;
    in.count = 2;
    in.samples = {s.data()};
    // The sampler is null and the declared float uniform is absent. The two-pixel row comes out as
    // eight zero floats instead of reading through the null pointer.
    in.samplers = {nullptr};
    in.uniforms = {};
    EXPECT_EQ(runRow(*program, in), std::vector<float>(8, 0.0f));
}

// What the output depends on, exactly: the renderer takes shortcuts from it.
TEST(KernelCompiler, DependenciesAreExact)
{
    using Deps = CIKernelProgram::Dependencies;
    // A text that fails to compile gives empty Dependencies, so it fails the expectations below
    // instead of crashing.
    auto deps = [](const char* text) {
        auto p = compileOne(text);
        return p ? p->dependencies() : Deps{};
    };
    // sampleComponents[i] is a bit mask of the input components that output component i depends
    // on. Bits 0–3 are r, g, b, a of the first __sample, and the second __sample is shifted up by
    // 4 (see the two-sample case).
    constexpr uint64_t R = 1, G = 2, B = 4, A = 8;

    Deps contrast = deps(R"(kernel vec4 k(__sample pixel, float contrast) {
        vec4 c = unpremultiply(pixel);
        c.rgb = (c.rgb - 0.5) * contrast + c.rgb;
        return premultiply(c); })");
    // unpremultiply divides colour by alpha and premultiply multiplies it back, so each colour
    // output also depends on A. Alpha passes through alone.
    EXPECT_EQ(contrast.sampleComponents, (std::array<uint64_t, 4>{R | A, G | A, B | A, A}));
    EXPECT_FALSE(contrast.destX || contrast.destY || contrast.samplers);

    // A branch on a constant masks its side away: not a dependency.
    Deps folded = deps(R"(kernel vec4 k(__sample s) {
        float w = 0.0;
        if (w > 1.0) return s.gggg;
        return vec4(s.r, s.r, 1.0, 1.0); })");
    // w is constant 0, so w > 1.0 is always false and s.gggg never reaches the output. Outputs b
    // and a are constants, with no dependency.
    EXPECT_EQ(folded.sampleComponents, (std::array<uint64_t, 4>{R, R, 0, 0}));

    Deps second = deps("kernel vec4 k(__sample a, __sample b) { return vec4(a.r, b.g, b.a * a.b, 1.0); }");
    // Output b is b.a * a.b: the second sample's alpha (A << 4) together with the first sample's
    // blue (B).
    EXPECT_EQ(second.sampleComponents, (std::array<uint64_t, 4>{R, G << 4, (A << 4) | B, 0}));

    // Only destCoord().y is read, so destX must stay false.
    Deps place = deps("kernel vec4 k(__sample s) { return vec4(s.rgb, destCoord().y > 3.0 ? 1.0 : s.a); }");
    EXPECT_TRUE(place.destY);
    EXPECT_FALSE(place.destX);

    Deps sampled = deps("kernel vec4 k(sampler i) { return sample(i, samplerCoord(i)); }");
    // The test expects sampling at samplerCoord to count as depending on the sampler and on both
    // destination coordinates.
    EXPECT_TRUE(sampled.samplers && sampled.destX && sampled.destY);

    Deps warp = deps("kernel vec2 k(float r) { return vec2(destCoord().x * r, 4.0); }");
    EXPECT_TRUE(warp.destX);
    EXPECT_FALSE(warp.destY || warp.samplers);
}

// The same pixel gives the same bits whatever the row it is computed in.
TEST(KernelCompiler, ResultsDoNotDependOnRowLengthOrPosition)
{
    // One Color, one General and one Warp kernel, mixing position-dependent maths with branches on
    // the column.
    const char* texts[] = {
        R"(kernel vec4 k(__sample s, float strength, float w, float h) {
               vec2 p = destCoord();
               float d = distance(p / vec2(w, h), vec2(0.5));
               vec3 c = unpremultiply(s).rgb * (1.0 + strength * d * d) + 0.01 * sin(p.x * 0.37) * cos(p.y);
               if (mod(p.x, 7.0) < 1.0) c = pow(c, vec3(1.7));
               return premultiply(vec4(c, s.a)); })",
        R"(kernel vec4 k(sampler image, float t) {
               vec2 p = samplerCoord(image) + vec2(sin_(t), cos_(t)) * 0.3;
               return sample(image, p) * smoothstep(0.0, 30.0, p.x); })",
        R"(kernel vec2 k(float radius) {
               vec2 p = destCoord();
               return p - mod(p, radius * 2.0) + radius; })",
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The reference reads 4096 pixels starting at column 100, and every window used stays inside
    // those, well within the 5000 generated.
    const size_t width = 5000;
    std::vector<float> row(width * 4);
    // Colour values are scaled by alpha, so the pixels are premultiplied, as unpremultiply in the
    // first kernel expects.
    for (size_t i = 0; i < width; ++i) {
        float a = unit(rng);
        row[4 * i + 3] = a;
        for (int c = 0; c < 3; ++c)
            row[4 * i + size_t(c)] = unit(rng) * a;
    }
    std::vector<float> img(64 * 4 * 2, 0.5f);
    FakeImageSampler image(64, 2, img);

    forEachTarget([&] {
        for (const char* text : texts) {
            auto program = compileOne(text);
            ASSERT_TRUE(program);
            // A Warp kernel returns a vec2 per pixel, and the others a vec4.
            const size_t channels = program->kind() == CIKernelKind::Warp ? 2 : 4;
            auto runAt = [&](int64_t x0, size_t count) {
                RowInputs in;
                in.x = x0;
                in.y = 17;
                in.count = count;
                // The Color kernel takes strength, w and h. The other two each take a single
                // float.
                in.uniforms = program->kind() == CIKernelKind::Color ? std::vector<float>{-0.7f, 900.0f, 400.0f}
                                                                       : std::vector<float>{2.5f};
                if (program->kind() == CIKernelKind::Color)
                    in.samples = {row.data() + 4 * (x0 - 100)};
                if (program->kind() == CIKernelKind::General)
                    in.samplers = {&image};
                return runRow(*program, in);
            };
            // Reference: one long row from column 100.
            auto reference = runAt(100, 4096);
            for (size_t length : {1, 7, 64, 256, 4096}) {
                for (int64_t start : {100, 101, 163, 1000}) {
                    // Skips windows that would run past the end of the reference row.
                    if (start - 100 + int64_t(length) > 4096)
                        continue;
                    auto out = runAt(start, length);
                    for (size_t i = 0; i < length * channels; ++i) {
                        // The output of column start + k sits at index (start - 100 + k) in the
                        // reference, times the channel count.
                        size_t j = size_t(start - 100) * channels + i;
                        // Comparing bits rather than float values also catches 0 against -0, and
                        // lets identical NaNs match.
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(reference[j]))
                            << text << "\nlength " << length << " start " << start << " float " << i;
                    }
                }
            }
        }
    });
}

// One program, many threads, each with its own scratch: the same rows give the same bits.
TEST(KernelCompiler, OneProgramRunsOnManyThreadsAtOnce)
{
    auto program = compileOne(R"(
        kernel vec4 k(__sample s, float t) {
            vec2 p = destCoord();
            if (p.y < 40.0) return s * t;
            return vec4(s.rgb * sin(p.x * 0.01 + t), s.a);
        })");
    ASSERT_TRUE(program);
    std::vector<float> pixels(4 * 700);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 97) / 96.0f;
    auto rowAt = [&](int64_t y, CIKernelScratch& scratch) {
        RowInputs in;
        in.y = y;
        in.count = 700;
        // The uniform changes with y % 3, so consecutive rows on one thread also switch parameter
        // values.
        in.uniforms = {0.25f + float(y % 3)};
        in.samples = {pixels.data()};
        return runRow(*program, in, &scratch);
    };
    // The expected rows are computed serially on one scratch before any thread starts.
    std::vector<std::vector<float>> expected(80);
    CIKernelScratch scratch;
    for (int64_t y = 0; y < 80; ++y)
        expected[size_t(y)] = rowAt(y, scratch);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            CIKernelScratch own;
            // Thread t starts at row 79 - t and steps down by 2. Threads 0 and 2 cover the odd
            // rows, and threads 1 and 3 the even rows 78 to 0. Every row is therefore computed by
            // two threads at once.
            for (int64_t y = 79 - t; y >= 0; y -= 2)
                mismatches += rowAt(y, own) != expected[size_t(y)];
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Far from the origin destCoord is still the column converted to float plus one half, the same
// in every row that contains the pixel.
TEST(KernelCompiler, DestCoordFarOutIsTheSameInEveryRow)
{
    auto program = compileOne("kernel vec2 k(float unused) { return destCoord(); }");
    ASSERT_TRUE(program);
    // Near 2^31, floats are 128 or 256 apart, so the half pixel is lost in rounding and
    // neighbouring columns share a value. What must hold is that a column gives the same value in
    // every row that contains it.
    const int64_t edge = int64_t(1) << 31;
    auto run = [&](int64_t x0, size_t count) {
        RowInputs in;
        in.x = x0;
        // The row is also far below the origin, so y is tested at the same scale.
        in.y = -edge - 7;
        in.count = count;
        // The declared float is supplied, so the row has every input it declares.
        in.uniforms = {0};
        return runRow(*program, in);
    };
    // Index 260 of this row is column edge - 40 and index 303 is column edge + 3, which matches
    // the offsets compared below.
    auto across = run(edge - 300, 600); // its chunks straddle 2^31
    auto below = run(edge - 40, 20);
    auto above = run(edge + 3, 5);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(below[2 * i], across[2 * (260 + i)]);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(above[2 * i], across[2 * (303 + i)]);
    EXPECT_EQ(across[0], float(edge - 300) + 0.5f);
    EXPECT_EQ(across[1], float(-edge - 7) + 0.5f);
    // A row whose end does not fit the coordinates is refused, not wrapped around.
    auto refused = run(std::numeric_limits<int64_t>::max() - 2, 8);
    EXPECT_EQ(refused, std::vector<float>(16, 0.0f));
}

} // namespace
