// Compiled once per instruction set by Highway (foreach_target re-includes this file); the best
// one for the processor is chosen at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "coreimage/CIKernelSimd.cpp"
#include <hwy/foreach_target.h> // must come before highway.h

#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

#include "coreimage/CIKernelSimd.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace cikernel_simd {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<float>;
using V = hn::Vec<D>;
using Op = CIKernelOp;
constexpr size_t kChunk = CIKernelCode::kChunk;

HWY_INLINE V AllOnes(D d)
{
    const hn::RebindToSigned<D> di;
    return hn::BitCast(d, hn::Set(di, -1));
}

// sin on [-pi, pi], fast: fold into [-pi/2, pi/2] by symmetry, then the Taylor polynomial of
// degree 11 (error below 6e-8 there). Outside [-pi, pi] it does not reduce the argument.
HWY_INLINE V SinFast(D d, V x)
{
    const V pi = hn::Set(d, 3.14159265358979f);
    const V halfPi = hn::Set(d, 1.57079632679490f);
    V t = hn::IfThenElse(hn::Gt(x, halfPi), hn::Sub(pi, x), x);
    t = hn::IfThenElse(hn::Lt(t, hn::Neg(halfPi)), hn::Sub(hn::Neg(pi), t), t);
    const V t2 = hn::Mul(t, t);
    V p = hn::MulAdd(t2, hn::Set(d, -2.50521083854e-8f), hn::Set(d, 2.75573192240e-6f));
    p = hn::MulAdd(p, t2, hn::Set(d, -1.98412698413e-4f));
    p = hn::MulAdd(p, t2, hn::Set(d, 8.33333333333e-3f));
    p = hn::MulAdd(p, t2, hn::Set(d, -1.66666666667e-1f));
    return hn::MulAdd(hn::Mul(p, t2), t, t);
}

// x^y as exp(y log x); 1 for y = 0, 0 or infinity for x = 0, not a number for x < 0.
HWY_INLINE V Pow(D d, V x, V y)
{
    const V zero = hn::Zero(d);
    V r = hn::Exp(d, hn::Mul(y, hn::Log(d, x)));
    r = hn::IfThenElse(hn::Lt(x, zero), hn::Set(d, std::numeric_limits<float>::quiet_NaN()), r);
    r = hn::IfThenElse(hn::Eq(x, zero),
                       hn::IfThenElse(hn::Lt(zero, y), zero, hn::Set(d, std::numeric_limits<float>::infinity())), r);
    return hn::IfThenElse(hn::Eq(y, zero), hn::Set(d, 1.0f), r);
}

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

CIK_UNARY(FNeg, hn::Neg(a))
CIK_UNARY(FAbs, hn::Abs(a))
CIK_UNARY(FFloor, hn::Floor(a))
CIK_UNARY(FCeil, hn::Ceil(a))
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
    const float* p;
    HWY_INLINE V get(D d, size_t i) const { return hn::Load(d, p + i); }
};
struct Reg {
    V v;
    HWY_INLINE V get(D, size_t) const { return v; }
};

// `n` is a whole number of vectors. The destination may be one of the operands: each vector is
// loaded before it is stored.
template <class F, class A>
HWY_NOINLINE void Loop(float* dst, A a, size_t n)
{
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
    float* buffers;
    const float* registers;
    size_t n; // padded pixels in the chunk

    float* buffer(uint32_t index) const { return buffers + size_t(index) * kChunk; }
    Buf buf(uint32_t index) const { return Buf{buffer(index)}; }
    Reg reg(uint32_t index) const { return Reg{hn::Set(D(), registers[index])}; }
};

template <class F>
void Run1(const CIKernelInstr& in, const Context& c)
{
    Loop<F>(c.buffer(in.dst[0]), c.buf(in.src[0]), c.n);
}

