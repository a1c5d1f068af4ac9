#pragma once
// A span of media time: a start and a duration.

#include "avfoundation/CMTime.h"

struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

// From zero to positive infinity: "the whole asset".
extern const CMTimeRange kCMTimeRangeAll;
extern const CMTimeRange kCMTimeRangeInvalid;

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
// duration = end - start.
CMTimeRange CMTimeRangeFromTimeToTime(CMTime start, CMTime end);
CMTime CMTimeRangeGetEnd(CMTimeRange range);

// Valid start and duration, and a duration that is not negative.
bool CMTIMERANGE_IS_VALID(CMTimeRange range);
