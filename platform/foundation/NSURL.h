#pragma once
// URLs: file URLs for paths on this machine, and general URLs (scheme:rest) for opening.

#include <memory>
#include <string>
#include <vector>

class NSURL;
using NSURLPtr = std::shared_ptr<const NSURL>;

class NSURL : public std::enable_shared_from_this<NSURL> {
public:
    // A file URL for an absolute or relative path (relative paths are made absolute against the
    // current directory); repeated slashes, trailing slashes and "." components are dropped, ".."
    // is kept as written. Without `isDirectory`, a path ending in "/" or naming an existing folder
    // is a folder. Null (with a log line) for an empty path or one holding a NUL byte.
    static NSURLPtr fileURLWithPath(const std::string& path);
    static NSURLPtr fileURLWithPath(const std::string& path, bool isDirectory);
    // Parses "scheme:..." text. Null (with a log line) when it is not a well-formed URL: no valid
    // scheme, a control character, a space or a character that must be percent-encoded, a bad
    // "%" escape, or a "file:" URL that names another host or carries a query or fragment.
    // "file:" URLs become file URLs with their path decoded.
    static NSURLPtr URLWithString(const std::string& text);

    bool isFileURL() const { return m_scheme == "file"; }
    // Lower case.
    const std::string& scheme() const { return m_scheme; }
    // For file URLs the decoded path; for others the decoded path part of the URL.
    const std::string& path() const { return m_path; }
    // "file:///a/b%20c" for file URLs (percent-encoded, "/" at the end for folders), the text
    // itself for others.
    std::string absoluteString() const;
    NSURLPtr absoluteURL() const { return shared_from_this(); }
    // "/a/b" gives "/", "a", "b".
    std::vector<std::string> pathComponents() const;
    // "/" for the root; empty when there is no path.
    std::string lastPathComponent() const;
    // "jpg" for "a.b.jpg"; empty for "a", ".profile" and "a.".
    std::string pathExtension() const;
    // `component` may hold several components ("a/b"); an empty one gives the same URL. Null when
    // it holds a NUL byte.
    NSURLPtr URLByAppendingPathComponent(const std::string& component) const;
    NSURLPtr URLByAppendingPathComponent(const std::string& component, bool isDirectory) const;
    // The parent folder; the root stays the root.
    NSURLPtr URLByDeletingLastPathComponent() const;
    NSURLPtr URLByDeletingPathExtension() const;
    // "clip.MOV" + "mp4" gives "clip.MOV.mp4". Null (with a log line) for an extension holding a
    // "/" or a NUL byte, or for a URL without a last component.
    NSURLPtr URLByAppendingPathExtension(const std::string& extension) const;
    bool hasDirectoryPath() const { return m_isDirectory; }

    bool operator==(const NSURL& other) const { return absoluteString() == other.absoluteString(); }

    // Only the factories above can make one (they check what this takes as given), so every URL
    // is owned by a shared pointer.
    class Token {
        friend class NSURL;
        Token() = default;
    };
    NSURL(Token, std::string scheme, std::string path, std::string text, bool isDirectory)
        : m_scheme(std::move(scheme)), m_path(std::move(path)), m_text(std::move(text)), m_isDirectory(isDirectory) {}

private:
    static NSURLPtr make(std::string scheme, std::string path, std::string text, bool isDirectory);
    static NSURLPtr makeFileURL(const std::string& absolutePath, bool isDirectory);
    NSURLPtr withPath(const std::string& path, bool isDirectory) const;

    std::string m_scheme;
    std::string m_path;
    std::string m_text; // the whole URL as given, for non-file URLs
    bool m_isDirectory = false;
};
