/*
 * Exports an asset's time range to an MPEG-4 file on a global dispatch queue, either re-encoded or
 * stream-copied. initWithAsset checks the preset and the asset's streams. The setters take the
 * mutex and are refused once the export has started. exportAsynchronouslyWithCompletionHandler
 * marks the session started and queues run. run copies the settings, checks the output, writes
 * into a hidden temporary file beside it, and renames that into place only on success. finish
 * stores the error and status before the handler is called.
 */
#include "avfoundation/AVAssetExportSession.h"

#include "avfoundation/AVError.h"
#include "avfoundation/AVMediaExporter.h"
#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const char* const AVAssetExportPresetHighestQuality = "AVAssetExportPresetHighestQuality";
const char* const AVAssetExportPresetPassthrough = "AVAssetExportPresetPassthrough";
const char* const AVFileTypeMPEG4 = "public.mpeg-4";

namespace {

// The cancelled export's error: the user stopped it.
constexpr long kUserCancelledError = 3072;

std::string quoted(const std::string& name)
{
    // Wraps the name in typographic double quotes.
    return "\u201c" + name + "\u201d";
}

std::string lastComponent(const std::string& path)
{
    // "/a/b.mp4" gives "b.mp4". A path without a slash comes back whole, and one ending in '/'
    // gives an empty name.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh, unique, empty file beside `path`; empty with *reason set when none can be made.
std::string createTemporaryBeside(const std::string& path, std::string* reason)
{
    size_t slash = path.find_last_of('/');
    // "cut.mp4" gives ".", "/cut.mp4" gives "/" rather than an empty folder, and "/tmp/cut.mp4"
    // gives "/tmp".
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Hidden, and short enough for any file name limit.
    std::string name = lastComponent(path).substr(0, 200);
    // For "/tmp/cut.mp4" this is "/tmp/.cut.mp4.export-XXXXXX". mkstemp replaces the six X's in
    // place and creates the file exclusively, so pattern becomes the real file name.
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "." + name + ".export-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *reason = "cannot create a file in \"" + folder + "\": " + std::strerror(errno);
        return {};
    }
    ::close(fd);
    return pattern;
}

} // namespace

AVAssetExportSessionPtr AVAssetExportSession::initWithAsset(const AVAssetPtr& asset, const std::string& presetName)
{
    if (!asset) {
        NSLog("AVAssetExportSession: no asset given");
        return nullptr;
    }
    bool reencode = presetName == AVAssetExportPresetHighestQuality;
    // Any preset name other than the two constants is rejected.
    if (!reencode && presetName != AVAssetExportPresetPassthrough) {
        NSLog("AVAssetExportSession: unknown preset \"%s\"", presetName.c_str());
        return nullptr;
    }
    const AVAsset::Contents& contents = asset->contents();
    if (!contents.readable)
        return nullptr; // the asset has said why
    // Re-encoding requires a video stream, while passthrough accepts video, audio or both.
    if (reencode ? !contents.hasVideo : !(contents.hasVideo || contents.hasAudio)) {
        NSLog("AVAssetExportSession: %s has no %s stream for %s", quoted(lastComponent(contents.path)).c_str(),
              reencode ? "video" : "video or audio", presetName.c_str());
        return nullptr;
    }
    // The session must be owned by a shared pointer, because exporting calls shared_from_this.
    return AVAssetExportSessionPtr(new AVAssetExportSession(asset, presetName));
}

AVAssetExportSession::AVAssetExportSession(AVAssetPtr asset, std::string presetName)
    : m_asset(std::move(asset)), m_presetName(std::move(presetName)), m_timeRange(kCMTimeRangeAll)
{
}

// The setters call this with m_mutex held, the same lock under which the export sets m_started. A
// change therefore either lands before the start or is refused with a log line.
bool AVAssetExportSession::settable(const char* what) const
{
    if (m_started)
        NSLog("AVAssetExportSession: the %s cannot change once the export has started", what);
    return !m_started;
}

NSURLPtr AVAssetExportSession::outputURL() const
{
    std::lock_guard lock(m_mutex);
    return m_outputURL;
}

void AVAssetExportSession::setOutputURL(const NSURLPtr& URL)
{
    std::lock_guard lock(m_mutex);
    if (settable("output URL"))
        m_outputURL = URL;
}

std::string AVAssetExportSession::outputFileType() const
{
    std::lock_guard lock(m_mutex);
    return m_outputFileType;
}

