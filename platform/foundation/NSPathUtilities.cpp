/*
 * Keeps the name that the app's folders carry, finds the home folder, and turns the default file
 * manager's folders into plain paths. The name lives in globals under one mutex: NSApplicationName
 * fills it lazily from the running executable's file name, while NSSetApplicationName accepts a
 * valid name and then refuses any different one. The temporary-folder and search-path functions go
 * through NSFileManager::defaultManager(), so a manager put in by setDefaultManager changes what
 * they return.
 */
#include "foundation/NSPathUtilities.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace {

std::mutex gNameMutex;
std::string gApplicationName; // empty until asked for or set
// Tells a set name from one only derived: a name filled in by NSApplicationName can still be
// replaced once by NSSetApplicationName.
bool gNameSet = false;

// A name must work as a single path component: 1 to 200 bytes, not "." or "..", with no control
// byte, DEL or slash.
bool isUsableName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/')
            return false;
    }
    return true;
}

std::string programName()
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the length it returns builds the string; on failure
    // the name comes from program_invocation_short_name.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(program_invocation_short_name);
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept.
    std::string name = path.substr(path.rfind('/') + 1);
    return isUsableName(name) ? name : std::string("app");
}

} // namespace

std::string NSApplicationName()
{
    std::lock_guard lock(gNameMutex);
    if (gApplicationName.empty())
        gApplicationName = programName();
    return gApplicationName;
}

bool NSSetApplicationName(const std::string& name)
{
    std::lock_guard lock(gNameMutex);
    if (!isUsableName(name)) {
        NSLog("application name \"%s\" refused: it must be a plain folder name", name.c_str());
        return false;
    }
    // Setting the same name again succeeds, so a repeated call is harmless.
    if (gNameSet && name != gApplicationName) {
        NSLog("application name \"%s\" refused: it is \"%s\" already", name.c_str(), gApplicationName.c_str());
        return false;
    }
    gApplicationName = name;
    gNameSet = true;
    return true;
}

std::string NSHomeDirectory()
{
    const char* home = std::getenv("HOME");
    // A relative or empty $HOME is passed over in favour of the password database.
    if (home && home[0] == '/')
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to give; 16384 bytes is used then.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string NSTemporaryDirectory()
{
    NSURLPtr url = NSFileManager::defaultManager()->temporaryDirectory();
    if (!url)
        return {};
    std::string path = url->path();
    // "/tmp/app-1000" becomes "/tmp/app-1000/"; the root folder already ends in a slash.
    return path == "/" ? path : path + "/";
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
    NSSearchPathDomainMask domainMask, bool expandTilde)
{
    std::vector<std::string> paths;
    // With expandTilde true the home stays empty, which turns off the "~" substitution below.
    std::string home = expandTilde ? std::string() : NSHomeDirectory();
    // Trailing slashes are trimmed so "/home/u/" matches like "/home/u"; a home of "/" is kept as
    // it is.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    for (const NSURLPtr& url : NSFileManager::defaultManager()->URLsForDirectory(directory, domainMask)) {
        std::string path = url->path();
        // Matching home plus "/" keeps "/home/user2/x" from matching a home of "/home/user";
        // "/home/u/.local/share/app/Documents" becomes "~/.local/share/app/Documents". A path
        // equal to home itself is left whole.
        if (!home.empty() && home != "/" && path.compare(0, home.size() + 1, home + "/") == 0)
            path = "~" + path.substr(home.size());
        paths.push_back(std::move(path));
    }
    return paths;
}
