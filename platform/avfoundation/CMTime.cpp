/*
 * Implements the CMTime constants, construction from counts and seconds, conversion to seconds,
 * ordering, addition and subtraction. Add and Subtract settle the invalid, indefinite and infinite
 * cases first and pass two numeric times to combine. combine tries an exact common timescale and
 * falls back to rounding. CMTimeCompare orders the kinds through rank and compares numeric times
 * by exact 128-bit cross products.
 */
#include "avfoundation/CMTime.h"

#include <cmath>
#include <limits>
#include <numeric>

// It has no flags at all, so every CMTIME_IS_* predicate, numeric included, is false for it.
const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
const CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};
const CMTime kCMTimeIndefinite = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return {value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    // 2^63 is exactly representable; anything at or beyond it does not fit a value.
    constexpr double limit = 9223372036854775808.0;
    // Halves the timescale by integer division until the rounded count fits 64 bits. For example,
    // 1e12 seconds at 1000000000 halves seven times to 7812500, giving a count of 7.8125e18. When
    // even timescale 1 overflows, the loop ends and the sign picks an infinity.
    for (CMTimeScale scale = preferredTimescale; scale >= 1; scale /= 2) {
        double scaled = std::nearbyint(seconds * scale);
        if (scaled < limit && scaled >= -limit) {
            CMTime t = CMTimeMake(static_cast<CMTimeValue>(scaled), scale);
            // Marked rounded whenever nearbyint moved the product; for example, 0.5 seconds at
            // timescale 3 becomes a count of 2 over 3.
            if (scaled != seconds * scale)
                t.flags |= kCMTimeFlags_HasBeenRounded;
            return t;
        }
    }
    return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
}

double CMTimeGetSeconds(CMTime time)
{
    if (!CMTIME_IS_VALID(time) || CMTIME_IS_INDEFINITE(time))
        return std::numeric_limits<double>::quiet_NaN();
    if (CMTIME_IS_POSITIVE_INFINITY(time))
        return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time))
        return -std::numeric_limits<double>::infinity();
    return static_cast<double>(time.value) / time.timescale;
}

namespace {

// Position in the total order of CMTimeCompare for the non-numeric kinds.
int rank(CMTime t)
{
    // Invalid ranks lowest whatever other flag bits it carries, because every predicate below
    // requires the valid bit.
    if (!CMTIME_IS_VALID(t))
        return 0;
    if (CMTIME_IS_NEGATIVE_INFINITY(t))
        return 1;
    if (CMTIME_IS_POSITIVE_INFINITY(t))
        return 3;
    if (CMTIME_IS_INDEFINITE(t))
        return 4;
    return 2;
}

bool fitsValue(__int128 v)
{
    return v >= std::numeric_limits<CMTimeValue>::min() && v <= std::numeric_limits<CMTimeValue>::max();
}

// a + sign * b for numeric times.
CMTime combine(CMTime a, CMTime b, int sign)
{
    // Exact path: 1/600 plus 1/44100 uses the lcm 88200 and gives (147 + 2)/88200 = 149/88200.
    // This works only while the lcm fits a CMTimeScale.
    int64_t lcm = std::lcm(static_cast<int64_t>(a.timescale), static_cast<int64_t>(b.timescale));
    if (lcm <= std::numeric_limits<CMTimeScale>::max()) {
        // 128-bit products keep the scaled counts from overflowing before fitsValue decides
        // whether they fit.
        __int128 v = static_cast<__int128>(a.value) * (lcm / a.timescale) + sign * static_cast<__int128>(b.value) * (lcm / b.timescale);
        if (fitsValue(v)) {
            CMTime t = CMTimeMake(static_cast<CMTimeValue>(v), static_cast<CMTimeScale>(lcm));
            t.flags |= (a.flags | b.flags) & kCMTimeFlags_HasBeenRounded;
            return t;
        }
    }
    // No exact common timescale: work in the finer of the two and round.
    CMTimeScale scale = a.timescale > b.timescale ? a.timescale : b.timescale;
    // Adds long double seconds, then applies nearbyint at the finer timescale; a result outside 64
    // bits saturates to an infinity chosen by its sign.
    long double seconds = static_cast<long double>(a.value) / a.timescale + sign * static_cast<long double>(b.value) / b.timescale;
    long double scaled = std::nearbyint(seconds * scale);
    if (scaled >= 9223372036854775808.0L || scaled < -9223372036854775808.0L)
        return scaled > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    CMTime t = CMTimeMake(static_cast<CMTimeValue>(scaled), scale);
    // This path always marks the result rounded, even when the sum happens to land exactly.
    t.flags |= kCMTimeFlags_HasBeenRounded;
    return t;
}

} // namespace

int32_t CMTimeCompare(CMTime a, CMTime b)
{
    int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Two times of the same non-numeric kind, including two invalid ones, compare equal.
    if (ra != 2)
        return 0;
    // Cross-multiplying in 128 bits compares exactly, since a 63-bit count times a 31-bit
    // timescale cannot overflow.
    __int128 left = static_cast<__int128>(a.value) * b.timescale;
    __int128 right = static_cast<__int128>(b.value) * a.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

CMTime CMTimeAdd(CMTime a, CMTime b)
{
    if (!CMTIME_IS_VALID(a) || !CMTIME_IS_VALID(b))
        return kCMTimeInvalid;
    // Checked after validity, so invalid beats indefinite, and indefinite beats the infinities.
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b))
        return kCMTimeIndefinite;
    bool posInf = CMTIME_IS_POSITIVE_INFINITY(a) || CMTIME_IS_POSITIVE_INFINITY(b);
    bool negInf = CMTIME_IS_NEGATIVE_INFINITY(a) || CMTIME_IS_NEGATIVE_INFINITY(b);
    // Positive plus negative infinity has no defined sum, so the result is invalid.
    if (posInf && negInf)
        return kCMTimeInvalid;
    if (posInf)
        return kCMTimePositiveInfinity;
    if (negInf)
        return kCMTimeNegativeInfinity;
    return combine(a, b, 1);
}

CMTime CMTimeSubtract(CMTime a, CMTime b)
{
    if (!CMTIME_IS_VALID(a) || !CMTIME_IS_VALID(b))
        return kCMTimeInvalid;
    if (CMTIME_IS_INDEFINITE(a) || CMTIME_IS_INDEFINITE(b))
        return kCMTimeIndefinite;
    // a - b is a + (-b): the infinities of b swap sides.
    bool posInf = CMTIME_IS_POSITIVE_INFINITY(a) || CMTIME_IS_NEGATIVE_INFINITY(b);
    bool negInf = CMTIME_IS_NEGATIVE_INFINITY(a) || CMTIME_IS_POSITIVE_INFINITY(b);
    if (posInf && negInf)
        return kCMTimeInvalid;
    if (posInf)
        return kCMTimePositiveInfinity;
    if (negInf)
        return kCMTimeNegativeInfinity;
    return combine(a, b, -1);
}
