/*
 * Finds the photo library folder and lists the photos and videos in it. defaultLocation() takes
 * the --photo-library option, then ZYM_PHOTO_LIBRARY, then the user's pictures folder with the
 * bundled demo folder as fallback. libraryAtLocation() scans the chosen folder and turns to the
 * fallback when the first lists nothing. scan() resolves the root and walks it by descriptors,
 * classifies each file by its first bytes through sniffContents(), and sorts newest first.
 * openItem() later checks that an item's file still lies inside its library. Only the option's
 * value is shared, behind a mutex.
 */
#include "photos/PhotoLibrary.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSPathUtilities.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex g_settingMutex;
std::string g_libraryPath; // from the program's option

// Example: "a/Photo.JPG" gives "jpg". ".jpg", "name." and "dir.d/name" give empty, the last
// because its only dot comes before the slash.
std::string lowercaseExtension(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // ".jpg" is a hidden file's whole name, not an extension.
    if (dot == std::string::npos || dot <= start || dot + 1 == name.size())
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

bool nameSaysImage(const std::string& ext)
{
    static const std::set<std::string> kImages = {"jpg", "jpeg", "jpe", "jfif", "png", "webp", "heic", "heif",
                                                  "hif", "avif", "gif", "tif", "tiff", "bmp", "dng", "jxl"};
    return kImages.count(ext) > 0;
}

bool nameSaysMovie(const std::string& ext)
{
    static const std::set<std::string> kMovies = {"mp4", "m4v", "mov", "qt", "mkv", "webm", "avi", "mpg", "mpeg",
                                                  "mts", "m2ts", "3gp", "3g2", "wmv", "flv", "ogv"};
    return kMovies.count(ext) > 0;
}

// Bounds-checked: it gives false, rather than reading past the end, when fewer than at +
// text.size() bytes are there.
bool starts(const uint8_t* b, size_t n, size_t at, std::string_view text)
{
    return n >= at + text.size() && std::memcmp(b + at, text.data(), text.size()) == 0;
}

// Most significant byte first: 00 00 00 18 gives 24.
uint32_t bigEndian32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }

// An ISO media file ("ftyp" box): its brands say picture (HEIF, AVIF), sound only, or video.
std::optional<PhotoLibrary::MediaKind> kindOfIsoMedia(const uint8_t* b, size_t n, bool& audioOnly)
{
    static const std::set<std::string> kImageBrands = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                       "mif1", "mif2", "msf1", "avif", "avis"};
    static const std::set<std::string> kAudioBrands = {"M4A ", "M4B ", "M4P ", "F4A ", "F4B "};
    static const std::set<std::string> kVideoBrands = {"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41",
                                                       "mp42", "avc1", "qt  ", "M4V ", "3gp4", "3gp5", "3gp6",
                                                       "3g2a", "dash", "f4v "};
    // The caller guarantees at least 12 bytes. Bytes 8 to 11 are the major brand: a picture brand
    // decides at once, and a sound-only brand sets audioOnly so the caller lists nothing.
    const std::string major(reinterpret_cast<const char*>(b + 8), 4);
    if (kImageBrands.count(major))
        return PhotoLibrary::MediaKind::Image;
    if (kAudioBrands.count(major)) {
        audioOnly = true;
        return std::nullopt;
    }
    // Compatible brands run from byte 16 to the box's end, as its first four bytes give it, capped
    // at the bytes read. Example: box size 24 with 64 bytes read checks bytes 16 and 20.
    const size_t boxEnd = std::min<size_t>(n, bigEndian32(b));
    bool image = false, video = false;
    for (size_t at = 16; at + 4 <= boxEnd; at += 4) {
        const std::string brand(reinterpret_cast<const char*>(b + at), 4);
        image = image || kImageBrands.count(brand) > 0;
        video = video || kVideoBrands.count(brand) > 0;
    }
    // A file is a picture only when some picture brand and no video brand appears; with no known
    // brand at all it counts as a movie.
    return image && !video ? PhotoLibrary::MediaKind::Image : PhotoLibrary::MediaKind::Movie;
}