template <class F>
void Run2(const CIKernelInstr& in, const Context& c)
{
    float* dst = c.buffer(in.dst[0]);
    switch (in.scalarOperands & 3) {
    case 0: Loop<F>(dst, c.buf(in.src[0]), c.buf(in.src[1]), c.n); break;
    case 1: Loop<F>(dst, c.reg(in.src[0]), c.buf(in.src[1]), c.n); break;
    case 2: Loop<F>(dst, c.buf(in.src[0]), c.reg(in.src[1]), c.n); break;
    default: Loop<F>(dst, c.reg(in.src[0]), c.reg(in.src[1]), c.n); break;
    }
}

template <class F>
void Run3(const CIKernelInstr& in, const Context& c)
{
    float* dst = c.buffer(in.dst[0]);
    const uint32_t* s = in.src;
    switch (in.scalarOperands & 7) {
    case 0: Loop<F>(dst, c.buf(s[0]), c.buf(s[1]), c.buf(s[2]), c.n); break;
    case 1: Loop<F>(dst, c.reg(s[0]), c.buf(s[1]), c.buf(s[2]), c.n); break;
    case 2: Loop<F>(dst, c.buf(s[0]), c.reg(s[1]), c.buf(s[2]), c.n); break;
    case 3: Loop<F>(dst, c.reg(s[0]), c.reg(s[1]), c.buf(s[2]), c.n); break;
    case 4: Loop<F>(dst, c.buf(s[0]), c.buf(s[1]), c.reg(s[2]), c.n); break;
    case 5: Loop<F>(dst, c.reg(s[0]), c.buf(s[1]), c.reg(s[2]), c.n); break;
    case 6: Loop<F>(dst, c.buf(s[0]), c.reg(s[1]), c.reg(s[2]), c.n); break;
    default: Loop<F>(dst, c.reg(s[0]), c.reg(s[1]), c.reg(s[2]), c.n); break;
    }
}

template <class F>
float Eval1(float a)
{
    const D d;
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
    default: return 0.0f;
    }
}

void RunPixelOp(const CIKernelInstr& in, const Context& c)
{
    switch (in.op) {
    case Op::Neg: Run1<FNeg>(in, c); break;
    case Op::Abs: Run1<FAbs>(in, c); break;
    case Op::Floor: Run1<FFloor>(in, c); break;
    case Op::Ceil: Run1<FCeil>(in, c); break;
    case Op::Sqrt: Run1<FSqrt>(in, c); break;
    case Op::Sin: Run1<FSin>(in, c); break;
    case Op::Cos: Run1<FCos>(in, c); break;
    case Op::SinFast: Run1<FSinFast>(in, c); break;
    case Op::CosFast: Run1<FCosFast>(in, c); break;
    case Op::Atan: Run1<FAtan>(in, c); break;
    case Op::Exp: Run1<FExp>(in, c); break;
    case Op::Log: Run1<FLog>(in, c); break;
    case Op::Log2: Run1<FLog2>(in, c); break;
    case Op::Not: Run1<FNot>(in, c); break;
    case Op::Add: Run2<FAdd>(in, c); break;
    case Op::Sub: Run2<FSub>(in, c); break;
    case Op::Mul: Run2<FMul>(in, c); break;
    case Op::Div: Run2<FDiv>(in, c); break;
    case Op::Min: Run2<FMin>(in, c); break;
    case Op::Max: Run2<FMax>(in, c); break;
    case Op::Pow: Run2<FPow>(in, c); break;
    case Op::Less: Run2<FLess>(in, c); break;
    case Op::LessEqual: Run2<FLessEqual>(in, c); break;
    case Op::Equal: Run2<FEqual>(in, c); break;
    case Op::NotEqual: Run2<FNotEqual>(in, c); break;
    case Op::And: Run2<FAnd>(in, c); break;
    case Op::Or: Run2<FOr>(in, c); break;
    case Op::MulAdd: Run3<FMulAdd>(in, c); break;
    case Op::Select: Run3<FSelect>(in, c); break;
    default: std::fill_n(c.buffer(in.dst[0]), c.n, 0.0f); break;
    }
}

