/*
 * Makes immutable byte buffers that own a vector, borrow the caller's memory, or adopt memory from
 * malloc that the destructor frees. bytes() always returns m_data, whichever of these holds the
 * bytes. Whole files are read and written with POSIX calls.
 */
#include "foundation/NSData.h"
#include "foundation/NSLog.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NSDataPtr NSData::dataWithBytes(const void* bytes, size_t length)
{
    auto p = static_cast<const uint8_t*>(bytes);
    return std::make_shared<const NSData>(std::vector<uint8_t>(p, p + length));
}

NSDataPtr NSData::dataWithVector(std::vector<uint8_t> bytes) { return std::make_shared<const NSData>(std::move(bytes)); }

NSDataPtr NSData::dataWithBytesNoCopy(void* bytes, size_t length, bool freeWhenDone)
{
    return std::make_shared<const NSData>(bytes, length, freeWhenDone);
}

// Null bytes point m_data at the empty member vector and force length 0; this relies on m_bytes
// being declared, and so built, before m_data.
NSData::NSData(void* bytes, size_t length, bool freeWhenDone)
    : m_data(bytes ? static_cast<const uint8_t*>(bytes) : m_bytes.data())
    , m_length(bytes ? length : 0)
    , m_adopted(freeWhenDone ? bytes : nullptr)
{
}

// m_adopted is null unless freeWhenDone was set, and free(nullptr) does nothing.
NSData::~NSData() { std::free(m_adopted); }

NSDataPtr NSData::dataWithContentsOfFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        NSLog("cannot read %s: %s", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat st{};
    // Only regular files are read; a folder, pipe or device is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        NSLog("cannot read %s: not a regular file", path.c_str());
        ::close(fd);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint: reading runs until read returns 0, so a file that changes size is
    // still read to its end.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            NSLog("cannot read %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            return nullptr;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return dataWithVector(std::move(bytes));
}

bool NSData::writeToFile(const std::string& path, bool atomically) const
{
    // For "a.json" in process 4242 the temporary is "a.json.tmp-4242", in the same folder, so
    // rename replaces the file in one step.
    std::string target = atomically ? path + ".tmp-" + std::to_string(getpid()) : path;
    // O_NOFOLLOW refuses to write through a symbolic link at the target name.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < m_length) {
        ssize_t n = ::write(fd, m_data + done, m_length - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure, so the loop cannot spin. Without atomically the
        // target is the path itself, so a failed write removes it.
        if (n <= 0) {
            ::close(fd);
            ::unlink(target.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // fsync comes before rename, so the name is moved only onto contents already on disk; an error
    // on close also fails.
    if ((atomically && ::fsync(fd) != 0) || ::close(fd) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    if (atomically && ::rename(target.c_str(), path.c_str()) != 0) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}
