#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cstdint>
#include <utility>

namespace {

std::mutex gDefaultMutex;
NSFileManagerPtr gDefaultManager;

long codeForErrno(int err, bool writing)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return NSFileNoSuchFileError;
    case EACCES:
    case EPERM:
        return writing ? NSFileWriteNoPermissionError : NSFileReadNoPermissionError;
    case EEXIST:
        return NSFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
        return NSFileWriteOutOfSpaceError;
    case EROFS:
        return NSFileWriteVolumeReadOnlyError;
    default:
        return writing ? NSFileWriteUnknownError : NSFileReadUnknownError;
    }
}

std::string lastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    return slash == std::string::npos || trimmed == "/" ? trimmed : trimmed.substr(slash + 1);
}

// "The file “a.jpg” couldn’t be removed: Permission denied", handed to the caller or, when the
// caller did not ask for it, to the log. Always false.
bool fail(NSErrorPtr* error, int err, bool writing, const char* noun, const std::string& path, const char* action,
    const std::string& where = std::string(), const std::string& reason = std::string())
{
    std::string text = std::string("The ") + noun + " “" + lastComponent(path) + "” couldn’t be " + action + ": "
        + (reason.empty() ? std::string(std::strerror(err)) : reason);
    if (!where.empty())
        text += " (" + where + ")";
    if (error)
        *error = NSError::errorWithDomain(NSCocoaErrorDomain, codeForErrno(err, writing), text);
    else
        NSLogString(text + " [" + path + "]");
    return false;
}

bool failNotFileURL(NSErrorPtr* error, const NSURLPtr& url, const char* action)
{
    std::string text = std::string("The item couldn’t be ") + action + ": "
        + (url ? url->absoluteString() + " is not a file URL" : std::string("no URL given"));
    if (error)
        *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError, text);
    else
        NSLogString(text);
    return false;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The names in an open folder, sorted; reads from its own descriptor so `fd` stays usable.
bool listNames(int fd, std::vector<std::string>& names, int& err)
{
    int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        err = errno;
        return false;
    }
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        err = errno;
        ::close(own);
        return false;
    }
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    err = errno;
    ::closedir(dir);
    if (err)
        return false;
    std::sort(names.begin(), names.end());
    return true;
}

// Which mount an open file lives on. The device number alone cannot tell a bind mount of a folder
// of the same file system; the mount's own number can, where the kernel gives it.
struct MountIdentity {
    uint64_t mount = 0;
    dev_t device = 0;
    bool hasMount = false;
    bool operator==(const MountIdentity& other) const
    {
        return hasMount && other.hasMount ? mount == other.mount : device == other.device;
    }
};

bool mountOf(int fd, MountIdentity& identity, int& err)
{
    struct statx sx{};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0) {
        identity.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        identity.hasMount = (sx.stx_mask & STATX_MNT_ID) != 0;
        identity.mount = sx.stx_mnt_id;
        return true;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        err = errno;
        return false;
    }
    identity.device = st.st_dev;
    return true;
}

// What stopped a removal: the first failure and how many there were in all.
struct Failures {
    int err = 0;
    std::string reason; // when the error number alone would mislead
    std::string at; // relative to the folder holding the item, for the message
    size_t count = 0;
    void add(int e, const std::string& where, const char* why = nullptr)
    {
        if (count++ == 0) {
            err = e;
            at = where;
            reason = why ? why : "";
        }
    }
};

