#pragma once
// The share kit's hand-off folder and command (see SnapAPI.h). Private to the kit.
//
// Any thread; path() and handOffCommand() read the environment, so the kit calls them on the
// thread that starts the send.

#include "foundation/NSData.h"
#include "foundation/NSError.h"

#include <string>
#include <vector>

class SnapOutbox {
public:
    SnapOutbox() = delete;

    // $XDG_DATA_HOME/<app name>/Outbox, not yet made; empty when the app has no data folder.
    static std::string path();
    // ZYM_SHARE_COMMAND split at spaces; empty when it is unset or blank.
    static std::vector<std::string> handOffCommand();

    struct Placed {
        std::string path;  // the file now in the folder; empty on failure
        NSErrorPtr error;
    };
    // Writes `data` as a new file with `extension` (letters and digits only) into `folder`,
    // making the folder private to the user when missing.
    static Placed writeData(const std::string& folder, const NSDataPtr& data, const std::string& extension);
    // Puts a copy of the regular file `source` into `folder` as a new file: a copy-on-write clone
    // where the file system offers one, else a plain copy; never a hard link, so nothing done to
    // the new file reaches the source.
    static Placed placeFile(const std::string& folder, const std::string& source, const std::string& extension);

    // Starts `command` with `file` appended, without a shell, its input from /dev/null. Null when
    // it started; its end is collected on a thread of its own, and a failure logged there.
    static NSErrorPtr startCommand(const std::vector<std::string>& command, const std::string& file);

    // `extension` lower-cased when it is 1 to 8 letters or digits, else `fallback`.
    static std::string safeExtension(const std::string& extension, const std::string& fallback);
};
