// Compiled once per instruction set by Highway (foreach_target re-includes this file); the best
// one for the processor is chosen at run time.
// SSSE3-only processors take the portable baseline: one target less to compile.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (1LL << 12) // HWY_SSSE3
#endif
#undef HWY_TARGET_INCLUDE
// foreach_target includes the file named here once for each enabled instruction set, so it must
// name this file. Each pass compiles everything between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE again, in that target's own namespace.
#define HWY_TARGET_INCLUDE "coreimage/CIKernelSimd.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#if HWY_ARCH_X86
#include <immintrin.h>
#endif

#include "coreimage/CIKernelSimd.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

// Everything from here to HWY_AFTER_NAMESPACE exists once per target under a different
// HWY_NAMESPACE. HWY_EXPORT and HWY_DYNAMIC_DISPATCH at the end choose among those copies.
HWY_BEFORE_NAMESPACE();
namespace cikernel_simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
using Op = CIKernelOp;
// Every row buffer holds kChunk floats (see Context::buffer), and RunPixels walks a row kChunk
// pixels at a time. FillBuffer always writes whole vectors up to kChunk.
constexpr size_t kChunk = CIKernelCode::kChunk;

// Each lane gets every bit set: integer -1 reinterpreted as float. Comparisons below encode true
// as this pattern and false as zero, and FNot flips between them by xor with it.
HWY_INLINE V AllOnes(D d)
{
    const hn::RebindToSigned<D> di;
    return hn::BitCast(d, hn::Set(di, -1));
}

// sin on [-pi, pi], fast: fold into [-pi/2, pi/2] by symmetry, then the Taylor polynomial of
// degree 11 (error below 6e-8 there). Outside [-pi, pi] it does not reduce the argument.
HWY_INLINE V SinFast(D d, V x)
{
    // Folding: for x in (pi/2, pi], sin x = sin(pi - x); for t < -pi/2, sin t = sin(-pi - t).
    // Example: x = 2.5 becomes t = 0.6416, and both have sine 0.5985.
    const V pi = hn::Set(d, 3.14159265358979f);
    const V halfPi = hn::Set(d, 1.57079632679490f);
    V t = hn::IfThenElse(hn::Gt(x, halfPi), hn::Sub(pi, x), x);
    t = hn::IfThenElse(hn::Lt(t, hn::Neg(halfPi)), hn::Sub(hn::Neg(pi), t), t);
    const V t2 = hn::Mul(t, t);
    // Horner's rule in t^2 builds the odd Taylor series from the t^11 term down to the t^3 term,
    // so each coefficient is added with one fused step.
    V p = hn::MulAdd(t2, hn::Set(d, -2.50521083854e-8f), hn::Set(d, 2.75573192240e-6f));
    p = hn::MulAdd(p, t2, hn::Set(d, -1.98412698413e-4f));
    p = hn::MulAdd(p, t2, hn::Set(d, 8.33333333333e-3f));
    p = hn::MulAdd(p, t2, hn::Set(d, -1.66666666667e-1f));
    // Returns t + (p * t^2) * t, which is t times (1 + t^2 * p), with the last step fused.
    return hn::MulAdd(hn::Mul(p, t2), t, t);
}

// x^y as exp(y log x); 1 for y = 0, 0 or infinity for x = 0, not a number for x < 0.
HWY_INLINE V Pow(D d, V x, V y)
{
    // The three corrections are applied in order, so the last one wins. Example: 0^0 gives 1
    // rather than infinity, and (-8)^0 gives 1 rather than NaN.
    const V zero = hn::Zero(d);
    V r = hn::Exp(d, hn::Mul(y, hn::Log(d, x)));
    r = hn::IfThenElse(hn::Lt(x, zero), hn::Set(d, std::numeric_limits<float>::quiet_NaN()), r);
    // Here x is 0 and log x is minus infinity. A positive y gives 0; a negative y gives infinity.
    // Example: pow(0, -2) takes the infinity branch.
    r = hn::IfThenElse(hn::Eq(x, zero),
                       hn::IfThenElse(hn::Lt(zero, y), zero, hn::Set(d, std::numeric_limits<float>::infinity())), r);
    return hn::IfThenElse(hn::Eq(y, zero), hn::Set(d, 1.0f), r);
}

// These macros make stateless functors taking the vector tag and one to three vectors. Loop
// constructs F() at every step so the body inlines. The (void)d cast silences the unused-parameter
// warning for operations that ignore the tag.
#define CIK_UNARY(Name, expr)                                                                       \
    struct Name {                                                                                   \
        HWY_INLINE V operator()(D d, V a) const                                                     \
        {                                                                                           \
            (void)d;                                                                                \
            return expr;                                                                            \
        }                                                                                           \
    };
#define CIK_BINARY(Name, expr)                                                                      \
    struct Name {                                                                                   \
        HWY_INLINE V operator()(D d, V a, V b) const                                                \
        {                                                                                           \
            (void)d;                                                                                \
            return expr;                                                                            \
        }                                                                                           \
    };
