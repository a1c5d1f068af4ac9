#include "coregraphics/CGImageResampler.h"

#include "foundation/DispatchApply.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

CGImageDrawTally& drawTally()
{
    thread_local CGImageDrawTally tally;
    return tally;
}

// One pixel's four components, premultiplied, in one SSE register.
typedef float Pixel __attribute__((vector_size(16)));
typedef uint8_t Bytes4 __attribute__((vector_size(4)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

struct Taps {
    std::vector<size_t> first; // first source index of each destination index
    std::vector<size_t> count;
    std::vector<size_t> offset; // into weights
    std::vector<float> weights; // sum to 1 per destination index
    size_t maxCount = 1;
};

// Destination index i covers [i, i + 1) in device space, i.e. source [(i - offset) / scale, ...).
Taps makeTaps(double scale, double offset, long start, size_t length, size_t sourceLength)
{
    Taps taps;
    taps.first.resize(length);
    taps.count.resize(length);
    taps.offset.resize(length);
    const double last = static_cast<double>(sourceLength);
    for (size_t i = 0; i < length; ++i) {
        double d = static_cast<double>(start) + static_cast<double>(i);
        double s0 = (d - offset) / scale, s1 = (d + 1 - offset) / scale;
        if (s0 > s1)
            std::swap(s0, s1);
        s0 = std::clamp(s0, 0.0, last);
        s1 = std::clamp(s1, 0.0, last);
        taps.offset[i] = taps.weights.size();
        if (s1 - s0 < 1e-9) {
            // Outside the image (or a sliver of it): repeat the nearest border pixel.
            taps.first[i] = static_cast<size_t>(std::min(std::floor(s0), last - 1));
            taps.count[i] = 1;
            taps.weights.push_back(1);
            continue;
        }
        size_t u0 = static_cast<size_t>(std::floor(s0));
        size_t u1 = std::min(sourceLength, static_cast<size_t>(std::ceil(s1)));
        const double total = s1 - s0;
        taps.first[i] = u0;
        taps.count[i] = u1 - u0;
        taps.maxCount = std::max(taps.maxCount, u1 - u0);
        for (size_t u = u0; u < u1; ++u) {
            double w = std::min(double(u + 1), s1) - std::max(double(u), s0);
            taps.weights.push_back(static_cast<float>(w / total));
        }
    }
    return taps;
}

// Gives every destination index the same number of taps (zero weights fill the gaps), so the
// inner loop has a fixed length the compiler can unroll, free of mispredicted branches.
void padTaps(Taps& taps, size_t sourceLength)
{
    const size_t n = std::min(taps.maxCount, sourceLength);
    std::vector<float> weights(taps.first.size() * n, 0.0f);
    for (size_t i = 0; i < taps.first.size(); ++i) {
        const size_t first = std::min(taps.first[i], sourceLength - n);
        for (size_t k = 0; k < taps.count[i]; ++k)
            weights[i * n + (taps.first[i] - first) + k] = taps.weights[taps.offset[i] + k];
        taps.first[i] = first;
        taps.count[i] = n;
        taps.offset[i] = i * n;
    }
    taps.weights = std::move(weights);
    taps.maxCount = n;
}

inline Pixel load(const uint8_t* p)
{
#if defined(__SSE2__)
    // Compilers widen a 4-byte vector one byte at a time; two unpacks do it at once.
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return reinterpret_cast<Pixel>(_mm_cvtepi32_ps(v));
#else
    Bytes4 b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(__builtin_convertvector(b, Ints4), Pixel);
#endif
}

// Rounds to the nearest 8-bit value, clamped to 0...255.
inline void store(Pixel v, uint8_t* p)
{
#if defined(__SSE2__)
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(reinterpret_cast<__m128>(v), _mm_set1_ps(0.5f)));
    i = _mm_packus_epi16(_mm_packs_epi32(i, i), i);
    int32_t word = _mm_cvtsi128_si32(i);
    std::memcpy(p, &word, 4);
#else
    Ints4 i = __builtin_convertvector(v + 0.5f, Ints4);
    i = i > 255 ? 255 : i;
    i = i < 0 ? 0 : i;
    Bytes4 b = __builtin_convertvector(i, Bytes4);
    std::memcpy(p, &b, 4);
#endif
}

// Premultiplied in, premultiplied out: averaging never lifts a colour above its alpha.
class Band {
public:
    Band(const CGImage& image, const Taps& xs, const Taps& ys)
        : m_image(image), m_xs(xs), m_ys(ys), m_width(xs.first.size()), m_slots(std::min<size_t>(ys.maxCount + 1, 8))
    {
        // The thread keeps its rows from one band to the next: memory freed and asked for again
        // on every frame comes back as fresh pages to fault in.
        Scratch& scratch = threadScratch();
        scratch.tags.assign(m_slots, -1);
        if (scratch.rows.size() < m_slots * m_width)
            scratch.rows.resize(m_slots * m_width);
        if (scratch.sum.size() < m_width)
            scratch.sum.resize(m_width);
        m_tags = scratch.tags.data();
        m_rows = scratch.rows.data();
        m_sum = scratch.sum.data();
    }

    void run(uint8_t* out, size_t stride, size_t rowBegin, size_t rowEnd)
    {
        for (size_t oy = rowBegin; oy < rowEnd; ++oy) {
            const float* wy = &m_ys.weights[m_ys.offset[oy]];
            const Pixel* first = filtered(m_ys.first[oy]);
            for (size_t ox = 0; ox < m_width; ++ox)
                m_sum[ox] = first[ox] * wy[0];
            for (size_t t = 1; t < m_ys.count[oy]; ++t) {
                const Pixel* row = filtered(m_ys.first[oy] + t);
                const float w = wy[t];
                for (size_t ox = 0; ox < m_width; ++ox)
                    m_sum[ox] += row[ox] * w;
            }
            uint8_t* dst = out + oy * stride;
            for (size_t ox = 0; ox < m_width; ++ox)
                store(m_sum[ox], dst + ox * 4);
        }
    }

private:
    // Source row v filtered horizontally. A few rows are kept (a bounded number, whatever the
    // scale), so neighbouring output rows filter their shared border row once. The pointer is good
    // until the next call.
    const Pixel* filtered(size_t v)
    {
        size_t slot = v % m_slots;
        Pixel* row = &m_rows[slot * m_width];
        if (m_tags[slot] == static_cast<long>(v))
            return row;
        m_tags[slot] = static_cast<long>(v);
        const uint8_t* src = m_image.row(v);
        switch (m_xs.maxCount) {
        case 1: filterRow<1>(src, row); break;
        case 2: filterRow<2>(src, row); break;
        case 3: filterRow<3>(src, row); break;
        case 4: filterRow<4>(src, row); break;
        case 5: filterRow<5>(src, row); break;
        case 6: filterRow<6>(src, row); break;
        case 7: filterRow<7>(src, row); break;
        case 8: filterRow<8>(src, row); break;
        default: filterRow<0>(src, row); break;
        }
        return row;
    }

    // Taps > 0: that many per destination pixel, known at compile time; 0: as many as the taps say.
    template<size_t Taps>
    void filterRow(const uint8_t* src, Pixel* row) const
    {
        const size_t n = Taps ? Taps : m_xs.maxCount;
        const float* w = m_xs.weights.data();
        for (size_t ox = 0; ox < m_width; ++ox, w += n) {
            const uint8_t* p = src + m_xs.first[ox] * 4;
            Pixel acc = load(p) * w[0];
            for (size_t k = 1; k < n; ++k)
                acc += load(p + 4 * k) * w[k];
            row[ox] = acc;
        }
    }

    struct Scratch {
        std::vector<long> tags;
        std::vector<Pixel> rows;
        std::vector<Pixel> sum;
    };
    static Scratch& threadScratch()
    {
        thread_local Scratch scratch;
        return scratch;
    }

    const CGImage& m_image;
    const Taps& m_xs;
    const Taps& m_ys;
    size_t m_width;
    size_t m_slots;
    long* m_tags = nullptr;
    Pixel* m_rows = nullptr;
    Pixel* m_sum = nullptr;
};

// Runs job(begin, end) over [0, rows) in bands on the platform's parallel loop, when the job is
// big enough to be worth it.
template<class Job>
void inBands(size_t rows, double work, const Job& job)
{
    size_t bands = std::min(dispatch_apply_width(8), rows);
    if (work < (1 << 20) || bands <= 1) {
        job(0, rows);
        return;
    }
    // A few bands a core, so that a core slowed by other work holds up less of the whole.
    bands = std::min(rows, bands * 4);
    dispatch_apply_slots(bands, 8, [&](size_t band, size_t) { job(rows * band / bands, rows * (band + 1) / bands); });
}

void resampleRows(const CGImage& image, const Taps& xs, const Taps& ys, uint8_t* out, size_t stride, size_t begin,
                  size_t end)
{
    Band(image, xs, ys).run(out, stride, begin, end);
}

} // namespace

