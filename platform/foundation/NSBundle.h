#pragma once
// Bundles: a folder of resources with string tables in <lang>.lproj/<table>.strings.

#include "foundation/NSURL.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class NSBundle;
using NSBundlePtr = std::shared_ptr<NSBundle>;

class NSBundle {
public:
    // The folder of the running program; for an installed program (…/bin/<program>) the folder
    // …/share/<program> when there is one. Null (logged) when the program's file is unknown.
    static NSBundlePtr mainBundle();
    // The bundle holding the shared library or program that contains `address` (any function
    // or object of that library), found from the library's own location at run time: the folder
    // that the library's file (links resolved) lies in. Null (logged) for an address outside
    // every loaded file.
    static NSBundlePtr bundleForAddress(const void* address);
    // Null (logged) when the folder does not exist. The same folder always gives the same object.
    static NSBundlePtr bundleWithURL(const NSURLPtr& url);
    static NSBundlePtr bundleWithPath(const std::string& path);

    // Absolute, with links resolved.
    const std::string& bundlePath() const { return m_path; }
    NSURLPtr bundleURL() const;
    std::string resourcePath() const { return m_path; }
    // Null when there is no such file or folder. `extension` may be empty (name taken whole).
    // `name` may reach into sub-folders ("images/a") but never out of the bundle.
    NSURLPtr URLForResource(const std::string& name, const std::string& extension) const;
    // Empty when there is no such file.
    std::string pathForResource(const std::string& name, const std::string& extension) const;

    // The string for `key` in table `table` ("Localizable" when empty). Languages are tried in
    // the user's order (LANGUAGE, else LC_ALL, LC_MESSAGES or LANG: "de_DE.UTF-8" is "de"), then
    // "en", then "Base"; the first table holding the key answers. A key found nowhere gives
    // `value`, or the key itself when `value` is empty. Tables are read once; thread-safe.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const;

    explicit NSBundle(std::string path) : m_path(std::move(path)) {}

private:
    struct Table {
        bool found = false;
        std::map<std::string, std::string> strings;
    };
    const Table& table(const std::string& language, const std::string& name) const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, Table> m_tables; // by "<language>/<table>"; entries never change
    mutable std::set<std::string> m_reportedMissing;
};
