/*
 * Sends a photo or video onward by file: startSending checks the content on the caller's thread,
 * reads the outbox folder and the hand-off command there, and queues the work on a serial
 * background queue. There a photo is written as PNG or a video file is placed in the folder, and
 * then the command is started with the placed path. The outcome returns to the main queue, where a
 * notice is shown first and the completion handler is called after it. Content that fails the
 * checks never reaches the queue; its completion gets a no-content error on the main queue.
 */
#include "kits/SnapAPI.h"

#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"
#include "kits/SnapNotice.h"
#include "kits/SnapOutbox.h"
#include "kits/SnapPhotoContent.h"
#include "kits/SnapVideoContent.h"
#include "uikit/UIImage.h"

#include <cctype>
#include <string>
#include <vector>

const char* const SnapAPIErrorDomain = "SnapAPIErrorDomain";

namespace {

// One hand-off after another, off the main thread. Never destroyed: a hand-off may still be
// running while the program ends.
const dispatch_queue_t& handOffQueue()
{
    // Allocated on the heap and never freed, so no static destructor tears it down at exit.
    static const auto* queue = new dispatch_queue_t(dispatch_queue_create("share kit hand-off", DISPATCH_QUEUE_SERIAL));
    return *queue;
}

// Completion always runs later on the main queue, even for early failures, so it never runs inside
// startSending itself.
void finish(const SnapAPI::CompletionHandler& completion, NSErrorPtr error)
{
    if (completion)
        dispatch_async(dispatch_get_main_queue(), [completion, error] { completion(error); });
}

// A photo hand-off sets image; a video one sets videoPath and videoExtension instead; run decides
// which by whether image is set.
struct HandOff {
    std::string kind; // "photo" or "video", for the log
    UIImagePtr image;
    std::string videoPath;
    std::string videoExtension;
    std::string folder;
    std::vector<std::string> command;
};

// What became of a hand-off: the file placed (empty when none was) and what went wrong.
struct Outcome {
    std::string path;
    NSErrorPtr error;
};

// The outcomes: an empty path with an error when nothing was placed; a path with no error when
// there is no command or the command started; a path with an error when the command failed to
// start. announce relies on this split.
Outcome run(const HandOff& h)
{
    SnapOutbox::Placed placed;
    if (h.image) {
        NSDataPtr png = UIImagePNGRepresentation(h.image);
        // A photo that cannot be encoded fails as no content, and nothing is written to the
        // folder.
        placed = png ? SnapOutbox::writeData(h.folder, png, "png")
                     : SnapOutbox::Placed{{}, NSError::errorWithDomain(SnapAPIErrorDomain, SnapAPIErrorNoContent,
                                                                       "the photo cannot be encoded as PNG")};
    } else {
        placed = SnapOutbox::placeFile(h.folder, h.videoPath, h.videoExtension);
    }
    if (placed.error) {
        NSLog("share kit: the %s was not handed over: %s", h.kind.c_str(), placed.error->localizedDescription().c_str());
        return {{}, placed.error};
    }
    if (h.command.empty()) {
        NSLog("share kit: %s left in %s (no hand-off command: ZYM_SHARE_COMMAND is not set)", h.kind.c_str(),
              placed.path.c_str());
        return {placed.path, nullptr};
    }
    if (NSErrorPtr error = SnapOutbox::startCommand(h.command, placed.path)) {
        NSLog("share kit: %s left in %s, but %s", h.kind.c_str(), placed.path.c_str(), error->localizedDescription().c_str());
        return {placed.path, error};
    }
    NSLog("share kit: %s %s handed over to %s", h.kind.c_str(), placed.path.c_str(), h.command.front().c_str());
    return {placed.path, nullptr};
}

// The user's word of it in the window (on the main thread): the file handed on, which a tap
// shows in its folder; or why nothing was.
void announce(const std::string& kind, const std::string& folder, const Outcome& outcome)
{
    std::string what = kind;
    // kind is always "photo" or "video", so it is never empty; "photo" becomes "Photo".
    what[0] = char(std::toupper(static_cast<unsigned char>(what[0])));
    // If the path has no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // kept; "/out/a.png" gives "a.png".
    const std::string name = outcome.path.substr(outcome.path.rfind('/') + 1);
    if (outcome.path.empty())
        SnapNotice::show("The " + kind + " was not handed on",
                         outcome.error ? outcome.error->localizedDescription() : std::string(), {});
    else if (outcome.error)
        SnapNotice::show(what + " left in the Outbox", name + " (the hand-off command did not start)", folder);
    else
        SnapNotice::show(what + " handed on", name, folder);
}

} // namespace

void SnapAPI::startSending(const std::shared_ptr<SnapContent>& content, CompletionHandler completionHandler)
{
    HandOff h;
    if (auto photo = std::dynamic_pointer_cast<SnapPhotoContent>(content)) {
        h.kind = "photo";
        // Without a snapPhoto, the image stays null and the check below rejects it.
        h.image = photo->snapPhoto() ? photo->snapPhoto()->image() : nullptr;
        if (!h.image || !h.image->CGImage()) {
            NSLog("share kit: nothing sent: the photo content has no picture");
            return finish(completionHandler, NSError::errorWithDomain(SnapAPIErrorDomain, SnapAPIErrorNoContent,
                                                                     "the photo content has no picture"));
        }
    } else if (auto video = std::dynamic_pointer_cast<SnapVideoContent>(content)) {
        h.kind = "video";
        const NSURLPtr url = video->snapVideo() ? video->snapVideo()->videoUrl() : nullptr;
        if (!url || !url->isFileURL()) {
            NSLog("share kit: nothing sent: the video content has no file");
            return finish(completionHandler, NSError::errorWithDomain(SnapAPIErrorDomain, SnapAPIErrorNoContent,
                                                                     "the video content has no file"));
        }
        h.videoPath = url->path();
        // The file's extension, passed through safeExtension with "mp4" as the fallback.
        h.videoExtension = SnapOutbox::safeExtension(url->pathExtension(), "mp4");
    } else {
        NSLog("share kit: nothing sent: there is no photo or video content");
        return finish(completionHandler, NSError::errorWithDomain(SnapAPIErrorDomain, SnapAPIErrorNoContent,
                                                                 "there is no photo or video content"));
    }
    // Read here, on the sender's thread: the environment is not safe to read beside a change.
    h.folder = SnapOutbox::path();
    h.command = SnapOutbox::handOffCommand();
    // The hand-off and the handler move into the queued block, so nothing here is shared with the
    // caller afterwards.
    dispatch_async(handOffQueue(), [h = std::move(h), completionHandler = std::move(completionHandler)] {
        Outcome outcome = run(h);
        // Only copies reach the main queue, so the notice shows before the caller hears the
        // outcome.
        dispatch_async(dispatch_get_main_queue(), [kind = h.kind, folder = h.folder, outcome, completionHandler] {
            announce(kind, folder, outcome);
            if (completionHandler)
                completionHandler(outcome.error);
        });
    });
}