// Empties the folder `name` inside `parent` and then removes it. Works one level per open
// descriptor, with an explicit stack rather than recursion, and opens every folder with
// O_NOFOLLOW relative to its parent: a symbolic link met on the way is unlinked, never entered.
// A folder on another mount than `parent` (a file system or a bind mount attached inside) is
// never entered: what it shows belongs to something else. An entry that cannot be removed does
// not stop the rest: everything that can go goes, and the failures are reported together.
void removeTree(int parent, const MountIdentity& home, const std::string& name, Failures& failures)
{
    struct Level {
        FileDescriptor fd;
        std::string entry;    // its name in the folder above
        std::string relative; // for the error message
        std::vector<std::string> names;
        size_t next = 0;
        size_t failuresBefore = 0; // failures inside it leave it non-empty, which says nothing new
    };
    std::vector<Level> stack;
    auto open = [&](int at, const std::string& entry, const std::string& relative) {
        FileDescriptor fd(::openat(at, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        int err = 0;
        if (!fd) {
            failures.add(errno, relative);
            return;
        }
        MountIdentity mount;
        if (!mountOf(fd.get(), mount, err)) {
            failures.add(err, relative);
            return;
        }
        if (!(mount == home)) {
            failures.add(EBUSY, relative, "a file system is mounted there");
            return;
        }
        Level level{std::move(fd), entry, relative, {}, 0, failures.count};
        if (!listNames(level.fd.get(), level.names, err)) {
            failures.add(err, relative);
            return;
        }
        stack.push_back(std::move(level));
    };
    open(parent, name, name);
    while (!stack.empty()) {
        Level& top = stack.back();
        if (top.next == top.names.size()) {
            std::string done = std::move(top.entry);
            std::string relative = std::move(top.relative);
            const bool innerFailures = failures.count > top.failuresBefore;
            stack.pop_back();
            int at = stack.empty() ? parent : stack.back().fd.get();
            if (::unlinkat(at, done.c_str(), AT_REMOVEDIR) != 0 && !(errno == ENOENT && !stack.empty())
                && !(errno == ENOTEMPTY && innerFailures))
                failures.add(errno, relative);
            continue;
        }
        std::string entry = top.names[top.next++];
        std::string relative = top.relative + "/" + entry;
        struct stat st{};
        if (::fstatat(top.fd.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) // gone already
                failures.add(errno, relative);
            continue;
        }
        if (S_ISDIR(st.st_mode))
            open(top.fd.get(), entry, relative);
        else if (::unlinkat(top.fd.get(), entry.c_str(), 0) != 0 && errno != ENOENT)
            failures.add(errno, relative);
    }
}

// mkdir -p with a mode; an existing folder (or link to one) on the way is fine.
bool makeDirectories(const std::string& path, mode_t mode, int& err)
{
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at + 1);
        if (slash == std::string::npos)
            slash = path.size();
        std::string prefix = path.substr(0, slash);
        at = slash;
        if (prefix.empty() || prefix.back() == '/')
            continue;
        if (::mkdir(prefix.c_str(), mode) == 0)
            continue;
        int mkdirErr = errno;
        struct stat st{};
        if (mkdirErr == EEXIST || mkdirErr == EACCES || mkdirErr == EPERM || mkdirErr == EROFS) {
            if (::stat(prefix.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode))
                    continue;
                err = slash == path.size() ? EEXIST : ENOTDIR;
                return false;
            }
        }
        err = mkdirErr;
        return false;
    }
    return true;
}

// Documents is emptied at every launch, so it must be the app's own folder: a symbolic link in its
// place (to the user's own files, say) is taken away and a private folder made instead. What the
// link pointed to is not touched.
bool replaceLinkByFolder(const std::string& path, int& err)
{
    static std::mutex replacing;
    std::lock_guard lock(replacing);
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        err = errno;
        return false;
    }
    if (!S_ISLNK(st.st_mode))
        return true;
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    if (::unlink(path.c_str()) != 0 || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) {
        err = errno;
        return false;
    }
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err = ENOTDIR;
        return false;
    }
    NSLog("%s was a symbolic link to %s; it is a folder of its own now, and what the link pointed to is left "
          "alone",
          path.c_str(), target);
    return true;
}

bool isPrivateFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Folders made for this process alone (a fresh temporary folder when the usual one is refused):
// nothing else will ever clear them, so they go when the process ends.
std::mutex gAtExitMutex;
std::vector<std::string>* gAtExitFolders = nullptr; // never destroyed: read while the process exits

void removeFoldersAtExit()
{
    std::vector<std::string> folders;
    {
        std::lock_guard lock(gAtExitMutex);
        folders = *gAtExitFolders;
    }
    NSFileManager manager;
    for (const std::string& folder : folders) {
        NSErrorPtr error;
        if (!manager.removeItemAtPath(folder, &error) && error && error->code() != NSFileNoSuchFileError)
            NSLogString(error->localizedDescription() + " [" + folder + "]");
    }
}

void removeAtExit(const std::string& folder)
{
    std::lock_guard lock(gAtExitMutex);
    if (!gAtExitFolders) {
        gAtExitFolders = new std::vector<std::string>;
        std::atexit(removeFoldersAtExit);
    }
    gAtExitFolders->push_back(folder);
}

} // namespace

NSFileManagerPtr NSFileManager::defaultManager()
{
    std::lock_guard lock(gDefaultMutex);
    if (!gDefaultManager)
        gDefaultManager = std::make_shared<NSFileManager>();
    return gDefaultManager;
}

void NSFileManager::setDefaultManager(NSFileManagerPtr manager)
{
    std::lock_guard lock(gDefaultMutex);
    gDefaultManager = std::move(manager);
}

std::vector<std::string> NSFileManager::contentsOfDirectoryAtPath(const std::string& path, NSErrorPtr* error)
{
    std::vector<std::string> names;
    int err = 0;
    FileDescriptor fd(path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        fail(error, path.empty() ? ENOENT : errno, false, "folder", path, "listed");
        return {};
    }
    if (!listNames(fd.get(), names, err)) {
        fail(error, err, false, "folder", path, "listed");
        return {};
    }
    return names;
}

std::vector<NSURLPtr> NSFileManager::contentsOfDirectoryAtURL(const NSURLPtr& url, NSErrorPtr* error)
{
    if (!url || !url->isFileURL()) {
        failNotFileURL(error, url, "listed");
        return {};
    }
    std::vector<NSURLPtr> urls;
    NSErrorPtr inner;
    std::vector<std::string> names = contentsOfDirectoryAtPath(url->path(), error ? error : &inner);
    if (!error && inner)
        NSLogString(inner->localizedDescription());
    for (const std::string& name : names) {
        NSURLPtr item = url->URLByAppendingPathComponent(name);
        if (item)
            urls.push_back(std::move(item));
    }
    return urls;
}