void CGImageResampleArea(const CGImage& image, double scaleX, double offsetX, double scaleY, double offsetY, long x0,
                         long y0, size_t width, size_t height, uint8_t* out, size_t stride)
{
    if (width == 0 || height == 0)
        return;
    ++drawTally().averaged;
    Taps xs = makeTaps(scaleX, offsetX, x0, width, image.width());
    padTaps(xs, image.width());
    const Taps ys = makeTaps(scaleY, offsetY, y0, height, image.height());

    // Output rows are independent.
    const double work = double(image.width()) * double(image.height()) * std::min(1.0, std::fabs(scaleY))
        + double(width) * double(height);
    inBands(height, work, [&](size_t begin, size_t end) { resampleRows(image, xs, ys, out, stride, begin, end); });
}

namespace {

// Copies `count` pixels from `src` to `dst`, walking the source backwards.
void copyReversed(const uint8_t* src, uint8_t* dst, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src - 4 * (i + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
#endif
    for (; i < count; ++i)
        std::memcpy(dst + 4 * i, src - 4 * i, 4);
}

// Output rows [y0, y1) x columns [x0, x1) of a quarter turn or transpose: output pixel (x, y) is
// the source pixel at origin + y * rowStep + x * step, where rowStep is +-4 (along a source row)
// and step is +-(source stride) (down or up a source column).
void moveTransposed(const uint8_t* origin, long step, long rowStep, uint8_t* out, size_t stride, size_t x0, size_t x1,
                    size_t y0, size_t y1)
{
    size_t y = y0;
#if defined(__SSE2__)
    // 4 x 4 blocks: four source rows of four pixels, transposed in registers.
    const bool backwards = rowStep < 0;
    for (; y + 4 <= y1; y += 4) {
        size_t x = x0;
        for (; x + 4 <= x1; x += 4) {
            const uint8_t* s = origin + long(y) * rowStep + long(x) * step - (backwards ? 12 : 0);
            __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + step));
            __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * step));
            __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * step));
            if (backwards) {
                v0 = _mm_shuffle_epi32(v0, _MM_SHUFFLE(0, 1, 2, 3));
                v1 = _mm_shuffle_epi32(v1, _MM_SHUFFLE(0, 1, 2, 3));
                v2 = _mm_shuffle_epi32(v2, _MM_SHUFFLE(0, 1, 2, 3));
                v3 = _mm_shuffle_epi32(v3, _MM_SHUFFLE(0, 1, 2, 3));
            }
            const __m128i t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpacklo_epi32(v2, v3);
            const __m128i t2 = _mm_unpackhi_epi32(v0, v1), t3 = _mm_unpackhi_epi32(v2, v3);
            uint8_t* d = out + y * stride + x * 4;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + stride), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * stride), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * stride), _mm_unpackhi_epi64(t2, t3));
        }
        // The columns left over at the right.
        for (size_t r = y; r < y + 4; ++r) {
            const uint8_t* s = origin + long(r) * rowStep + long(x) * step;
            for (size_t c = x; c < x1; ++c, s += step)
                std::memcpy(out + r * stride + c * 4, s, 4);
        }
    }
