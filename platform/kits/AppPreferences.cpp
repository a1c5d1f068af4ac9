/*
 * Keeps string preferences in one JSON object file beside the app's Documents folder. Each call
 * reads the whole file afresh under one process-wide mutex, and a set rewrites the whole object
 * with the new entry added. Nothing is cached, and a file that cannot be read or parsed is never
 * overwritten.
 */
#include "kits/AppPreferences.h"

#include "foundation/NSData.h"
#include "foundation/NSFileManager.h"
#include "foundation/JSONReading.h"
#include "foundation/NSLog.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Preferences are a handful of short entries; anything larger is not ours to load.
constexpr off_t kSizeLimit = 1024 * 1024;

// Serializes each call's read, change and write against other calls, but only within this process.
std::mutex gMutex;

// The file's JSON object; an empty one when there is no file. Nullopt (logged) when it cannot
// be read or holds something else.
std::optional<nlohmann::json> load(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file reads as an empty object, so the first set creates the file.
        if (errno == ENOENT)
            return nlohmann::json::object();
        NSLog("cannot read the preferences %s: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat st{};
    std::string text;
    // Only a regular file of at most 1 MiB is read; a directory or a larger file fails.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kSizeLimit;
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < text.size()) {
            // Reads up to the size that fstat gave. EINTR retries, while an early end (0) or an
            // error fails.
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? static_cast<size_t>(n) : 0;
        }
    }
    ::close(fd);
    if (!ok) {
        NSLog("cannot read the preferences %s: not a readable file of at most %lld bytes", path.c_str(),
            static_cast<long long>(kSizeLimit));
        return std::nullopt;
    }
    nlohmann::json json;
    std::string error;
    // A valid array or number fails here too, as does malformed text.
    if (!readJSONDocument(text, json, error) || !json.is_object()) {
        NSLog("the preferences %s are not a JSON object; they are left as they are", path.c_str());
        return std::nullopt;
    }
    return json;
}

} // namespace

std::string AppPreferences::path()
{
    // The file sits in the parent of the first Documents folder; with no such folder, there are no
    // preferences.
    auto folders = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    if (folders.empty())
        return {};
    return folders.front()->URLByDeletingLastPathComponent()->URLByAppendingPathComponent("Preferences.json")->path();
}

std::optional<std::string> AppPreferences::stringForKey(const std::string& key)
{
    std::string file = path();
    if (file.empty())
        return std::nullopt;
    std::lock_guard lock(gMutex);
    auto json = load(file);
    if (!json)
        return std::nullopt;
    auto found = json->find(key);
    // A missing key and a non-string value both read as nullopt.
    if (found == json->end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

bool AppPreferences::setStringForKey(const std::string& value, const std::string& key)
{
    std::string file = path();
    if (file.empty())
        return false;
    std::lock_guard lock(gMutex);
    auto json = load(file);
    // An unreadable or non-object file is left untouched, and the set fails.
    if (!json)
        return false;
    (*json)[key] = value;
    // Invalid UTF-8 is replaced rather than refused: a preference is never worth an exception.
    std::string text = json->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (!NSData::dataWithBytes(text.data(), text.size())->writeToFile(file, true)) {
        NSLog("cannot write the preferences %s", file.c_str());
        return false;
    }
    return true;
}