// destCoord().x of pixels first, first + 1, ...: the column converted to float, plus one half.
void DestX(float* dst, int64_t first, size_t n)
{
    const D d;
    const hn::RebindToSigned<D> di;
    if (first >= std::numeric_limits<int32_t>::min()
        && first + int64_t(n) <= std::numeric_limits<int32_t>::max()) {
        const auto base = hn::Set(di, int32_t(first));
        const V half = hn::Set(d, 0.5f);
        for (size_t i = 0; i < n; i += hn::Lanes(d)) {
            auto column = hn::Add(hn::Iota(di, int32_t(i)), base);
            hn::Store(hn::Add(hn::ConvertTo(d, column), half), d, dst + i);
        }
        return;
    }
    for (size_t i = 0; i < n; ++i) // far out: the same rounding, one pixel at a time
        dst[i] = float(first + int64_t(i)) + 0.5f;
}

// Interleaved RGBA -> four planar buffers, for `n` pixels (padded to whole vectors with zeros).
void Deinterleave(const float* src, size_t n, float* r, float* g, float* b, float* a, float* stage)
{
    const D d;
    const size_t lanes = hn::Lanes(d);
    const size_t full = n - n % lanes;
    V vr, vg, vb, va;
    for (size_t i = 0; i < full; i += lanes) {
        hn::LoadInterleaved4(d, src + 4 * i, vr, vg, vb, va);
        hn::Store(vr, d, r + i);
        hn::Store(vg, d, g + i);
        hn::Store(vb, d, b + i);
        hn::Store(va, d, a + i);
    }
    if (full == n)
        return;
    std::fill_n(stage, 4 * lanes, 0.0f);
    std::memcpy(stage, src + 4 * full, (n - full) * 4 * sizeof(float));
    hn::LoadInterleaved4(d, stage, vr, vg, vb, va);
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
        hn::StoreInterleaved4(hn::Load(d, comps[0] + i), hn::Load(d, comps[1] + i), hn::Load(d, comps[2] + i),
                              hn::Load(d, comps[3] + i), d, out + 4 * i);
    }
    if (full == n)
        return;
    hn::StoreInterleaved4(hn::Load(d, comps[0] + full), hn::Load(d, comps[1] + full),
                          hn::Load(d, comps[2] + full), hn::Load(d, comps[3] + full), d, stage);
    std::memcpy(out + 4 * full, stage, (n - full) * 4 * sizeof(float));
}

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

void FillBuffer(float* dst, float value)
{
    const D d;
    const V v = hn::Set(d, value);
    for (size_t i = 0; i < kChunk; i += hn::Lanes(d))
        hn::Store(v, d, dst + i);
}

float SamplerInfo(const CIKernelRow& row, uint32_t index)
{
    const CISamplerSource* source = row.samplers[index / 10];
    const uint32_t field = index % 10;
    return field < 4 ? source->extent()[field] : source->transform()[field - 4];
}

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
            row.samplers[in.index]->sample(&x, &y, 1, &out[0], &out[1], &out[2], &out[3]);
            for (int k = 0; k < 4; ++k)
                regs[in.dst[k]] = out[k];
            break;
        }
        default:
            regs[in.dst[0]] = EvaluateImpl(in.op, regs[in.src[0]], regs[in.src[1]], regs[in.src[2]]);
            break;
        }
    }
}

