#include "VideoCrop.h"

#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// One line on standard output, written at once so that lines from the export's queue never
// interleave with others.
void printLine(std::string line)
{
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The shortest decimal that reads back to the same float, whole numbers with ".0".
std::string floatText(float value)
{
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    std::string s(text, ec == std::errc() ? end : text);
    if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

// value / timescale in 32-bit arithmetic; a zero timescale gives what IEEE division by zero gives.
float lengthInSeconds(CMTime duration)
{
    float value = static_cast<float>(duration.value);
    float timescale = static_cast<float>(duration.timescale);
    if (timescale == 0)
        return value == 0 || std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : std::copysign(std::numeric_limits<float>::infinity(), value);
    return value / timescale;
}

std::string describe(const NSErrorPtr& error)
{
    return error ? error->description() : "nil";
}

} // namespace

void VideoCrop::cropVideo(const NSURLPtr& source, double start, double end, std::function<void(const NSURLPtr&)> completion)
{
    if (!source) {
        NSLog("VideoCrop: no source video");
        return;
    }
    NSFileManagerPtr fileManager = NSFileManager::defaultManager();
    std::vector<NSURLPtr> documents = fileManager->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    if (documents.empty() || !documents.front())
        return;

    AVURLAssetPtr asset = AVURLAsset::assetWithURL(source);
    printLine("video length: " + floatText(lengthInSeconds(asset->duration())) + " seconds");

    NSURLPtr outputURL = documents.front()->URLByAppendingPathComponent("output");
    NSErrorPtr error;
    if (fileManager->createDirectoryAtURL(outputURL, true, &error))
        outputURL = outputURL->URLByAppendingPathComponent(source->lastPathComponent() + ".mp4");
    else
        printLine(error ? error->description() : "the output folder could not be created");
    if (!outputURL)
        return;

    // Usually there is nothing to remove; the error is passed in only to keep the log quiet.
    NSErrorPtr ignored;
    fileManager->removeItemAtURL(outputURL, &ignored);

    AVAssetExportSessionPtr session = AVAssetExportSession::initWithAsset(asset, AVAssetExportPresetHighestQuality);
    if (!session)
        return;
    session->setOutputURL(outputURL);
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setTimeRange(CMTimeRangeFromTimeToTime(CMTimeMakeWithSeconds(start, 1000), CMTimeMakeWithSeconds(end, 1000)));

    // The session does not keep its handler once it has run, so holding the session here makes no cycle.
    session->exportAsynchronouslyWithCompletionHandler([session, outputURL, completion = std::move(completion)] {
        switch (session->status()) {
        case AVAssetExportSessionStatusCompleted:
            printLine("exported at " + outputURL->absoluteString());
            if (completion)
                completion(outputURL);
            break;
        case AVAssetExportSessionStatusFailed:
            printLine("failed " + describe(session->error()));
            break;
        case AVAssetExportSessionStatusCancelled:
            printLine("cancelled " + describe(session->error()));
            break;
        default:
            break;
        }
    });
}
