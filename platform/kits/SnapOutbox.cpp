/*
 * Does the file-system and process work behind a hand-off. writeData() and placeFile() open the
 * folder through openFolder(), which creates it with mode 0700 and refuses it unless it is a real
 * folder owned by this user. They then write or copy into a hidden temporary file, flush it, and
 * pass it to publish(), which renames it to a fresh name without ever replacing a file.
 * startCommand() then spawns the configured program with that path appended and leaves a detached
 * thread to reap it. Atomic counters keep names made on different threads apart.
 */
#include "kits/SnapOutbox.h"

#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "kits/SnapAPI.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::atomic<unsigned long> gCounter{0};
std::atomic<unsigned long> gTemporaryCounter{0};

NSErrorPtr failure(long code, const std::string& reason)
{
    return NSError::errorWithDomain(SnapAPIErrorDomain, code, reason);
}

NSErrorPtr systemFailure(const std::string& what, int error)
{
    return failure(SnapAPIErrorHandOffFailed, what + ": " + std::strerror(error));
}

// Local time, milliseconds, process and a counter: unique, sortable, and nothing taken from outside.
std::string freshName(const std::string& extension)
{
    // Example: at 10:15:00 plus 123456789 ns, in process 4242, with counter 1 and png, the name
    // ends -101500.123-4242-1.png after the date part; the nanoseconds are divided down to
    // three-digit milliseconds.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char name[96];
    std::snprintf(name, sizeof name, "%s.%03ld-%ld-%lu.%s", stamp, now.tv_nsec / 1000000L, static_cast<long>(::getpid()),
                  ++gCounter, extension.c_str());
    return name;
}

// Hidden, and never a name the folder's readers take for a finished file.
std::string temporaryName(const std::string& extension)
{
    // Example: process 4242, third temporary file, mp4 gives .4242-3.mp4.part. A leftover with
    // that name makes the O_EXCL open in the callers fail rather than reuse it.
    return "." + std::to_string(::getpid()) + "-" + std::to_string(++gTemporaryCounter) + "." + extension + ".part";
}