void AVAssetExportSession::setOutputFileType(const std::string& fileType)
{
    std::lock_guard lock(m_mutex);
    if (settable("output file type"))
        m_outputFileType = fileType;
}

CMTimeRange AVAssetExportSession::timeRange() const
{
    std::lock_guard lock(m_mutex);
    return m_timeRange;
}

void AVAssetExportSession::setTimeRange(CMTimeRange range)
{
    std::lock_guard lock(m_mutex);
    if (settable("time range"))
        m_timeRange = range;
}

NSErrorPtr AVAssetExportSession::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AVAssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_started) {
            NSLog("AVAssetExportSession: an export session runs only once");
            // A second call only logs; its handler is never called.
            return;
        }
        m_started = true;
    }
    m_status = AVAssetExportSessionStatusWaiting;
    // The block keeps the session alive until the handler has run.
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_DEFAULT, 0),
                   [self = shared_from_this(), handler = std::move(handler)]() mutable { self->run(std::move(handler)); });
}

void AVAssetExportSession::cancelExport()
{
    // run checks this flag before it starts and passes it to the exporter, so a cancel can also
    // end an export already under way.
    m_cancelled = true;
}

void AVAssetExportSession::finish(AVAssetExportSessionStatus status, NSErrorPtr error)
{
    if (error)
        NSLog("AVAssetExportSession: %s", error->localizedDescription().c_str());
    {
        std::lock_guard lock(m_mutex);
        // The error is logged and stored under the lock, and the status is set after it.
        m_error = std::move(error);
    }
    m_status = status;
}

void AVAssetExportSession::run(std::function<void()> handler)
{
    NSURLPtr output;
    std::string fileType;
    CMTimeRange range;
    {
        std::lock_guard lock(m_mutex);
        // The settings are copied once; the setters refuse changes from here on.
        output = m_outputURL;
        fileType = m_outputFileType;
        range = m_timeRange;
    }
    const std::string source = m_asset->contents().path;
    const std::string subject = "The export of " + quoted(lastComponent(source));
    auto fail = [&](long code, const std::string& reason) {
        finish(AVAssetExportSessionStatusFailed, NSError::errorWithDomain(AVFoundationErrorDomain, code, subject + " failed: " + reason));
    };
    auto cancelled = [&] {
        finish(AVAssetExportSessionStatusCancelled, NSError::errorWithDomain(NSCocoaErrorDomain, kUserCancelledError, subject + " was cancelled"));
    };

    m_status = AVAssetExportSessionStatusExporting;
    std::string reason;
    struct stat info {};
    if (m_cancelled) {
        cancelled();
    } else if (!output || !output->isFileURL()) {
        fail(AVErrorUnknown, output ? "the output URL " + output->absoluteString() + " is not a file URL" : "no output URL was set");
    } else if (fileType != AVFileTypeMPEG4) {
        fail(AVErrorUnknown, fileType.empty() ? "no output file type was set" : "the output file type \"" + fileType + "\" is not supported");
    } else if (::lstat(output->path().c_str(), &info) == 0) {
        fail(AVErrorFileAlreadyExists, "something is already at " + output->path());
    } else if (std::string temporary = createTemporaryBeside(output->path(), &reason); temporary.empty()) {
        fail(AVErrorUnknown, reason);
    } else {
        auto mode = m_presetName == AVAssetExportPresetHighestQuality ? AVMediaExporter::Mode::Reencode : AVMediaExporter::Mode::Passthrough;
        auto result = AVMediaExporter::exportRange(source, temporary, range, mode, m_cancelled, &reason);
        // A failed rename turns a finished export into a failure, so the temporary file is removed
        // below.
        if (result == AVMediaExporter::Result::Completed && ::rename(temporary.c_str(), output->path().c_str()) != 0) {
            reason = "cannot move the finished file to " + output->path() + ": " + std::strerror(errno);
            result = AVMediaExporter::Result::Failed;
        }
        // Every outcome other than success deletes the temporary file, so no partial output is
        // left behind.
        if (result != AVMediaExporter::Result::Completed)
            ::unlink(temporary.c_str());
        if (result == AVMediaExporter::Result::Completed)
            finish(AVAssetExportSessionStatusCompleted, nullptr);
        else if (result == AVMediaExporter::Result::Cancelled)
            cancelled();
        else
            fail(AVErrorUnknown, reason);
    }
    // Called on the queue's thread after status and error are set; a null handler is skipped.
    if (handler)
        handler();
}