#define CIK_TERNARY(Name, expr)                                                                     \
    struct Name {                                                                                   \
        HWY_INLINE V operator()(D d, V a, V b, V c) const                                           \
        {                                                                                           \
            (void)d;                                                                                \
            return expr;                                                                            \
        }                                                                                           \
    };

// FCosFast uses cos x = sin(x + pi/2), so it is accurate only where x + pi/2 lies in [-pi, pi],
// that is x in [-3pi/2, pi/2]. Comparisons return all-ones or zero lanes. FAnd, FOr and FNot act
// bitwise on those lanes. FSelect turns its first operand back into a mask, so any nonzero-bit
// lane may not select cleanly.
CIK_UNARY(FNeg, hn::Neg(a))
CIK_UNARY(FAbs, hn::Abs(a))
#if HWY_TARGET == HWY_SCALAR
// The portable baseline's Floor and Ceil lose the sign of a zero result (floor(-0) must be -0).
CIK_UNARY(FFloor, ([&] {
    // Only an exact-zero result is patched, taking the sign of the input. floor(-0) becomes -0,
    // and floor(0.3) keeps +0 because 0.3 is positive.
    const V r = hn::Floor(a);
    return hn::IfThenElse(hn::Eq(r, hn::Zero(d)), hn::CopySign(r, a), r);
}()))
CIK_UNARY(FCeil, ([&] {
    // Example: ceil(-0.3) is zero, and copying the sign of -0.3 gives the required -0.
    const V r = hn::Ceil(a);
    return hn::IfThenElse(hn::Eq(r, hn::Zero(d)), hn::CopySign(r, a), r);
}()))
#else
CIK_UNARY(FFloor, hn::Floor(a))
CIK_UNARY(FCeil, hn::Ceil(a))
#endif
CIK_UNARY(FSqrt, hn::Sqrt(a))
CIK_UNARY(FSin, hn::Sin(d, a))
CIK_UNARY(FCos, hn::Cos(d, a))
CIK_UNARY(FSinFast, SinFast(d, a))
CIK_UNARY(FCosFast, SinFast(d, hn::Add(a, hn::Set(d, 1.57079632679490f))))
CIK_UNARY(FAtan, hn::Atan(d, a))
CIK_UNARY(FExp, hn::Exp(d, a))
CIK_UNARY(FLog, hn::Log(d, a))
CIK_UNARY(FLog2, hn::Log2(d, a))
CIK_UNARY(FNot, hn::Xor(a, AllOnes(d)))
CIK_BINARY(FAdd, hn::Add(a, b))
CIK_BINARY(FSub, hn::Sub(a, b))
CIK_BINARY(FMul, hn::Mul(a, b))
CIK_BINARY(FDiv, hn::Div(a, b))
CIK_BINARY(FMin, hn::Min(a, b))
CIK_BINARY(FMax, hn::Max(a, b))
CIK_BINARY(FPow, Pow(d, a, b))
CIK_BINARY(FLess, hn::VecFromMask(d, hn::Lt(a, b)))
CIK_BINARY(FLessEqual, hn::VecFromMask(d, hn::Le(a, b)))
CIK_BINARY(FEqual, hn::VecFromMask(d, hn::Eq(a, b)))
CIK_BINARY(FNotEqual, hn::VecFromMask(d, hn::Ne(a, b)))
CIK_BINARY(FAnd, hn::And(a, b))
CIK_BINARY(FOr, hn::Or(a, b))
CIK_TERNARY(FMulAdd, hn::MulAdd(a, b, c))
CIK_TERNARY(FSelect, hn::IfThenElse(hn::MaskFromVec(a), b, c))

#undef CIK_UNARY
#undef CIK_BINARY
#undef CIK_TERNARY

// Operands of a pixel instruction: a row buffer, or a register broadcast over the row.
struct Buf {
    // hn::Load is an aligned load, so the buffer plus every offset i must sit on a vector
    // boundary. Reading reaches the padded length c.n, not just the real pixel count.
    const float* p;
    HWY_INLINE V get(D d, size_t i) const { return hn::Load(d, p + i); }
};
struct Reg {
    // Broadcast once when the operand is built. Every index returns the same vector, so a scalar
    // operand costs no loads in the loop.
    V v;
    HWY_INLINE V get(D, size_t) const { return v; }
};

// `n` is a whole number of vectors. The destination may be one of the operands: each vector is
// loaded before it is stored.
template <class F, class A>
HWY_NOINLINE void Loop(float* dst, A a, size_t n)
{
    // There is no scalar tail: the caller rounds n up to whole vectors, keeping the arithmetic the
    // same in every lane, as the determinism rule in CIKernelProgram.h requires.
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
        hn::Store(F()(d, a.get(d, i)), d, dst + i);
}
template <class F, class A, class B>
HWY_NOINLINE void Loop(float* dst, A a, B b, size_t n)
{
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
        hn::Store(F()(d, a.get(d, i), b.get(d, i)), d, dst + i);
}
template <class F, class A, class B, class C>
HWY_NOINLINE void Loop(float* dst, A a, B b, C c, size_t n)
{
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
        hn::Store(F()(d, a.get(d, i), b.get(d, i), c.get(d, i)), d, dst + i);
}

