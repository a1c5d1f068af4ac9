/*
 * Builds and transforms URLs of two kinds. File URLs keep a normalized, percent-decoded absolute
 * path and produce their text on demand. Other URLs keep the text exactly as given, plus a decoded
 * copy of its path. URLWithString checks text before splitting it, and every general URL derived
 * here is re-parsed through it by withPath, so results pass the same checks. Component edits go
 * through workingPath, then the string helpers here, then withPath. Failures log a line and return
 * null, and several no-op edits return the same object.
 */
#include "foundation/NSURL.h"
#include "foundation/NSLog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// What a path may hold unescaped: unreserved, sub-delims, ":", "@" and the separator.
bool isPathCharacter(unsigned char c) { return isUnreserved(c) || (c != 0 && std::strchr("!$&'()*+,;=:@/", c) != nullptr); }

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percentEncode(const std::string& text, bool keepSlash)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // With keepSlash false a "/" becomes %2F, so it stays inside one component. Bytes outside
        // the path set are written as two upper-case hex digits; for example, a space becomes %20.
        if (isPathCharacter(c) && (keepSlash || c != '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// The text has been checked already: every "%" starts a valid escape.
std::string percentDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Decodes each "%XY" into one byte; for example, "%2F" gives "/".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// For absolute paths: drops repeated slashes, "." components and a trailing slash; keeps "..".
std::string normalizedPath(const std::string& path)
{
    std::string out;
    size_t i = 0;
    // Example: "//a/./b/" becomes "/a/b", and an empty or all-slash path becomes "/".
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string_view part(path.data() + i, end - i);
        if (part != ".") {
            out += '/';
            out += part;
        }
        i = end;
    }
    return out.empty() ? "/" : out;
}

bool isDirectoryOnDisk(const std::string& path)
{
    struct stat st{};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

size_t lastComponentStart(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string lastComponentOf(const std::string& path)
{
    if (path == "/")
        return path;
    return path.substr(lastComponentStart(path));
}

// Offset of the extension's dot in the last component, or npos.
size_t extensionDot(const std::string& path)
{
    size_t start = lastComponentStart(path);
    size_t dot = path.rfind('.');
    // A dot that starts the component (".profile"), ends it ("a."), or lies in an earlier
    // component ("/a.b/c", where rfind finds offset 2 but the component starts at 5) gives no
    // extension.
    if (dot == std::string::npos || dot <= start || dot + 1 == path.size())
        return std::string::npos;
    return dot;
}

std::string appendComponents(const std::string& path, const std::string& components)
{
    std::string out = path;
    size_t i = 0;
    // Empty components are dropped and exactly one slash joins each part. For example, "/a" plus
    // "b//c" gives "/a/b/c", and "" plus "b" gives "/b".
    while (i < components.size()) {
        if (components[i] == '/') {
            ++i;
            continue;
        }
        size_t end = components.find('/', i);
        if (end == std::string::npos)
            end = components.size();
        if (out.empty() || out.back() != '/')
            out += '/';
        out.append(components, i, end - i);
        i = end;
    }
    return out;
}

std::string deletingLastComponent(const std::string& path)
{
    if (path.empty() || path == "/")
        return path;
    size_t slash = path.rfind('/');
    // A relative path with one component ("a") leaves the empty path.
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the path of a general URL starts and ends in its text.
struct URLParts {
    size_t pathStart = 0;
    size_t pathEnd = 0;
};

URLParts splitURL(const std::string& text)
{
    URLParts parts;
    size_t colon = text.find(':');
    size_t start = colon + 1;
    if (text.compare(start, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", start + 2);
        start = end == std::string::npos ? text.size() : end;
    }
    size_t end = text.find_first_of("?#", start);
    parts.pathStart = start;
    parts.pathEnd = end == std::string::npos ? text.size() : end;
    return parts;
}

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

} // namespace

NSURLPtr NSURL::make(std::string scheme, std::string path, std::string text, bool isDirectory)
{
    return std::make_shared<NSURL>(Token(), std::move(scheme), std::move(path), std::move(text), isDirectory);
}

NSURLPtr NSURL::makeFileURL(const std::string& absolutePath, bool isDirectory)
{
    return make("file", normalizedPath(absolutePath), std::string(), isDirectory);
}

namespace {

// False (logged) when the path cannot name a file.
bool absolutePath(const std::string& path, std::string& absolute)
{
    // The path is later passed as a C string, so an embedded NUL would silently cut it short.
    if (path.empty() || hasNul(path)) {
        NSLog("cannot make a file URL from %s path", path.empty() ? "an empty" : "a NUL-holding");
        return false;
    }
    if (path[0] == '/') {
        absolute = path;
        return true;
    }
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) {
        NSLog("cannot make a file URL for %s: current folder unknown: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // A relative path is joined to the current folder; makeFileURL then normalizes away "." and
    // doubled slashes.
    absolute = std::string(cwd) + "/" + path;
    return true;
}

} // namespace

NSURLPtr NSURL::fileURLWithPath(const std::string& path)
{
    std::string absolute;
    if (!absolutePath(path, absolute))
        return nullptr;
    // A trailing slash marks a folder without asking the disk; otherwise stat decides.
    return makeFileURL(absolute, path.back() == '/' || isDirectoryOnDisk(absolute));
}

NSURLPtr NSURL::fileURLWithPath(const std::string& path, bool isDirectory)
{
    std::string absolute;
    if (!absolutePath(path, absolute))
        return nullptr;
    return makeFileURL(absolute, isDirectory);
}

NSURLPtr NSURL::URLWithString(const std::string& text)
{
    // Log only a bounded, printable excerpt of what we were given.
    auto reject = [&text](const char* why) -> NSURLPtr {
        std::string shown;
        for (size_t i = 0; i < text.size() && i < 200; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
        }
        NSLog("not a valid URL (%s): \"%s%s\"", why, shown.c_str(), text.size() > 200 ? "..." : "");
        return nullptr;
    };
    if (text.empty())
        return reject("empty");
    // Every "%" is checked here to start a full escape, which is the precondition percentDecode
    // relies on.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return reject("control character");
        if (c == ' ' || c >= 0x80 || std::strchr("\"<>\\^`{|}", c))
            return reject("character that must be percent-encoded");
        if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0))
            return reject("bad percent escape");
    }
    size_t colon = text.find(':');
    auto schemeChar = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
    // The scheme must start with a letter and is stored lower-cased; for example, "HTTP:" becomes
    // "http".
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return reject("no scheme");
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!schemeChar(c))
            return reject("no scheme");
        scheme += static_cast<char>(std::tolower(c));
    }
    URLParts parts = splitURL(text);
    std::string path = percentDecode(text.substr(parts.pathStart, parts.pathEnd - parts.pathStart));
    if (scheme != "file")
        return make(scheme, path, text, !path.empty() && path.back() == '/');

    if (text.compare(colon + 1, 2, "//") == 0) {
        std::string host = text.substr(colon + 3, parts.pathStart - colon - 3);
        for (char& c : host)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!host.empty() && host != "localhost")
            return reject("file URL of another host");
    }
    if (parts.pathEnd != text.size())
        return reject("file URL with a query or fragment");
    if (path.empty() || path[0] != '/' || hasNul(path))
        return reject("file URL without an absolute path");
    // The path goes through makeFileURL, so it is stored normalized and decoded.
    return makeFileURL(path, path.back() == '/');
}

