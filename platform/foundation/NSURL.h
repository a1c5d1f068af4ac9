#pragma once
// URLs: file URLs for paths on this machine, and general URLs (scheme:rest) for opening.

#include <memory>
#include <string>
#include <vector>

class NSURL;
using NSURLPtr = std::shared_ptr<const NSURL>;

class NSURL {
public:
    // A file URL for an absolute or relative path (relative paths are made absolute against the
    // current directory); trailing slashes and "." components are dropped.
    static NSURLPtr fileURLWithPath(const std::string& path);
    static NSURLPtr fileURLWithPath(const std::string& path, bool isDirectory);
    // Parses "scheme:..." text; null when it is not a well-formed URL.
    static NSURLPtr URLWithString(const std::string& text);

    bool isFileURL() const;
    const std::string& scheme() const { return m_scheme; }
    // For file URLs the decoded path; for others the path part of the URL.
    const std::string& path() const { return m_path; }
    // "file:///a/b%20c" for file URLs (percent-encoded), the text itself for others.
    std::string absoluteString() const;
    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    NSURLPtr URLByAppendingPathComponent(const std::string& component) const;
    NSURLPtr URLByAppendingPathComponent(const std::string& component, bool isDirectory) const;
    NSURLPtr URLByDeletingLastPathComponent() const;
    NSURLPtr URLByDeletingPathExtension() const;
    NSURLPtr URLByAppendingPathExtension(const std::string& extension) const;
    bool hasDirectoryPath() const { return m_isDirectory; }

    bool operator==(const NSURL& other) const { return absoluteString() == other.absoluteString(); }

    NSURL(std::string scheme, std::string path, std::string text, bool isDirectory)
        : m_scheme(std::move(scheme)), m_path(std::move(path)), m_text(std::move(text)), m_isDirectory(isDirectory) {}

private:
    std::string m_scheme;
    std::string m_path;
    std::string m_text; // the whole URL as given, for non-file URLs
    bool m_isDirectory = false;
};