bool Valid(const CIKernelCode& code, const CIKernelRow& row)
{
    if (row.uniforms.size() < code.uniformFloats || row.samples.size() < code.sampleCount
        || row.samplers.size() < code.samplerCount)
        return false;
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
    const size_t outWidth = code.outputs.size();
    const float* outs[4] = {nullptr, nullptr, nullptr, nullptr};
    Context c{s.buffers.get(), regs, 0};
    for (size_t k = 0; k < outWidth; ++k) {
        const CIKernelCode::Output& o = code.outputs[k];
        if (o.scalar) { // a value of the whole row: its own buffer, filled once
            float* buffer = c.buffer(code.bufferCount - uint32_t(outWidth) + uint32_t(k));
            FillBuffer(buffer, regs[o.index]);
            outs[k] = buffer;
        } else {
            outs[k] = c.buffer(o.index);
        }
    }

    float* stageX = c.buffer(CIKernelCode::kStageX);
    float* stageY = c.buffer(CIKernelCode::kStageY);
    for (size_t start = 0; start < row.count; start += kChunk) {
        const size_t n = std::min(kChunk, row.count - start);
        c.n = (n + lanes - 1) / lanes * lanes;
        for (const CIKernelInstr& in : code.pixelCode) {
            switch (in.op) {
            case Op::DestX:
                DestX(c.buffer(in.dst[0]), row.x + int64_t(start), c.n);
                break;
            case Op::SampleLoad:
                Deinterleave(row.samples[in.index] + 4 * start, n, c.buffer(in.dst[0]), c.buffer(in.dst[1]),
                             c.buffer(in.dst[2]), c.buffer(in.dst[3]), stageX);
                break;
            case Op::Sample: {
                const float* xs = c.buffer(in.src[0]);
                const float* ys = c.buffer(in.src[1]);
                if (in.scalarOperands & 1) {
                    FillBuffer(stageX, regs[in.src[0]]);
                    xs = stageX;
                }
                if (in.scalarOperands & 2) {
                    FillBuffer(stageY, regs[in.src[1]]);
                    ys = stageY;
                }
                row.samplers[in.index]->sample(xs, ys, n, c.buffer(in.dst[0]), c.buffer(in.dst[1]),
                                               c.buffer(in.dst[2]), c.buffer(in.dst[3]));
                break;
            }
            default:
                RunPixelOp(in, c);
                break;
            }
        }
        if (outWidth == 4)
            Interleave4(outs, n, row.output + 4 * start, stageX);
        else
            Interleave2(outs, n, row.output + 2 * start, stageX);
    }
}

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
    const size_t outWidth = Leaf(code).outputs.size();
    if (!Valid(code, row)) {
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
    const bool same = s.programId == code.id && s.key.size() == s.keyScratch.size()
        && std::memcmp(s.key.data(), s.keyScratch.data(), s.key.size() * sizeof(float)) == 0;
    if (!same) {
        s.key.swap(s.keyScratch);
        s.programId = code.id;
        s.registers.resize(std::max<size_t>(s.registers.size(), code.slotCount));
        s.ready.assign(code.slotCount, 0);
    }

    // Down the tree of specialised copies: each level's masks choose the next.
    const CIKernelCode* run = &code;
    for (;;) {
        std::vector<float>& regs = s.registers[run->slot];
        if (!s.ready[run->slot]) {
            regs.assign(run->registerCount, 0.0f);
            std::copy(run->constants.begin(), run->constants.end(), regs.begin());
            RunScalarCode(run->uniformCode, row, regs.data());
            s.ready[run->slot] = 1;
        }
        RunScalarCode(run->rowCode, row, regs.data());
        if (run->variants.empty())
            break;
        size_t index = 0;
        for (size_t i = 0; i < run->outputs.size(); ++i) {
            if (std::bit_cast<uint32_t>(regs[run->outputs[i].index]) != 0)
                index |= size_t(1) << i;
        }
        run = &run->variants[index];
    }
    if (!s.reserveBuffers(run->bufferCount)) {
        std::fill_n(row.output, row.count * outWidth, 0.0f);
        return;
    }
    RunPixels(*run, row, s.registers[run->slot].data(), s);
}

} // namespace HWY_NAMESPACE
} // namespace cikernel_simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace cikernel_simd {
HWY_EXPORT(EvaluateImpl);
HWY_EXPORT(RunRowImpl);
} // namespace cikernel_simd

float CIKernelEvaluate(CIKernelOp op, float a, float b, float c)
{
    return HWY_DYNAMIC_DISPATCH(cikernel_simd::EvaluateImpl)(op, a, b, c);
}

void CIKernelRunRow(const CIKernelCode& code, const CIKernelRow& row, CIKernelScratch::Storage& storage)
{
    HWY_DYNAMIC_DISPATCH(cikernel_simd::RunRowImpl)(code, row, storage);
}
#endif