struct Context {
    // The base of one contiguous block of kChunk-float buffers, addressed by buffer number.
    float* buffers;
    // The scalar register values of the specialised code being run. These are per-row constants
    // that Reg broadcasts.
    const float* registers;
    size_t n; // padded pixels in the chunk

    // Example: buffer 3 starts 3 * kChunk floats after the base.
    float* buffer(uint32_t index) const { return buffers + size_t(index) * kChunk; }
    Buf buf(uint32_t index) const { return Buf{buffer(index)}; }
    Reg reg(uint32_t index) const { return Reg{hn::Set(D(), registers[index])}; }
};

// The register-or-buffer choice is made at compile time. Each combination of operand kinds becomes
// its own loop with no per-lane branch.
template <unsigned Scalar>
HWY_INLINE auto Operand(const Context& c, uint32_t index)
{
    if constexpr (Scalar != 0)
        return c.reg(index);
    else
        return c.buf(index);
}

// One function per operation and choice of register operands (bit i: operand i).
template <class F, unsigned K>
void Run1(const CIKernelInstr& in, const Context& c)
{
    // Only bit 0 of K matters. The table fills only K = 0 for unary operations, so their operand
    // is always a buffer. The destination is always a buffer.
    Loop<F>(c.buffer(in.dst[0]), Operand<K & 1>(c, in.src[0]), c.n);
}
template <class F, unsigned K>
void Run2(const CIKernelInstr& in, const Context& c)
{
    // Example: K = 2 makes src[0] a buffer and src[1] a register, as in x + 0.5 with 0.5 held once
    // per row.
    Loop<F>(c.buffer(in.dst[0]), Operand<K & 1>(c, in.src[0]), Operand<K & 2>(c, in.src[1]), c.n);
}
template <class F, unsigned K>
void Run3(const CIKernelInstr& in, const Context& c)
{
    Loop<F>(c.buffer(in.dst[0]), Operand<K & 1>(c, in.src[0]), Operand<K & 2>(c, in.src[1]),
            Operand<K & 4>(c, in.src[2]), c.n);
}

// Two arithmetic operations in one loop: t = a op1 b, then t op2 c (or c op2 t), each rounded as
// it would be on its own.
template <class F1, class F2, bool Left>
struct FPair {
    // Each step is rounded separately, so FPair<FMul, FAdd> differs from the fused FMulAdd and
    // matches two separate instructions bit for bit.
    HWY_INLINE V operator()(D d, V a, V b, V c) const
    {
        const V t = F1()(d, a, b);
        // Left false swaps the second step's operands. For Sub this computes c - (a op1 b) instead
        // of (a op1 b) - c.
        return Left ? F2()(d, t, c) : F2()(d, c, t);
    }
};

// This is the default for every table slot not filled below. A combination that has no loop writes
// zeros instead of calling a null pointer.
void RunNothing(const CIKernelInstr& in, const Context& c)
{
    std::fill_n(c.buffer(in.dst[0]), c.n, 0.0f);
}

using PixelFn = void (*)(const CIKernelInstr&, const Context&);
// Rows are indexed by operation (fn) or pair code (pair). Columns are indexed by the instruction's
// scalarOperands mask, 0 to 7.
struct PixelTable {
    PixelFn fn[size_t(Op::Count)][8];
    PixelFn pair[kCIKernelPairCodes][8];

    // Three register operands never make a pixel value; for a pair, neither do the first two.
    template <class F, bool FirstTwoCanBeRegisters = true>
    void ternaryInto(PixelFn* row)
    {
        // Masks 7 and, for pairs, 3 are left as RunNothing. In a pair with a and b both registers,
        // the intermediate t would be a row constant.
        row[0] = Run3<F, 0>;
        row[1] = Run3<F, 1>;
        row[2] = Run3<F, 2>;
        row[4] = Run3<F, 4>;
        row[5] = Run3<F, 5>;
        row[6] = Run3<F, 6>;
        if constexpr (FirstTwoCanBeRegisters)
            row[3] = Run3<F, 3>;
    }
    template <class F1, class F2>
    void pairs(Op first, Op second)
    {
        // Both operand orders of the second operation get separate codes, keyed by
        // CIKernelPairCode(first, second, Left).
        ternaryInto<FPair<F1, F2, true>, false>(pair[CIKernelPairCode(first, second, true)]);
        ternaryInto<FPair<F1, F2, false>, false>(pair[CIKernelPairCode(first, second, false)]);
    }
    template <class F1>
    void pairsAfter(Op first)
    {
        // Four second operations after each of the four first ones set up in the constructor make
        // sixteen pairs, each in two orders.
        pairs<F1, FAdd>(first, Op::Add);
        pairs<F1, FSub>(first, Op::Sub);
        pairs<F1, FMul>(first, Op::Mul);
        pairs<F1, FDiv>(first, Op::Div);
    }