// Needs the same byte at three packet starts. With packet 188 and offset 0 that is bytes 0, 188
// and 376, so reading fewer bytes gives false.
bool isTransportStream(const uint8_t* b, size_t n, size_t packet, size_t offset)
{
    for (size_t i = 0; i < 3; ++i)
        if (n <= offset + i * packet || b[offset + i * packet] != 0x47)
            return false;
    return true;
}

// State shared down one scan's recursion. seen holds device and inode pairs, so a file reached
// through hard links or symbolic links is listed once. filesLookedAt counts regular files and
// links against maximumItems.
struct ScanState {
    std::string root; // as given, for the items' paths
    std::string realRoot; // links resolved, to tell where a link leads
    std::vector<PhotoLibrary::Item> items;
    std::set<std::pair<dev_t, ino_t>> seen;
    size_t filesLookedAt = 0;
    bool tooMany = false;
};

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A path is inside only when the root is followed by a slash, so /a/bc is not inside /a and the
// root is not inside itself. With root / every path is inside.
bool insideRoot(const std::string& realPath, const std::string& realRoot)
{
    if (realRoot == "/")
        return true;
    return realPath.size() > realRoot.size() && realPath.compare(0, realRoot.size(), realRoot) == 0
        && realPath[realRoot.size()] == '/';
}

// Reads the first bytes of an open regular file and lists it when it is a photo or a video.
void examineFile(ScanState& state, int fd, const struct stat& st, const std::string& name)
{
    // The first name to reach a file wins. Names are sorted in each folder and the walk is
    // depth-first, so the same name wins on each scan.
    if (!state.seen.insert({st.st_dev, st.st_ino}).second)
        return;
    uint8_t head[PhotoLibrary::sniffLength];
    size_t got = 0;
    bool readFailed = false;
    // Reads until the buffer is full, the file ends or an error occurs, retrying interrupted
    // reads; a short file simply gives fewer bytes.
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readFailed = true;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // After a read error no bytes are sniffed, so only the name can list the file, and then as not
    // decodable.
    PhotoLibrary::Sniffed sniffed = PhotoLibrary::sniffContents(readFailed ? nullptr : head, readFailed ? 0 : got, name);
    if (!sniffed.kind)
        return;
    PhotoLibrary::Item item;
    item.path = joinPath(state.root, name);
    item.name = name;
    item.libraryFolder = state.realRoot;
    item.kind = *sniffed.kind;
    item.decodable = sniffed.decodable && !readFailed;
    item.modificationTime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    item.fileSize = uint64_t(st.st_size);
    state.items.push_back(std::move(item));
}

// A file the user can see the name of but not open is listed as unreadable when its name says
// photo or video.
void listUnopenable(ScanState& state, const struct stat& st, const std::string& name)
{
    // With no bytes only the extension decides. The seen check comes second, so a name that is not
    // listed does not claim the inode.
    PhotoLibrary::Sniffed sniffed = PhotoLibrary::sniffContents(nullptr, 0, name);
    if (!sniffed.kind || !state.seen.insert({st.st_dev, st.st_ino}).second)
        return;
    PhotoLibrary::Item item;
    item.path = joinPath(state.root, name);
    item.name = name;
    item.libraryFolder = state.realRoot;
    item.kind = *sniffed.kind;
    item.decodable = false;
    item.modificationTime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    item.fileSize = uint64_t(st.st_size);
    state.items.push_back(std::move(item));
}

