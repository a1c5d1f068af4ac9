#pragma once
// The export engine behind AVAssetExportSession: one time range of a media file written as an
// MPEG-4 file, streaming packet by packet so that memory does not grow with the file's length.
// Not a public interface.

#include "avfoundation/CMTimeRange.h"

#include <atomic>
#include <string>

class AVMediaExporter {
public:
    enum class Mode {
        // Frame-accurate: H.264 (libx264, visually lossless) and AAC, size, frame timing,
        // rotation and audio kept.
        Reencode,
        // Streams copied as they are, from the key frame at or before the start.
        Passthrough,
    };
    enum class Result { Completed, Failed, Cancelled };

    // Writes `range` of `sourcePath` (times from the start of the file; the end is clamped to
    // the file's duration) to `outputPath`, which is created or truncated. On anything but
    // Completed the reason is in *reason and `outputPath` may hold a partial file for the caller
    // to remove. `cancelled` is polled between packets.
    static Result exportRange(const std::string& sourcePath, const std::string& outputPath, CMTimeRange range, Mode mode,
                              const std::atomic<bool>& cancelled, std::string* reason);
};
