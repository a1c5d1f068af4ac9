/*
 * Checks CMTime arithmetic: building times from seconds at a preferred timescale, and the
 * non-numeric values (invalid, infinite, indefinite) with how they convert to seconds. It also
 * covers exact comparison across timescales, with a fixed order for the special times, and a
 * CMTimeRange built from two times.
 */
#include "avfoundation/CMTimeRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CMTime, FromSecondsRoundsToTheTimescale)
{
    struct Case {
        double seconds;
        CMTimeScale timescale;
        CMTimeValue value;
        CMTimeScale expectedScale;
        bool rounded;
    };
    // 75.4321 s at 1000 gives 75432.1 units, rounded to 75432 and flagged, while 60 and -1.25 land
    // exactly. 1e16 s at 1000 would need 1e19 units, above INT64_MAX (about 9.22e18), so the scale
    // drops to 500 for 5e18 units.
    const Case cases[] = {
        {75.4321, 1000, 75432, 1000, true},
        {60.0, 1000, 60000, 1000, false},
        {-1.25, 4, -5, 4, false},
        // Too large for the preferred timescale: halved until it fits.
        {1e16, 1000, 5000000000000000000, 500, false},
    };
    for (const Case& c : cases) {
        CMTime t = CMTimeMakeWithSeconds(c.seconds, c.timescale);
        EXPECT_TRUE(CMTIME_IS_NUMERIC(t)) << c.seconds;
        EXPECT_EQ(t.value, c.value) << c.seconds;
        EXPECT_EQ(t.timescale, c.expectedScale) << c.seconds;
        // Only an inexact conversion sets the rounded flag.
        EXPECT_EQ((t.flags & kCMTimeFlags_HasBeenRounded) != 0, c.rounded) << c.seconds;
    }
}

TEST(CMTime, NonNumericTimes)
{
    // A NaN, a zero timescale and a negative timescale each give an invalid time.
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMakeWithSeconds(std::nan(""), 1000)));
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMakeWithSeconds(1.0, 0)));
    EXPECT_FALSE(CMTIME_IS_VALID(CMTimeMake(1, -5)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMakeWithSeconds(INFINITY, 1000)));
    // -1e300 s cannot fit at any timescale, so it becomes negative infinity rather than an invalid
    // time.
    EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-1e300, 1000)));

    // Invalid and indefinite times both read as NaN seconds, while positive infinity reads as
    // infinity.
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(75432, 1000)), 75.432);
}

TEST(CMTime, CompareIsExactAcrossTimescalesAndOrdersTheSpecialTimes)
{
    EXPECT_EQ(CMTimeCompare(CMTimeMake(1, 3), CMTimeMake(2, 6)), 0);
    // 1/3 against 333333333/999999999 + 1 unit: no floating point could tell these apart reliably.
    EXPECT_EQ(CMTimeCompare(CMTimeMake(1, 3), CMTimeMake(333333334, 1000000000)), -1);
    // Two values next to INT64_MAX at the same scale must compare without overflow.
    EXPECT_EQ(CMTimeCompare(CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX - 1, 1)), 1);

    // The list runs from least to greatest: invalid first, indefinite last, and the two infinities
    // around the finite times. The nested loop checks all 49 pairs, each time against itself
    // included.
    const CMTime ordered[] = {kCMTimeInvalid, kCMTimeNegativeInfinity, CMTimeMake(-1, 1), kCMTimeZero, CMTimeMake(5, 2),
                              kCMTimePositiveInfinity, kCMTimeIndefinite};
    for (size_t i = 0; i < std::size(ordered); ++i)
        for (size_t j = 0; j < std::size(ordered); ++j)
            EXPECT_EQ(CMTimeCompare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0)) << i << " " << j;
}

TEST(CMTimeRange, FromTimeToTime)
{
    // 60 s and 75.4321 s at 1000 become 60000 and 75432 units, so the duration is 15432.
    CMTimeRange r = CMTimeRangeFromTimeToTime(CMTimeMakeWithSeconds(60, 1000), CMTimeMakeWithSeconds(75.4321, 1000));
    EXPECT_EQ(r.start.value, 60000);
    EXPECT_EQ(r.duration.value, 15432);
    EXPECT_EQ(r.duration.timescale, 1000);
    EXPECT_EQ(CMTimeRangeGetEnd(r).value, 75432);
    EXPECT_TRUE(CMTIMERANGE_IS_VALID(r));

    // Different timescales meet exactly at a common one.
    CMTimeRange mixed = CMTimeRangeFromTimeToTime(CMTimeMake(1, 3), CMTimeMake(1, 2));
    // 1/2 minus 1/3 is exactly 1/6.
    EXPECT_EQ(CMTimeCompare(mixed.duration, CMTimeMake(1, 6)), 0);

    // An end before the start, or an invalid start, gives an invalid range.
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeFromTimeToTime(CMTimeMake(5, 1), CMTimeMake(4, 1))));
    EXPECT_FALSE(CMTIMERANGE_IS_VALID(CMTimeRangeFromTimeToTime(kCMTimeInvalid, CMTimeMake(4, 1))));
    // kCMTimeRangeAll has no end: its end is positive infinity.
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeRangeGetEnd(kCMTimeRangeAll)));
}
