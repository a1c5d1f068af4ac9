#pragma once
// Files and folders. Failures return false or an empty result and describe themselves through
// the optional `error` out-parameter; when the caller passes none, the reason goes to the log.

#include "foundation/NSError.h"
#include "foundation/NSPathUtilities.h"
#include "foundation/NSURL.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSFileManager;
using NSFileManagerPtr = std::shared_ptr<NSFileManager>;

class NSFileManager {
public:
    static NSFileManagerPtr defaultManager();
    // Replaces what defaultManager() returns (a test's manager whose operations fail, say);
    // null puts the standard one back.
    static void setDefaultManager(NSFileManagerPtr manager);

    NSFileManager() = default;
    NSFileManager(const NSFileManager&) = delete;
    NSFileManager& operator=(const NSFileManager&) = delete;
    virtual ~NSFileManager() = default;

    // The names in a folder, one level deep, without "." and "..", in byte order.
    virtual std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path, NSErrorPtr* error);
    virtual std::vector<NSURLPtr> contentsOfDirectoryAtURL(const NSURLPtr& url, NSErrorPtr* error);

    // Removes a file, a symbolic link (the link, never what it points to) or a folder with all it
    // holds. Inside a folder no symbolic link is ever followed and no mount point is crossed (a
    // file system or a bind mount attached inside is left as it is), so nothing outside it is
    // touched. An entry that cannot be removed does not stop the rest: all that can go goes, and
    // the error names the first failure and how many more there were.
    virtual bool removeItemAtPath(const std::string& path, NSErrorPtr* error);
    virtual bool removeItemAtURL(const NSURLPtr& url, NSErrorPtr* error);

    // With intermediate folders: missing parents are made too, and an existing folder is success.
    virtual bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories, NSErrorPtr* error);
    virtual bool createDirectoryAtURL(const NSURLPtr& url, bool withIntermediateDirectories, NSErrorPtr* error);

    // Symbolic links are followed: a dangling link does not exist.
    virtual bool fileExistsAtPath(const std::string& path);
    virtual bool fileExistsAtPath(const std::string& path, bool* isDirectory);

    // NSDocumentDirectory in NSUserDomainMask: the app's Documents folder,
    // $XDG_DATA_HOME/<app name>/Documents (XDG_DATA_HOME defaults to ~/.local/share), made with
    // its parents (private to the user) when missing. A symbolic link found in Documents' place is
    // replaced by a folder of the app's own (logged; what it pointed to is not touched): the app
    // empties Documents at every launch. Empty for other folders, or when it cannot be made
    // (logged).
    virtual std::vector<NSURLPtr> URLsForDirectory(NSSearchPathDirectory directory, NSSearchPathDomainMask domainMask);
    // The app's private temporary folder ${TMPDIR:-/tmp}/<app name>-<uid>, made when missing.
    // One found there that is a symbolic link, not ours, or open to other users is not used: a
    // fresh private folder beside it is made instead, and removed with what it holds when the
    // process exits. Null when no folder can be made (logged).
    virtual NSURLPtr temporaryDirectory();

private:
    std::mutex m_mutex;
    std::string m_temporaryPath; // checked again on every use: it may have been cleaned away
};