// Owns one descriptor and closes it on scope exit, so every early return in writeData() and
// placeFile() releases both the folder and the file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // Closes it, reporting a failure (a write that only then turns out to have failed).
    bool close()
    {
        int fd = m_fd;
        m_fd = -1;
        // m_fd is cleared before closing, so the destructor never closes the same number again,
        // whether or not close() succeeded.
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The folder, made private to the user when missing. Refused when it is not a folder of ours
// (a symbolic link, say): the hand-off would end up somewhere else.
int openFolder(const std::string& folder, NSErrorPtr& error)
{
    if (folder.empty()) {
        error = failure(SnapAPIErrorHandOffFailed, "the app has no data folder to hand content over from");
        return -1;
    }
    // An existing path (EEXIST) is accepted here; its kind and owner are checked below through the
    // opened descriptor, not the path.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = systemFailure("the hand-off folder " + folder + " cannot be made", errno);
        return -1;
    }
    // O_NOFOLLOW fails with ELOOP when the last component is a symbolic link, and O_DIRECTORY
    // fails with ENOTDIR on anything that is not a folder. Both map to the not-a-folder message.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        error = e == ELOOP || e == ENOTDIR
            ? failure(SnapAPIErrorHandOffFailed, "the hand-off folder " + folder + " is not a folder (or is a symbolic link)")
            : systemFailure("the hand-off folder " + folder + " cannot be opened", e);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        error = failure(SnapAPIErrorHandOffFailed, "the hand-off folder " + folder + " belongs to another user");
        return -1;
    }
    // Any group or other permission bit is taken away. A failure to do so is logged and does not
    // stop the hand-off.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        NSLog("share kit: the hand-off folder %s stays open to other users: %s", folder.c_str(), std::strerror(errno));
    return fd;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    // Short writes resume where they stopped and interrupted writes are retried. A zero-byte write
    // counts as failure, so the loop cannot spin.
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies from the start of `from` to its end. The kernel's copy first (it may share blocks); a
// plain read and write where it cannot copy between these two files.
bool copyAll(int from, int to)
{
    bool copied = false;
    for (;;) {
        // Null offsets use and advance both descriptors' own positions. Each call asks for up to 1
        // GiB, and a return of 0 means end of file.
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
        if (n == 0)
            return true;
        if (n > 0) {
            copied = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        // Falls back only when nothing has been copied yet, so the plain loop starts at offset 0
        // of both files. An error after some bytes went across is a failure.
        if (!copied && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        return false;
    }
    std::vector<uint8_t> buffer(size_t(1) << 20);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

// Gives the finished temporary file a fresh name, never replacing a file already there.
SnapOutbox::Placed publish(int dir, const std::string& folder, const std::string& temporary, const std::string& extension)
{
    int error = 0;
    // Up to 8 fresh names are tried, and a new one is tried only after EEXIST. Any other error
    // ends the loop, and the temporary file is then removed, so no .part file stays behind.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = freshName(extension);
        if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0)
            return {folder + "/" + name, nullptr};
        error = errno;
        if (error == EEXIST)
            continue;
        if (error != EINVAL && error != ENOSYS)
            break;
        // A file system without no-replace renames: a second link, which fails on a taken name.
        if (::linkat(dir, temporary.c_str(), dir, name.c_str(), 0) == 0) {
            ::unlinkat(dir, temporary.c_str(), 0);
            return {folder + "/" + name, nullptr};
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    ::unlinkat(dir, temporary.c_str(), 0);
    return {{}, systemFailure("the file cannot be named in " + folder, error ? error : EEXIST)};
}

} // namespace

std::string SnapOutbox::path()
{
    // Takes the first Documents URL and swaps its last component for Outbox. With no Documents
    // folder the result is empty, which openFolder() refuses.
    auto documents = NSFileManager::defaultManager()->URLsForDirectory(NSDocumentDirectory, NSUserDomainMask);
    if (documents.empty())
        return {};
    // Beside Documents, not in it: Documents is emptied at every launch.
    return documents.front()->URLByDeletingLastPathComponent()->URLByAppendingPathComponent("Outbox")->path();
}

std::vector<std::string> SnapOutbox::handOffCommand()
{
    std::vector<std::string> parts;
    const char* setting = std::getenv("ZYM_SHARE_COMMAND");
    if (!setting)
        return parts;
    std::string part;
    // Splits at spaces and tabs and drops empty runs: "  a  b " gives {"a", "b"}. A blank or
    // whitespace-only setting gives an empty list.
    for (const char* c = setting;; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\0') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
            if (*c == '\0')
                break;
        } else {
            part += *c;
        }
    }
    return parts;
}

std::string SnapOutbox::safeExtension(const std::string& extension, const std::string& fallback)
{
    // Example: "JPG" gives "jpg"; "tar.gz" (it has a dot) or "mpeg4video" (10 characters) gives
    // the fallback.
    if (extension.empty() || extension.size() > 8)
        return fallback;
    std::string lower;
    for (unsigned char c : extension) {
        if (!std::isalnum(c) || c >= 0x80)
            return fallback;
        lower += static_cast<char>(std::tolower(c));
    }
    return lower;
}

SnapOutbox::Placed SnapOutbox::writeData(const std::string& folder, const NSDataPtr& data, const std::string& extension)
{
    if (!data)
        return {{}, failure(SnapAPIErrorNoContent, "there are no bytes to write")};
    NSErrorPtr error;
    FileDescriptor dir(openFolder(folder, error));
    if (dir.get() < 0)
        return {{}, error};
    const std::string temporary = temporaryName(extension);
    // The flags give a new file only this user can read, never an existing file and never one
    // reached through a link of the same name.
    FileDescriptor out(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return {{}, systemFailure("a file cannot be made in " + folder, errno)};
    // fsync and a checked close come before publishing, so a file gets its final name only once
    // its bytes are written. errno is saved before unlinkat can change it.
    if (!writeAll(out.get(), data->bytes(), data->length()) || ::fsync(out.get()) != 0 || !out.close()) {
        const int e = errno;
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return {{}, systemFailure("the file cannot be written in " + folder, e)};
    }
    return publish(dir.get(), folder, temporary, extension);
}

SnapOutbox::Placed SnapOutbox::placeFile(const std::string& folder, const std::string& source, const std::string& extension)
{
    // The source is checked before the folder is touched, so a missing, odd or empty source fails
    // without creating the folder.
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0)
        return {{}, failure(SnapAPIErrorNoContent, "the file " + source + " cannot be read: " + std::strerror(errno))};
    struct stat st{};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {{}, failure(SnapAPIErrorNoContent, "the file " + source + " is not a regular file")};
    if (st.st_size == 0)
        return {{}, failure(SnapAPIErrorNoContent, "the file " + source + " is empty")};
    NSErrorPtr error;
    FileDescriptor dir(openFolder(folder, error));
    if (dir.get() < 0)
        return {{}, error};
    const std::string temporary = temporaryName(extension);
    // A file of its own, never a second name for the user's file: whatever the hand-off command
    // does to it (edits, truncates) leaves the original alone. A clone shares the blocks until
    // either side writes, so it costs no copy where the file system offers one.
    FileDescriptor out(::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return {{}, systemFailure("a file cannot be made in " + folder, errno)};
    // FICLONE shares the source's blocks where the file system allows it. On any failure the copy
    // falls back to copyAll().
    const bool cloned = ::ioctl(out.get(), FICLONE, in.get()) == 0;
    if ((!cloned && !copyAll(in.get(), out.get())) || ::fsync(out.get()) != 0 || !out.close()) {
        const int e = errno;
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return {{}, systemFailure("the file " + source + " cannot be copied to " + folder, e)};
    }
    return publish(dir.get(), folder, temporary, extension);
}

NSErrorPtr SnapOutbox::startCommand(const std::vector<std::string>& command, const std::string& file)
{
    if (command.empty())
        return failure(SnapAPIErrorCommandFailed, "there is no hand-off command");
    std::vector<std::string> arguments = command;
    arguments.push_back(file);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The command starts clean: no signal blocked or ignored because this process does so.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // posix_spawnp searches PATH when the program name has no slash. It reports failure by its
    // return value, not by errno.
    const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return failure(SnapAPIErrorCommandFailed,
                       "the hand-off command " + command.front() + " cannot be started: " + std::strerror(error));

    // The detached thread keeps its own copy of the program name for its log lines. It waits for
    // that one pid, retries on EINTR, and logs nothing for a zero exit or a failed wait.
    std::thread([pid, program = command.front()] {
        int status = 0;
        pid_t waited;
        do {
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        if (waited != pid)
            return;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            NSLog("share kit: the hand-off command %s ended with status %d", program.c_str(), WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            NSLog("share kit: the hand-off command %s was ended by signal %d", program.c_str(), WTERMSIG(status));
    }).detach();
    return nullptr;
}
