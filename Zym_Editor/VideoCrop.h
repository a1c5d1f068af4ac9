#pragma once
// Cuts one time range out of a video into Documents/output/<source file name>.mp4, in the
// background. Progress and failures are printed to the console; the only result is the
// completion, called with the file's URL on the export's queue, and only on success.

#include "foundation/NSURL.h"

#include <functional>

class VideoCrop {
public:
    VideoCrop() = delete;

    // Returns once the export has started. `start` and `end` are seconds, handed to the export
    // in whole milliseconds; the range is not checked here (the export fails a range outside the
    // video). A second cut of the same source replaces the first file.
    static void cropVideo(const NSURLPtr& source, double start, double end, std::function<void(const NSURLPtr&)> completion);
};
