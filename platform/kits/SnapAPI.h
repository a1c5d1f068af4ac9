#pragma once
// The share kit's API object: hands a photo or a video over to the messaging app, as far as this
// system can.
//
// Sending writes the content into the app's hand-off folder, $XDG_DATA_HOME/<app name>/Outbox/
// (made private to the user): a photo as a PNG of the picture as displayed, a video as a copy of
// its file of its own (a copy-on-write clone where the file system offers one), so that whatever
// takes it from there can change it without touching the user's original. Each file gets a fresh name
// (time stamp, process, counter) and appears at once, whole, under it: it is written under a
// temporary name and renamed. Files stay in the folder for whatever takes them from there.
//
// The hand-off command. When ZYM_SHARE_COMMAND is set, it is run once the file is in place, with
// the file's path appended as its last argument:
//
//     ZYM_SHARE_COMMAND="/usr/local/bin/send-to-phone --quiet"
//     -> /usr/local/bin/send-to-phone --quiet /home/me/.local/share/Zym-Editor/Outbox/20250102-101500.123-4242-1.png
//
// The setting is a program (a path, or a name looked up in PATH) and fixed arguments, split at
// spaces; there is no quoting and no shell, so no part can hold a space and nothing in it is
// expanded. The command runs on its own; nothing waits for it but a thread that collects its end
// and logs a failure. Every hand-off logs one line, and shows its word in the key window (see
// SnapNotice): the file handed on, which a tap shows in the Outbox folder, or why nothing was.
//
// The work happens off the main thread, one hand-off after another. The setting and the folder
// are read when sending starts.

#include "foundation/NSError.h"

#include <functional>
#include <memory>

class SnapContent;

extern const char* const SnapAPIErrorDomain;
enum SnapAPIError : long {
    SnapAPIErrorNoContent = 1,      // no content, or a content with no picture or file to send
    SnapAPIErrorHandOffFailed = 2,  // the file could not be placed in the hand-off folder
    SnapAPIErrorCommandFailed = 3,  // the file is in place, but the hand-off command did not start
};

class SnapAPI {
public:
    // Called on the main queue once the file is in place and the command (if any) has started:
    // with null, or with the error that stopped the hand-off.
    using CompletionHandler = std::function<void(const NSErrorPtr& error)>;

    SnapAPI() = default;

    // `content` is a SnapPhotoContent or a SnapVideoContent. The completion handler may be empty.
    void startSending(const std::shared_ptr<SnapContent>& content, CompletionHandler completionHandler = {});
};
