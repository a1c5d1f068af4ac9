#pragma once
// Writes a time range of an asset to a new file, in the background. The result appears at the
// output URL only when the export has completed: it is written under a temporary name beside
// it and renamed at the end, so a failed or cancelled export leaves nothing behind.

#include "avfoundation/AVAsset.h"
#include "avfoundation/CMTimeRange.h"
#include "foundation/NSError.h"
#include "foundation/NSURL.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Re-encodes frame-accurately to H.264 and AAC, keeping size, frame timing, rotation and audio.
// Needs a video stream.
extern const char* const AVAssetExportPresetHighestQuality;
// Copies the streams as they are, from the key frame at or before the range's start (the
// file's edit list starts playback at the start itself). Video or audio alone will do.
extern const char* const AVAssetExportPresetPassthrough;

// MPEG-4 (.mp4), the one output file type.
extern const char* const AVFileTypeMPEG4;

enum AVAssetExportSessionStatus : long {
    AVAssetExportSessionStatusUnknown = 0,
    AVAssetExportSessionStatusWaiting = 1,
    AVAssetExportSessionStatusExporting = 2,
    AVAssetExportSessionStatusCompleted = 3,
    AVAssetExportSessionStatusFailed = 4,
    AVAssetExportSessionStatusCancelled = 5,
};

class AVAssetExportSession;
using AVAssetExportSessionPtr = std::shared_ptr<AVAssetExportSession>;

class AVAssetExportSession : public std::enable_shared_from_this<AVAssetExportSession> {
public:
    // Null (and a log line) for a null or unreadable asset, an unknown preset, or an asset with
    // no stream that the preset exports.
    static AVAssetExportSessionPtr initWithAsset(const AVAssetPtr& asset, const std::string& presetName);

    const AVAssetPtr& asset() const { return m_asset; }
    const std::string& presetName() const { return m_presetName; }

    // Settings are read when the export starts; once it has started they can no longer change.
    NSURLPtr outputURL() const;
    void setOutputURL(const NSURLPtr& URL);
    std::string outputFileType() const;
    void setOutputFileType(const std::string& fileType);
    // The whole asset unless set. An end beyond the asset's duration stops at the duration; a
    // start at or after it fails the export.
    CMTimeRange timeRange() const;
    void setTimeRange(CMTimeRange range);

    // Runs the export on the global dispatch queue and then calls `handler` on that queue,
    // whatever the outcome; the session stays alive until the handler has returned. Only the
    // first call starts an export.
    void exportAsynchronouslyWithCompletionHandler(std::function<void()> handler);
    // Stops a waiting or running export: it ends as cancelled and its partial file is removed.
    void cancelExport();

    AVAssetExportSessionStatus status() const { return m_status.load(); }
    // Why the export failed or was cancelled; null otherwise.
    NSErrorPtr error() const;

    AVAssetExportSession(const AVAssetExportSession&) = delete;
    AVAssetExportSession& operator=(const AVAssetExportSession&) = delete;

private:
    AVAssetExportSession(AVAssetPtr asset, std::string presetName);
    void run(std::function<void()> handler);
    void finish(AVAssetExportSessionStatus status, NSErrorPtr error);
    bool settable(const char* what) const;

    const AVAssetPtr m_asset;
    const std::string m_presetName;
    mutable std::mutex m_mutex;
    NSURLPtr m_outputURL;
    std::string m_outputFileType;
    CMTimeRange m_timeRange;
    NSErrorPtr m_error;
    std::atomic<AVAssetExportSessionStatus> m_status{AVAssetExportSessionStatusUnknown};
    std::atomic<bool> m_cancelled{false};
    bool m_started = false;
};