bool NSFileManager::removeItemAtPath(const std::string& path, NSErrorPtr* error)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string name = lastComponent(trimmed);
    // Nothing sensible is meant by removing the root, "." or "..": refuse rather than guess.
    if (trimmed.empty() || trimmed == "/" || name == "." || name == "..")
        return fail(error, trimmed.empty() ? ENOENT : EINVAL, true, "file", path, "removed");
    size_t slash = trimmed.rfind('/');
    std::string parentPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr(0, slash));
    FileDescriptor parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return fail(error, errno, true, "file", path, "removed");
    struct stat st{};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error, errno, true, "file", path, "removed");
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent.get(), name.c_str(), 0) != 0)
            return fail(error, errno, true, "file", path, "removed");
        return true;
    }
    // The mount the item is named on: its folder's.
    MountIdentity home;
    int err = 0;
    if (!mountOf(parent.get(), home, err))
        return fail(error, err, true, "file", path, "removed");
    Failures failures;
    removeTree(parent.get(), home, name, failures);
    if (failures.count == 0)
        return true;
    std::string where = failures.at == name ? std::string() : failures.at;
    if (failures.count > 1)
        where += (where.empty() ? "" : ", ") + std::string("and ") + std::to_string(failures.count - 1) + " more";
    return fail(error, failures.err, true, "file", path, "removed", where, failures.reason);
}

bool NSFileManager::removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error)
{
    if (!url || !url->isFileURL())
        return failNotFileURL(error, url, "removed");
    return removeItemAtPath(url->path(), error);
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, NSErrorPtr* error)
{
    if (path.empty())
        return fail(error, ENOENT, true, "folder", path, "created");
    if (!withIntermediateDirectories) {
        if (::mkdir(path.c_str(), 0777) != 0)
            return fail(error, errno, true, "folder", path, "created");
        return true;
    }
    int err = 0;
    if (!makeDirectories(path, 0777, err))
        return fail(error, err, true, "folder", path, "created");
    return true;
}

bool NSFileManager::createDirectoryAtURL(const NSURLPtr& url, bool withIntermediateDirectories, NSErrorPtr* error)
{
    if (!url || !url->isFileURL())
        return failNotFileURL(error, url, "created");
    return createDirectoryAtPath(url->path(), withIntermediateDirectories, error);
}

bool NSFileManager::fileExistsAtPath(const std::string& path) { return fileExistsAtPath(path, nullptr); }

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory)
{
    struct stat st{};
    bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

std::vector<NSURLPtr> NSFileManager::URLsForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask)
{
    if (directory != NSDocumentDirectory || !(domainMask & NSUserDomainMask))
        return {};
    std::string dataHome;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') {
        dataHome = xdg;
    } else {
        std::string home = NSHomeDirectory();
        if (home.empty()) {
            NSLog("no Documents folder: the home folder is unknown");
            return {};
        }
        dataHome = home + "/.local/share";
    }
    std::string documents = dataHome + "/" + NSApplicationName() + "/Documents";
    int err = 0;
    if (!makeDirectories(documents, 0700, err) || !replaceLinkByFolder(documents, err)) {
        NSLog("no Documents folder: cannot create %s: %s", documents.c_str(), std::strerror(err));
        return {};
    }
    NSURLPtr url = NSURL::fileURLWithPath(documents, true);
    if (!url)
        return {};
    return {url};
}

NSURLPtr NSFileManager::temporaryDirectory()
{
    std::lock_guard lock(m_mutex);
    struct stat st{};
    if (!m_temporaryPath.empty() && ::lstat(m_temporaryPath.c_str(), &st) == 0 && isPrivateFolder(st))
        return NSURL::fileURLWithPath(m_temporaryPath, true);

    std::string base = "/tmp";
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && tmpdir[0] == '/')
        base = tmpdir;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string path = (base == "/" ? "" : base) + "/" + NSApplicationName() + "-" + std::to_string(::geteuid());

    // mkdir either makes the folder ours, or tells us something is there already; what is there
    // is looked at without following links, since anyone may plant things in a shared /tmp.
    const char* problem = nullptr;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = std::strerror(errno);
    } else if (::lstat(path.c_str(), &st) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISLNK(st.st_mode)) {
        problem = "it is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        problem = "it is not a folder";
    } else if (st.st_uid != ::geteuid()) {
        problem = "it belongs to another user";
    } else if (st.st_mode & 077) {
        problem = "other users can reach it";
    }
    if (problem) {
        std::string pattern = path + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            NSLog("no temporary folder: %s is unusable (%s) and %s cannot be made: %s", path.c_str(), problem,
                pattern.c_str(), std::strerror(errno));
            return nullptr;
        }
        NSLog("temporary folder %s is not used (%s); using %s", path.c_str(), problem, pattern.c_str());
        path = pattern;
        removeAtExit(path);
    }
    m_temporaryPath = path;
    return NSURL::fileURLWithPath(path, true);
}