#endif
    for (; y < y1; ++y) {
        const uint8_t* s = origin + long(y) * rowStep + long(x0) * step;
        uint8_t* d = out + y * stride + x0 * 4;
        for (size_t x = x0; x < x1; ++x, s += step, d += 4)
            std::memcpy(d, s, 4);
    }
}

} // namespace

void CGImageMovePixels(const CGImage& image, double a, double b, double c, double d, double tx, double ty, long x0,
                       long y0, size_t width, size_t height, uint8_t* out, size_t stride)
{
    if (width == 0 || height == 0)
        return;
    ++drawTally().moved;
    // The inverse of a signed permutation is its transpose; pixel centres map onto pixel centres.
    const long ia = long(a), ib = long(b), ic = long(c), id = long(d); // u = ia*x + ib*y + ..., v = ic*x + id*y + ...
    const double cx = double(x0) + 0.5 - tx, cy = double(y0) + 0.5 - ty;
    const long u0 = long(std::floor(ia * cx + ib * cy)), v0 = long(std::floor(ic * cx + id * cy));
    const size_t srcStride = image.bytesPerRow();
    const long step = ia * 4 + ic * long(srcStride); // source bytes per device pixel along a row
    const long rowStep = ib * 4 + id * long(srcStride);
    const uint8_t* origin = image.data() + v0 * long(srcStride) + u0 * 4;

    if (step == 4 || step == -4) {
        // Rows stay rows: straight or mirrored row copies.
        inBands(height, double(width) * double(height), [&](size_t begin, size_t end) {
            for (size_t y = begin; y < end; ++y) {
                const uint8_t* s = origin + long(y) * rowStep;
                if (step == 4)
                    std::memcpy(out + y * stride, s, width * 4);
                else
                    copyReversed(s, out + y * stride, width);
            }
        });
        return;
    }
    // Rows become columns. Tiles keep the column walk within the cache: a 64 x 64 tile reads 64
    // source rows of 256 bytes.
    constexpr size_t kTile = 64;
    const size_t tileRows = (height + kTile - 1) / kTile;
    inBands(tileRows, double(width) * double(height), [&](size_t begin, size_t end) {
        for (size_t ty0 = begin * kTile; ty0 < std::min(height, end * kTile); ty0 += kTile) {
            const size_t ty1 = std::min(height, ty0 + kTile);
            for (size_t tx0 = 0; tx0 < width; tx0 += kTile)
                moveTransposed(origin, step, rowStep, out, stride, tx0, std::min(width, tx0 + kTile), ty0, ty1);
        }
    });
}

CGImageDrawTally CGImageDrawTallyOfThisThread() { return drawTally(); }