std::string NSURL::absoluteString() const
{
    if (!isFileURL())
        return m_text;
    std::string out = "file://" + percentEncode(m_path, true);
    if (m_isDirectory && m_path != "/")
        out += '/';
    return out;
}

std::vector<std::string> NSURL::pathComponents() const
{
    std::vector<std::string> out;
    // Example: "/a//b/" gives "/", "a" and "b"; empty components are skipped.
    if (!m_path.empty() && m_path[0] == '/')
        out.push_back("/");
    size_t i = 0;
    while (i < m_path.size()) {
        size_t end = m_path.find('/', i);
        if (end == std::string::npos)
            end = m_path.size();
        if (end > i)
            out.push_back(m_path.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

std::string NSURL::lastPathComponent() const
{
    std::string path = m_path;
    // Trailing slashes go first, so "/a/" gives "a" while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return lastComponentOf(path);
}

std::string NSURL::pathExtension() const
{
    std::string last = lastPathComponent();
    size_t dot = extensionDot(last);
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

NSURLPtr NSURL::withPath(const std::string& path, bool isDirectory) const
{
    if (isFileURL())
        return makeFileURL(path, isDirectory);
    // General URLs are rebuilt as text and parsed again, so they are checked like any other.
    URLParts parts = splitURL(m_text);
    // Only the path span is replaced; scheme, authority, query and fragment are copied unchanged,
    // and the result may fail the re-parse and be null.
    std::string text = m_text.substr(0, parts.pathStart) + path + (isDirectory && (path.empty() || path.back() != '/') ? "/" : "")
        + m_text.substr(parts.pathEnd);
    return URLWithString(text);
}

namespace {

// The path that component operations work on: decoded for file URLs, as written for others
// (so an escaped "/" inside a component stays one component); without a trailing slash.
std::string workingPath(const NSURL& url, const std::string& text)
{
    std::string path;
    if (url.isFileURL()) {
        path = url.path();
    } else {
        URLParts parts = splitURL(text);
        path = text.substr(parts.pathStart, parts.pathEnd - parts.pathStart);
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

NSURLPtr NSURL::URLByAppendingPathComponent(const std::string& component) const
{
    bool isDirectory = !component.empty() && component.back() == '/';
    // The disk is asked only when no trailing slash already decides; a NUL-holding component is
    // left for the overload below to reject.
    if (isFileURL() && !isDirectory && !hasNul(component))
        isDirectory = isDirectoryOnDisk(appendComponents(m_path, component));
    return URLByAppendingPathComponent(component, isDirectory);
}

NSURLPtr NSURL::URLByAppendingPathComponent(const std::string& component, bool isDirectory) const
{
    if (hasNul(component)) {
        NSLog("cannot append a path component holding a NUL byte to %s", absoluteString().c_str());
        return nullptr;
    }
    // An empty or all-slash component changes nothing.
    if (component.find_first_not_of('/') == std::string::npos)
        return shared_from_this();
    // File paths are stored decoded, so components go in raw; general URLs get them encoded,
    // keeping "/" so "a/b" adds two components.
    std::string added = isFileURL() ? component : percentEncode(component, true);
    return withPath(appendComponents(workingPath(*this, m_text), added), isDirectory);
}

NSURLPtr NSURL::URLByDeletingLastPathComponent() const
{
    std::string path = workingPath(*this, m_text);
    if (path.empty() || path == "/")
        return shared_from_this();
    // The parent is always a directory. For example, "/a/b" becomes "/a", "/a" becomes "/", and a
    // one-component relative path becomes empty.
    return withPath(deletingLastComponent(path), true);
}

NSURLPtr NSURL::URLByDeletingPathExtension() const
{
    std::string path = workingPath(*this, m_text);
    size_t dot = extensionDot(path);
    if (dot == std::string::npos)
        return shared_from_this();
    // Only the last extension goes, and the directory flag is kept; for example, "/a/b.tar.gz"
    // becomes "/a/b.tar".
    return withPath(path.substr(0, dot), m_isDirectory);
}

NSURLPtr NSURL::URLByAppendingPathExtension(const std::string& extension) const
{
    if (extension.empty())
        return shared_from_this();
    std::string path = workingPath(*this, m_text);
    // An extension must not add a component, and the root or an empty path has no name to extend.
    if (extension.find('/') != std::string::npos || hasNul(extension) || path.empty() || path == "/") {
        NSLog("cannot append the extension \"%s\" to %s", extension.c_str(), absoluteString().c_str());
        return nullptr;
    }
    return withPath(path + "." + (isFileURL() ? extension : percentEncode(extension, false)), m_isDirectory);
}