    template <class F>
    void unary(Op op)
    {
        // Only mask 0 is filled. A unary instruction whose operand is a register finds RunNothing
        // and writes zeros.
        fn[size_t(op)][0] = Run1<F, 0>;
    }
    template <class F>
    void binary(Op op)
    {
        // All four masks are filled, including both operands as registers (mask 3).
        fn[size_t(op)][0] = Run2<F, 0>;
        fn[size_t(op)][1] = Run2<F, 1>;
        fn[size_t(op)][2] = Run2<F, 2>;
        fn[size_t(op)][3] = Run2<F, 3>;
    }
    template <class F>
    void ternary(Op op)
    {
        ternaryInto<F>(fn[size_t(op)]);
    }

    PixelTable()
    {
        // Every slot is filled first, so that a combination missing below still points at a
        // callable function.
        for (auto& row : fn)
            for (auto& f : row)
                f = RunNothing;
        for (auto& row : pair)
            for (auto& f : row)
                f = RunNothing;
        pairsAfter<FAdd>(Op::Add);
        pairsAfter<FSub>(Op::Sub);
        pairsAfter<FMul>(Op::Mul);
        pairsAfter<FDiv>(Op::Div);
        unary<FNeg>(Op::Neg);
        unary<FAbs>(Op::Abs);
        unary<FFloor>(Op::Floor);
        unary<FCeil>(Op::Ceil);
        unary<FSqrt>(Op::Sqrt);
        unary<FSin>(Op::Sin);
        unary<FCos>(Op::Cos);
        unary<FSinFast>(Op::SinFast);
        unary<FCosFast>(Op::CosFast);
        unary<FAtan>(Op::Atan);
        unary<FExp>(Op::Exp);
        unary<FLog>(Op::Log);
        unary<FLog2>(Op::Log2);
        unary<FNot>(Op::Not);
        binary<FAdd>(Op::Add);
        binary<FSub>(Op::Sub);
        binary<FMul>(Op::Mul);
        binary<FDiv>(Op::Div);
        binary<FMin>(Op::Min);
        binary<FMax>(Op::Max);
        binary<FPow>(Op::Pow);
        binary<FLess>(Op::Less);
        binary<FLessEqual>(Op::LessEqual);
        binary<FEqual>(Op::Equal);
        binary<FNotEqual>(Op::NotEqual);
        binary<FAnd>(Op::And);
        binary<FOr>(Op::Or);
        ternary<FMulAdd>(Op::MulAdd);
        ternary<FSelect>(Op::Select);
    }
};

// This is a function-local static, built on first use, once per target. C++ makes that first
// initialisation safe against concurrent calls.
const PixelTable& Table()
{
    static const PixelTable table;
    return table;
}

template <class F>
float Eval1(float a)
{
    const D d;
    // The value is broadcast into every lane and lane 0 is read back. Scalar registers therefore
    // get the same bits from the same functor bodies as the pixel loops.
    return hn::GetLane(F()(d, hn::Set(d, a)));
}
template <class F>
float Eval2(float a, float b)
{
    const D d;
    return hn::GetLane(F()(d, hn::Set(d, a), hn::Set(d, b)));
}
template <class F>
float Eval3(float a, float b, float c)
{
    const D d;
    return hn::GetLane(F()(d, hn::Set(d, a), hn::Set(d, b), hn::Set(d, c)));
}

// Returns the result of one operation on single floats. RunScalarCode uses it for every scalar
// instruction it does not handle itself.
float EvaluateImpl(CIKernelOp op, float a, float b, float c)
{
    switch (op) {
    case Op::Neg: return Eval1<FNeg>(a);
    case Op::Abs: return Eval1<FAbs>(a);
    case Op::Floor: return Eval1<FFloor>(a);
    case Op::Ceil: return Eval1<FCeil>(a);
    case Op::Sqrt: return Eval1<FSqrt>(a);
    case Op::Sin: return Eval1<FSin>(a);
    case Op::Cos: return Eval1<FCos>(a);
    case Op::SinFast: return Eval1<FSinFast>(a);
    case Op::CosFast: return Eval1<FCosFast>(a);
    case Op::Atan: return Eval1<FAtan>(a);
    case Op::Exp: return Eval1<FExp>(a);
    case Op::Log: return Eval1<FLog>(a);
    case Op::Log2: return Eval1<FLog2>(a);
    case Op::Not: return Eval1<FNot>(a);
    case Op::Add: return Eval2<FAdd>(a, b);
    case Op::Sub: return Eval2<FSub>(a, b);
    case Op::Mul: return Eval2<FMul>(a, b);
    case Op::Div: return Eval2<FDiv>(a, b);
    case Op::Min: return Eval2<FMin>(a, b);
    case Op::Max: return Eval2<FMax>(a, b);
    case Op::Pow: return Eval2<FPow>(a, b);
    case Op::Less: return Eval2<FLess>(a, b);
    case Op::LessEqual: return Eval2<FLessEqual>(a, b);
    case Op::Equal: return Eval2<FEqual>(a, b);
    case Op::NotEqual: return Eval2<FNotEqual>(a, b);
    case Op::And: return Eval2<FAnd>(a, b);
    case Op::Or: return Eval2<FOr>(a, b);
    case Op::MulAdd: return Eval3<FMulAdd>(a, b, c);
    case Op::Select: return Eval3<FSelect>(a, b, c);
    // Operations not listed here, such as DestX, SampleLoad or Pair, evaluate to 0.
    default: return 0.0f;
    }
}

