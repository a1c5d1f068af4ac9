#pragma once
// Media times: a 64-bit count over a 32-bit timescale (units per second), exact where seconds in
// floating point are not. Flags mark valid, rounded and the non-numeric times.

#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;

enum CMTimeFlags : uint32_t {
    kCMTimeFlags_Valid = 1u << 0,
    kCMTimeFlags_HasBeenRounded = 1u << 1,
    kCMTimeFlags_PositiveInfinity = 1u << 2,
    kCMTimeFlags_NegativeInfinity = 1u << 3,
    kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime {
    CMTimeValue value = 0;
    CMTimeScale timescale = 0;
    uint32_t flags = 0;
    CMTimeEpoch epoch = 0;
};

extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimeZero;
extern const CMTime kCMTimePositiveInfinity;
extern const CMTime kCMTimeNegativeInfinity;
extern const CMTime kCMTimeIndefinite;

// value / timescale seconds; invalid for a timescale that is not positive.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);
// The nearest time at `preferredTimescale` (halved until the value fits 64 bits). NaN gives an
// invalid time, infinities the infinite times, a timescale that is not positive an invalid time.
CMTime CMTimeMakeWithSeconds(double seconds, CMTimeScale preferredTimescale);
// NaN for invalid and indefinite times, +-infinity for the infinite ones.
double CMTimeGetSeconds(CMTime time);
// -1, 0 or 1, exact across timescales. Invalid times equal each other and sort before all
// others; then negative infinity, numeric times, positive infinity, indefinite.
int32_t CMTimeCompare(CMTime a, CMTime b);
// Exact when a common timescale fits, rounded to the finer of the two otherwise. Infinities
// propagate; anything with an invalid or indefinite time gives invalid / indefinite.
CMTime CMTimeAdd(CMTime a, CMTime b);
CMTime CMTimeSubtract(CMTime a, CMTime b);

inline bool CMTIME_IS_VALID(CMTime t) { return (t.flags & kCMTimeFlags_Valid) != 0; }
inline bool CMTIME_IS_INVALID(CMTime t) { return !CMTIME_IS_VALID(t); }
inline bool CMTIME_IS_POSITIVE_INFINITY(CMTime t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_PositiveInfinity); }
inline bool CMTIME_IS_NEGATIVE_INFINITY(CMTime t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_NegativeInfinity); }
inline bool CMTIME_IS_INDEFINITE(CMTime t) { return CMTIME_IS_VALID(t) && (t.flags & kCMTimeFlags_Indefinite); }
inline bool CMTIME_IS_NUMERIC(CMTime t)
{
    return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite))
        == kCMTimeFlags_Valid;
}