void scanFolder(ScanState& state, int dirFd, const std::string& prefix, int depth)
{
    // fdopendir takes over dirFd and closedir below closes it; on failure it is closed here, so
    // every path releases the descriptor.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    // Sorted, so that which of two links to one file is listed does not depend on the disk.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // ".", ".." and hidden entries
        names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());

    for (const std::string& entryName : names) {
        if (state.tooMany)
            break;
        const std::string name = prefix.empty() ? entryName : prefix + "/" + entryName;
        struct stat st{};
        // A link is seen as a link, so it is followed only through the checked branch below.
        if (fstatat(dirfd(dir), entryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // Folders deeper than maximumFolderDepth are skipped, not failed; the top folder is
            // depth 0.
            if (depth >= PhotoLibrary::maximumFolderDepth)
                continue;
            int sub = openat(dirfd(dir), entryName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                scanFolder(state, sub, name, depth + 1);
            continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            continue;
        // Every regular file and link counts, listed or not. The one past maximumItems stops this
        // folder, and tooMany stops each folder above it too.
        if (++state.filesLookedAt > PhotoLibrary::maximumItems) {
            state.tooMany = true;
            break;
        }
        int fd = -1;
        if (S_ISLNK(st.st_mode)) {
            // Only to a file inside the library: never out of it, never to a folder.
            const std::string linkPath = joinPath(state.realRoot, name);
            char resolved[PATH_MAX];
            // realpath follows the whole chain, and the link is kept only when its end lies under
            // realRoot. The path is built from realRoot, so the link resolves even when root was
            // given through a link.
            if (!realpath(linkPath.c_str(), resolved) || !insideRoot(resolved, state.realRoot))
                continue;
            // O_NONBLOCK keeps a link that resolves to a FIFO from blocking the open; the fstat
            // below then drops it.
            fd = ::open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } else {
            fd = openat(dirfd(dir), entryName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (fd < 0) {
            // Only a regular file that cannot be opened is listed by name; a link that cannot be
            // opened is dropped.
            if (S_ISREG(st.st_mode))
                listUnopenable(state, st, name);
            continue;
        }
        // What was opened may differ from what was looked at: decide on what was opened.
        struct stat opened{};
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
            examineFile(state, fd, opened, name);
        ::close(fd);
    }
    closedir(dir);
}

std::string homeFolder() { return NSHomeDirectory(); }

// One value of user-dirs.dirs: "$HOME/Pictures" or "/abs/path", with backslash escapes.
std::string userDirsValue(const std::string& raw, const std::string& home)
{
    std::string text = raw;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            value += text[++i];
        } else if (text.compare(i, 5, "$HOME") == 0 && (i + 5 == text.size() || text[i + 5] == '/')) {
            value += home;
            i += 4;
        } else {
            value += text[i];
        }
    }
    return value;
}

std::string trimmedTrailingSlashes(std::string path)
{
    // "/a//" gives "/a", while "/" stays as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

PhotoLibraryPtr scan(const std::string& folder, bool demo)
{
    ScanState state;
    state.root = trimmedTrailingSlashes(folder);
    // An empty setting gives an empty library rather than a scan of the working folder.
    if (state.root.empty())
        return std::make_shared<PhotoLibrary>(state.root, std::vector<PhotoLibrary::Item>{}, demo);
    char resolved[PATH_MAX];
    // The root is resolved once; realRoot is what links, and later openItem(), are checked
    // against.
    if (!realpath(state.root.c_str(), resolved)) {
        NSLog("photo library %s: %s", state.root.c_str(), std::strerror(errno));
        return std::make_shared<PhotoLibrary>(state.root, std::vector<PhotoLibrary::Item>{}, demo);
    }
    state.realRoot = resolved;
    int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        NSLog("photo library %s: %s", state.root.c_str(), std::strerror(errno));
        return std::make_shared<PhotoLibrary>(state.root, std::vector<PhotoLibrary::Item>{}, demo);
    }
    scanFolder(state, fd, "", 0);
    if (state.tooMany)
        NSLog("photo library %s: more than %zu files; showing what the first %zu hold", state.root.c_str(),
              PhotoLibrary::maximumItems, PhotoLibrary::maximumItems);
    // Newest modification time first; equal times are ordered by relative name, so the order is
    // fixed.
    std::sort(state.items.begin(), state.items.end(), [](const PhotoLibrary::Item& a, const PhotoLibrary::Item& b) {
        if (a.modificationTime != b.modificationTime)
            return a.modificationTime > b.modificationTime;
        return a.name < b.name;
    });
    return std::make_shared<PhotoLibrary>(state.root, std::move(state.items), demo);
}

std::string absolutePath(const std::string& path)
{
    // A relative path is anchored to the working folder at the time of the call, so a later chdir
    // does not move the library. If getcwd fails, the path stays relative.
    if (path.empty() || path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

void PhotoLibrary::setLibraryPath(const std::string& path)
{
    std::lock_guard lock(g_settingMutex);
    g_libraryPath = absolutePath(path);
}

bool PhotoLibrary::readProgramOptions(int argc, char* argv[])
{
    static const std::string kOption = "--photo-library";
    // Both "--photo-library DIR" and "--photo-library=DIR" are read, and a later one overrides an
    // earlier one. Other arguments are left alone.
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (arg == kOption) {
            // A missing or empty value returns false at once and keeps any value set before it.
            if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
                NSLog("--photo-library needs a folder");
                return false;
            }
            value = argv[++i];
        } else if (arg.compare(0, kOption.size() + 1, kOption + "=") == 0) {
            value = arg.substr(kOption.size() + 1);
            if (value.empty()) {
                NSLog("--photo-library needs a folder");
                return false;
            }
        } else {
            continue;
        }
        setLibraryPath(value);
    }
    return true;
}

std::string PhotoLibrary::picturesFolder()
{
    const std::string home = homeFolder();
    if (home.empty())
        return {};
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and ~/.config under the home folder is used instead.
    const std::string config = configHome && configHome[0] == '/' ? configHome : home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line, value;
    bool set = false;
    while (std::getline(file, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        static const std::string kKey = "XDG_PICTURES_DIR=";
        if (line.compare(start, kKey.size(), kKey) != 0)
            continue;
        std::string raw = line.substr(start + kKey.size());
        // Strips trailing spaces, tabs and a carriage return. If the value is nothing but these,
        // npos + 1 wraps to 0 and the whole value is erased.
        raw.erase(raw.find_last_not_of(" \t\r") + 1);
        value = userDirsValue(raw, home);
        set = true; // the last assignment wins, as in the shell
    }
    // With no file, or no XDG_PICTURES_DIR line, the usual Pictures folder under home is used.
    if (!set)
        return home + "/Pictures";
    value = trimmedTrailingSlashes(value);
    // Pointing a user folder at the home folder itself switches it off.
    if (value.empty() || value.front() != '/' || value == trimmedTrailingSlashes(home))
        return {};
    return value;
}

std::string PhotoLibrary::demoLibraryFolder()
{
    NSBundlePtr bundle = NSBundle::mainBundle();
    return bundle ? bundle->pathForResource("DemoPhotoLibrary", "") : std::string();
}

PhotoLibrary::Location PhotoLibrary::defaultLocation()
{
    std::string chosen;
    {
        std::lock_guard lock(g_settingMutex);
        chosen = g_libraryPath;
    }
    if (chosen.empty())
        if (const char* env = std::getenv("ZYM_PHOTO_LIBRARY"); env && *env)
            chosen = absolutePath(env);
    // An explicit choice has no fallback, so it is scanned even when it is missing or empty.
    if (!chosen.empty())
        return {chosen, {}};
    return {picturesFolder(), demoLibraryFolder()};
}

PhotoLibraryPtr PhotoLibrary::libraryAtLocation(const Location& location)
{
    if (location.fallback.empty())
        return scan(location.folder, false);
    // With a fallback, the folder counts only if it is a directory that yields items; otherwise
    // the demo folder is scanned and marked as demo.
    if (!location.folder.empty()) {
        struct stat st{};
        if (stat(location.folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            PhotoLibraryPtr library = scan(location.folder, false);
            if (!library->items().empty())
                return library;
        }
    }
    return scan(location.fallback, true);
}

PhotoLibraryPtr PhotoLibrary::defaultLibrary() { return libraryAtLocation(defaultLocation()); }

PhotoLibraryPtr PhotoLibrary::libraryAtPath(const std::string& path) { return scan(absolutePath(path), false); }

int PhotoLibrary::openItem(const Item& item, std::string& error, std::string* resolvedPath)
{
    // Opens by the listed path, which may be a link. O_NONBLOCK keeps a FIFO put there since the
    // scan from blocking the open.
    int fd = ::open(item.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // Where the descriptor really leads: the kernel's own record of the file that was opened.
    char opened[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not terminate its result, so one byte is kept free and the terminator is set
    // below.
    const ssize_t length = ::readlink(self.c_str(), opened, sizeof opened - 1);
    struct stat st{};
    if (length <= 0 || ::fstat(fd, &st) != 0) {
        error = "what was opened cannot be told";
        ::close(fd);
        return -1;
    }
    opened[length] = '\0';
    if (!item.libraryFolder.empty() && !insideRoot(opened, item.libraryFolder)) {
        error = std::string("it leads out of the library, to ") + opened;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return -1;
    }
    if (resolvedPath)
        *resolvedPath = opened;
    return fd;
}

PhotoLibrary::Sniffed PhotoLibrary::sniffContents(const uint8_t* b, size_t n, const std::string& fileName)
{
    using K = MediaKind;
    // A null buffer counts as no bytes, so only the name can decide.
    if (!b)
        n = 0;
    // Pictures we decode.
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return {K::Image, true};
    if (starts(b, n, 0, "\x89PNG\r\n\x1a\n"))
        return {K::Image, true};
    if (starts(b, n, 0, "RIFF") && starts(b, n, 8, "WEBP"))
        return {K::Image, true};
    // ISO media: HEIF pictures and MPEG-4 or QuickTime videos.
    if (n >= 12 && starts(b, n, 4, "ftyp") && bigEndian32(b) >= 12) {
        bool audioOnly = false;
        auto kind = kindOfIsoMedia(b, n, audioOnly);
        if (audioOnly)
            return {};
        return {kind, true};
    }
    // QuickTime files from before "ftyp".
    for (const char* atom : {"moov", "mdat", "wide", "free", "skip", "pnot"})
        if (starts(b, n, 4, atom) && nameSaysMovie(lowercaseExtension(fileName)))
            return {K::Movie, true};
    // Other video containers.
    if (n >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3)
        return {K::Movie, true}; // Matroska, WebM
    if (starts(b, n, 0, "RIFF") && starts(b, n, 8, "AVI "))
        return {K::Movie, true};
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA)
        return {K::Movie, true}; // MPEG program stream
    // Two packet layouts are accepted: plain 188-byte packets, or 192-byte packets with the
    // checked byte 4 bytes into each.
    if (isTransportStream(b, n, 188, 0) || isTransportStream(b, n, 192, 4))
        return {K::Movie, true};
    if (starts(b, n, 0, "FLV\x01"))
        return {K::Movie, true};
    if (starts(b, n, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
        return {K::Movie, true}; // Windows Media
    // Pictures in formats we do not decode.
    if (starts(b, n, 0, "GIF87a") || starts(b, n, 0, "GIF89a") || starts(b, n, 0, std::string_view("II*\0", 4))
        || starts(b, n, 0, std::string_view("MM\0*", 4)) || starts(b, n, 0, std::string_view("\xFF\x0A", 2))
        || starts(b, n, 4, "JXL "))
        return {K::Image, false};
    // Nothing in the contents: the name decides whether it is listed (as unreadable).
    const std::string ext = lowercaseExtension(fileName);
    if (nameSaysImage(ext))
        return {K::Image, false};
    if (nameSaysMovie(ext))
        return {K::Movie, false};
    return {};
}