// destCoord().x of pixels first, first + 1, ...: the column converted to float, plus one half.
void DestX(float* dst, int64_t first, size_t n)
{
    const D d;
    const hn::RebindToSigned<D> di;
    // Vector path used when both the first column and first + n fit in int32. Here n is the padded
    // count, so padding lanes are covered too. Example: first = -3, n = 8 gives -2.5, -1.5, ...,
    // 4.5.
    if (first >= std::numeric_limits<int32_t>::min()
        && first + int64_t(n) <= std::numeric_limits<int32_t>::max()) {
        const auto base = hn::Set(di, int32_t(first));
        const V half = hn::Set(d, 0.5f);
        for (size_t i = 0; i < n; i += hn::Lanes(d)) {
            // Iota gives i, i + 1, ... and adding the base turns these into absolute columns.
            // Int-to-float conversion and the + 0.5 are rounded the same way as the scalar path
            // below.
            auto column = hn::Add(hn::Iota(di, int32_t(i)), base);
            hn::Store(hn::Add(hn::ConvertTo(d, column), half), d, dst + i);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) // far out: the same rounding, one pixel at a time
        dst[i] = float(first + int64_t(i)) + 0.5f;
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Sixteen RGBA pixels <-> four planes with eight two-source permutes (the generic way takes about
// twenty shuffles on 512-bit vectors).
HWY_INLINE void Load4(D d, const float* p, V& r, V& g, V& b, V& a)
{
    // After the first four permutes, rg0 holds the red then green lanes of pixels 0 to 7 and ba0
    // the blue then alpha lanes. rg1 and ba1 do the same for pixels 8 to 15. The lo and hi
    // permutes then join matching halves into full sixteen-lane planes.
    const __m512i rg = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i ba = _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i lo = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i hi = _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    // Unaligned loads, because p may be an interleaved input row or a stage buffer at any float
    // offset.
    const __m512 v0 = hn::LoadU(d, p).raw, v1 = hn::LoadU(d, p + 16).raw;
    const __m512 v2 = hn::LoadU(d, p + 32).raw, v3 = hn::LoadU(d, p + 48).raw;
    const __m512 rg0 = _mm512_permutex2var_ps(v0, rg, v1), ba0 = _mm512_permutex2var_ps(v0, ba, v1);
    const __m512 rg1 = _mm512_permutex2var_ps(v2, rg, v3), ba1 = _mm512_permutex2var_ps(v2, ba, v3);
    r.raw = _mm512_permutex2var_ps(rg0, lo, rg1);
    g.raw = _mm512_permutex2var_ps(rg0, hi, rg1);
    b.raw = _mm512_permutex2var_ps(ba0, lo, ba1);
    a.raw = _mm512_permutex2var_ps(ba0, hi, ba1);
}
HWY_INLINE void Store4(D d, V r, V g, V b, V a, float* p)
{
    const __m512i pairLo = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i pairHi = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const __m512i quadLo = _mm512_setr_epi32(0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23);
    const __m512i quadHi = _mm512_setr_epi32(8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31);
    // The reverse of Load4. Pairs r with g and b with a lane by lane, then merges the pairs into
    // four-float pixels, sixteen per 64-float block.
    const __m512 rgLo = _mm512_permutex2var_ps(r.raw, pairLo, g.raw), rgHi = _mm512_permutex2var_ps(r.raw, pairHi, g.raw);
    const __m512 baLo = _mm512_permutex2var_ps(b.raw, pairLo, a.raw), baHi = _mm512_permutex2var_ps(b.raw, pairHi, a.raw);
    hn::StoreU(V{_mm512_permutex2var_ps(rgLo, quadLo, baLo)}, d, p);
    hn::StoreU(V{_mm512_permutex2var_ps(rgLo, quadHi, baLo)}, d, p + 16);
    hn::StoreU(V{_mm512_permutex2var_ps(rgHi, quadLo, baHi)}, d, p + 32);
    hn::StoreU(V{_mm512_permutex2var_ps(rgHi, quadHi, baHi)}, d, p + 48);
}
#else
// Other targets use Highway's generic interleaved load and store, with the same layout.
HWY_INLINE void Load4(D d, const float* p, V& r, V& g, V& b, V& a) { hn::LoadInterleaved4(d, p, r, g, b, a); }
HWY_INLINE void Store4(D d, V r, V g, V b, V a, float* p) { hn::StoreInterleaved4(r, g, b, a, d, p); }
#endif

// Interleaved RGBA -> four planar buffers, for `n` pixels (padded to whole vectors with zeros).
void Deinterleave(const float* src, size_t n, float* r, float* g, float* b, float* a, float* stage)
{
    const D d;
    const size_t lanes = hn::Lanes(d);
    // full is n rounded down to whole vectors. Example: lanes 8, n 13 gives full = 8 and a tail of
    // 5 pixels.
    const size_t full = n - n % lanes;
    V vr, vg, vb, va;
    for (size_t i = 0; i < full; i += lanes) {
        Load4(d, src + 4 * i, vr, vg, vb, va);
        hn::Store(vr, d, r + i);
        hn::Store(vg, d, g + i);
        hn::Store(vb, d, b + i);
        hn::Store(va, d, a + i);
    }
    if (full == n)
        return;
    // The tail is copied into a zeroed stage of 4 * lanes floats, so Load4 never reads past the n
    // pixels of src and the padding lanes become 0. stage must hold at least 4 * lanes floats.
    std::fill_n(stage, 4 * lanes, 0.0f);
    std::memcpy(stage, src + 4 * full, (n - full) * 4 * sizeof(float));
    Load4(d, stage, vr, vg, vb, va);
    hn::Store(vr, d, r + full);
    hn::Store(vg, d, g + full);
    hn::Store(vb, d, b + full);
    hn::Store(va, d, a + full);
}

void Interleave4(const float* const* comps, size_t n, float* out, float* stage)
{
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t full = n - n % lanes;
    for (size_t i = 0; i < full; i += lanes) {
        Store4(d, hn::Load(d, comps[0] + i), hn::Load(d, comps[1] + i), hn::Load(d, comps[2] + i),
               hn::Load(d, comps[3] + i), out + 4 * i);
    }
    if (full == n)
        return;
    // The last partial vector is interleaved into stage, and only the n - full real pixels are
    // copied out. Nothing is written past the row's end.
    Store4(d, hn::Load(d, comps[0] + full), hn::Load(d, comps[1] + full), hn::Load(d, comps[2] + full),
           hn::Load(d, comps[3] + full), stage);
    std::memcpy(out + 4 * full, stage, (n - full) * 4 * sizeof(float));
}

// Same as Interleave4 for two planes, as a warp kernel's (x, y) output.
void Interleave2(const float* const* comps, size_t n, float* out, float* stage)
{
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t full = n - n % lanes;
    for (size_t i = 0; i < full; i += lanes)
        hn::StoreInterleaved2(hn::Load(d, comps[0] + i), hn::Load(d, comps[1] + i), d, out + 2 * i);
    if (full == n)
        return;
    hn::StoreInterleaved2(hn::Load(d, comps[0] + full), hn::Load(d, comps[1] + full), d, stage);
    std::memcpy(out + 2 * full, stage, (n - full) * 2 * sizeof(float));
}

// Fills the whole kChunk buffer, not just the current chunk. A value filled once is valid for
// every chunk and its padding.
void FillBuffer(float* dst, float value)
{
    const D d;
    const V v = hn::Set(d, value);
    for (size_t i = 0; i < kChunk; i += hn::Lanes(d))
        hn::Store(v, d, dst + i);
}

// The index packs sampler * 10 + field. Fields 0 to 3 are the extent (x, y, width, height) and 4
// to 9 the transform {a, b, c, d, tx, ty}. Example: 26 is sampler 2, transform c.
float SamplerInfo(const CIKernelRow& row, uint32_t index)
{
    const CISamplerSource* source = row.samplers[index / 10];
    const uint32_t field = index % 10;
    return field < 4 ? source->extent()[field] : source->transform()[field - 4];
}

// Runs in list order: each instruction reads registers written earlier in the same list or by
// earlier lists.
void RunScalarCode(const std::vector<CIKernelInstr>& code, const CIKernelRow& row, float* regs)
{
    for (const CIKernelInstr& in : code) {
        switch (in.op) {
        case Op::Uniform: regs[in.dst[0]] = row.uniforms[in.index]; break;
        case Op::SamplerInfo: regs[in.dst[0]] = SamplerInfo(row, in.index); break;
        case Op::DestY: regs[in.dst[0]] = float(row.y) + 0.5f; break;
        case Op::Sample: {
            float out[4];
            const float x = regs[in.src[0]], y = regs[in.src[1]];
            // The sampler takes arrays, so a single point is passed as arrays of length one. The
            // four results go to four registers.
            row.samplers[in.index]->sample(&x, &y, 1, &out[0], &out[1], &out[2], &out[3]);
            for (int k = 0; k < 4; ++k)
                regs[in.dst[k]] = out[k];
            break;
        }
        default:
            // The default case runs through EvaluateImpl, so a scalar result equals what the pixel
            // loop would compute for that lane.
            regs[in.dst[0]] = EvaluateImpl(in.op, regs[in.src[0]], regs[in.src[1]], regs[in.src[2]]);
            break;
        }
    }
}

bool Valid(const CIKernelCode& code, const CIKernelRow& row)
{
    // Keeps x + count plus one chunk of padding within int64, since DestX is given row.x + start
    // over padded lengths. Count is capped at 2^40.
    if (row.count > (size_t(1) << 40) || row.x > std::numeric_limits<int64_t>::max() - int64_t(row.count) - int64_t(kChunk))
        return false; // columns past the end of the coordinates
    // Spans shorter than the code's uniform, sample or sampler counts would be read out of range
    // by index.
    if (row.uniforms.size() < code.uniformFloats || row.samples.size() < code.sampleCount
        || row.samplers.size() < code.samplerCount)
        return false;
    // A null entry for a sample or sampler the code reads makes the row invalid.
    for (size_t i = 0; i < code.sampleCount; ++i) {
        if (!row.samples[i])
            return false;
    }
    for (size_t i = 0; i < code.samplerCount; ++i) {
        if (!row.samplers[i])
            return false;
    }
    return true;
}

void RunPixels(const CIKernelCode& code, const CIKernelRow& row, const float* regs, CIKernelScratch::Storage& s)
{
    const D d;
    const size_t lanes = hn::Lanes(d);
    // 4 for colour and general kernels. Any other width is written as (x, y) pairs by Interleave2.
    const size_t outWidth = code.outputs.size();
    const float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    // n is set per chunk below, before any instruction runs.
    Context c{s.buffers.get(), regs, 0};
    for (size_t k = 0; k < outWidth; ++k) {
        const CIKernelCode::Output& o = code.outputs[k];
        if (o.scalar) { // a value of the whole row: its own buffer, filled once
            // A scalar output uses one of the last outWidth buffers. Example: bufferCount 20,
            // outWidth 4 uses buffers 16 to 19. It is filled before the chunk loop and reused by
            // every chunk, so pixel code must not write those buffers.
            float* buffer = c.buffer(code.bufferCount - uint32_t(outWidth) + uint32_t(k));
            FillBuffer(buffer, regs[o.index]);
            outs[k] = buffer;
        } else {
            outs[k] = c.buffer(o.index);
        }
    }

    // stageX serves as tail scratch for Deinterleave and Interleave, and with stageY holds
    // broadcast sample coordinates. Each use finishes before the next begins.
    float* stageX = c.buffer(CIKernelCode::kStageX);
    float* stageY = c.buffer(CIKernelCode::kStageY);
    const PixelTable& table = Table();
    for (size_t start = 0; start < row.count; start += kChunk) {
        // The last chunk is shorter: with kChunk 256 and count 600, chunks of 256, 256 and 88.
        const size_t n = std::min(kChunk, row.count - start);
        // Padded to whole vectors. Example: n = 13 with 8 lanes gives c.n = 16.
        c.n = (n + lanes - 1) / lanes * lanes;
        for (const CIKernelInstr& in : code.pixelCode) {
            switch (in.op) {
            case Op::DestX:
                DestX(c.buffer(in.dst[0]), row.x + int64_t(start), c.n);
                break;
            case Op::SampleLoad:
                // Only the n real pixels are read from the input. Padding lanes are zero.
                Deinterleave(row.samples[in.index] + 4 * start, n, c.buffer(in.dst[0]), c.buffer(in.dst[1]),
                             c.buffer(in.dst[2]), c.buffer(in.dst[3]), stageX);
                break;
            case Op::Sample: {
                const float* xs = c.buffer(in.src[0]);
                const float* ys = c.buffer(in.src[1]);
                // Bits 0 and 1 of scalarOperands mark a coordinate held in a register. It is
                // broadcast into a stage buffer, because the sampler takes arrays.
                if (in.scalarOperands & 1) {
                    FillBuffer(stageX, regs[in.src[0]]);
                    xs = stageX;
                }
                if (in.scalarOperands & 2) {
                    FillBuffer(stageY, regs[in.src[1]]);
                    ys = stageY;
                }
                // The sampler is asked for n points, not the padded c.n.
                row.samplers[in.index]->sample(xs, ys, n, c.buffer(in.dst[0]), c.buffer(in.dst[1]),
                                               c.buffer(in.dst[2]), c.buffer(in.dst[3]));
                break;
            }
            case Op::Pair:
                // The modulo and the & 7 keep both indices inside the table whatever the
                // instruction holds.
                table.pair[in.index % kCIKernelPairCodes][in.scalarOperands & 7](in, c);
                break;
            default:
                table.fn[size_t(in.op)][in.scalarOperands & 7](in, c);
                break;
            }
        }
        // Only n pixels of this chunk reach the output. Padding lanes are dropped.
        if (outWidth == 4)
            Interleave4(outs, n, row.output + 4 * start, stageX);
        else
            Interleave2(outs, n, row.output + 2 * start, stageX);
    }
}

// Follows the first variant at each level down to a leaf. In the loop of RunRowImpl, a non-leaf
// level's outputs are the masks that choose a variant, so the pixel output width is read from a
// leaf.
const CIKernelCode& Leaf(const CIKernelCode& code)
{
    const CIKernelCode* c = &code;
    while (!c->variants.empty())
        c = &c->variants.front();
    return *c;
}

void RunRowImpl(const CIKernelCode& code, const CIKernelRow& row, CIKernelScratch::Storage& s)
{
    if (!row.output || row.count == 0)
        return;
    // Taken from a leaf and used for the zero fills below.
    const size_t outWidth = Leaf(code).outputs.size();
    if (!Valid(code, row)) {
        // With an invalid row, count * outWidth zeros are written, and nothing else runs.
        std::fill_n(row.output, row.count * outWidth, 0.0f); // a row with wrong inputs: transparent
        return;
    }

    // Values known once per set of uniforms are kept from row to row while the inputs they come
    // from stay the same (compared bit for bit).
    s.keyScratch.assign(row.uniforms.begin(), row.uniforms.begin() + ptrdiff_t(code.uniformFloats));
    for (uint32_t sampler : code.infoSamplers) {
        auto e = row.samplers[sampler]->extent();
        auto t = row.samplers[sampler]->transform();
        s.keyScratch.insert(s.keyScratch.end(), e.begin(), e.end());
        s.keyScratch.insert(s.keyScratch.end(), t.begin(), t.end());
    }
    // Requires the same program as well, since one scratch may run different programs. memcmp
    // compares bits, so -0 and +0 count as different inputs.
    const bool same = s.programId == code.id && s.key.size() == s.keyScratch.size()
        && std::memcmp(s.key.data(), s.keyScratch.data(), s.key.size() * sizeof(float)) == 0;
    if (!same) {
        s.key.swap(s.keyScratch);
        s.programId = code.id;
        // Registers only grow. ready is cleared so every slot's uniform code reruns lazily for the
        // new key.
        s.registers.resize(std::max<size_t>(s.registers.size(), code.slotCount));
        s.ready.assign(code.slotCount, 0);
    }

    // Down the tree of specialised copies: each level's masks choose the next.
    const CIKernelCode* run = &code;
    for (;;) {
        // Each node of the variant tree has its own register slot, so values computed for one
        // specialised copy stay apart from another's.
        std::vector<float>& regs = s.registers[run->slot];
        if (!s.ready[run->slot]) {
            // Constants fill the first registers, then the uniform code runs once per key for this
            // slot.
            regs.assign(run->registerCount, 0.0f);
            std::copy(run->constants.begin(), run->constants.end(), regs.begin());
            RunScalarCode(run->uniformCode, row, regs.data());
            s.ready[run->slot] = 1;
        }
        // Row code runs on every row, since it may depend on destCoord().y.
        RunScalarCode(run->rowCode, row, regs.data());
        if (run->variants.empty())
            break;
        size_t index = 0;
        for (size_t i = 0; i < run->outputs.size(); ++i) {
            // Any nonzero bit pattern counts as true, including -0.0. Example: masks true, false,
            // true give index 0b101 = 5, so there must be 2^outputs variants.
            if (std::bit_cast<uint32_t>(regs[run->outputs[i].index]) != 0)
                index |= size_t(1) << i;
        }
        run = &run->variants[index];
    }
    // If the buffers cannot be reserved, the row is written transparent rather than run.
    if (!s.reserveBuffers(run->bufferCount)) {
        std::fill_n(row.output, row.count * outWidth, 0.0f);
        return;
    }
    // Runs the leaf's pixel code with the registers of the leaf's own slot.
    RunPixels(*run, row, s.registers[run->slot].data(), s);
}

} // namespace HWY_NAMESPACE
} // namespace cikernel_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace cikernel_simd {
// Builds, once, a table of each target's copy of the function for the dispatch below.
HWY_EXPORT(EvaluateImpl);
HWY_EXPORT(RunRowImpl);
} // namespace cikernel_simd

float CIKernelEvaluate(CIKernelOp op, float a, float b, float c)
{
    // Calls the copy for the best instruction set the processor supports, chosen at run time.
    return HWY_DYNAMIC_DISPATCH(cikernel_simd::EvaluateImpl)(op, a, b, c);
}

void CIKernelRunRow(const CIKernelCode& code, const CIKernelRow& row, CIKernelScratch::Storage& storage)
{
    HWY_DYNAMIC_DISPATCH(cikernel_simd::RunRowImpl)(code, row, storage);
}
#endif
