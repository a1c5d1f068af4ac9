/*
 * Builds ranges and their ends through CMTimeAdd and CMTimeSubtract, so invalid and infinite times
 * follow those rules.
 */
#include "avfoundation/CMTimeRange.h"

// Spelled out so that both are constant-initialised, safe to read from other static initialisers.
const CMTimeRange kCMTimeRangeAll = {{0, 1, kCMTimeFlags_Valid, 0}, {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0}};
const CMTimeRange kCMTimeRangeInvalid = {{0, 0, 0, 0}, {0, 0, 0, 0}};

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return {start, duration};
}

CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end)
{
    // An infinite end gives an infinite duration.
    return {start, CMTimeSubtract(end, start)};
}

CMTime CMTimeRangeGetEnd(CMTimeRange range)
{
    return CMTimeAdd(range.start, range.duration);
}

bool CMTIMERANGE_IS_VALID(CMTimeRange range)
{
    // An infinite duration passes, which keeps kCMTimeRangeAll valid; negative infinity fails
    // because it ranks below zero.
    return CMTIME_IS_VALID(range.start) && CMTIME_IS_VALID(range.duration) && !CMTIME_IS_INDEFINITE(range.duration)
        && CMTimeCompare(range.duration, kCMTimeZero) >= 0;
}
