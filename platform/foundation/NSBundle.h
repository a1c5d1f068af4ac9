#pragma once
// Bundles: a folder of resources with string tables in <lang>.lproj/<table>.strings.

#include "foundation/NSURL.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class NSBundle;
using NSBundlePtr = std::shared_ptr<NSBundle>;

class NSBundle {
public:
    // The folder of the running program (resources beside it, or in ../share/<program>).
    static NSBundlePtr mainBundle();
    // The bundle holding the shared library or program that contains `address` (any function
    // or object of that library), found from the library's own location at run time.
    static NSBundlePtr bundleForAddress(const void* address);
    // Null when the folder does not exist. The same folder always gives the same object.
    static NSBundlePtr bundleWithURL(const NSURLPtr& url);
    static NSBundlePtr bundleWithPath(const std::string& path);

    const std::string& bundlePath() const { return m_path; }
    NSURLPtr bundleURL() const;
    std::string resourcePath() const { return m_path; }
    // Null when there is no such file. `extension` may be empty (name taken whole).
    NSURLPtr URLForResource(const std::string& name, const std::string& extension) const;
    std::string pathForResource(const std::string& name, const std::string& extension) const;

    // The string for `key` in table `table` ("Localizable" when empty) of the preferred
    // language: a missing key gives `value`, and an empty or missing value gives the key.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const;

    explicit NSBundle(std::string path) : m_path(std::move(path)) {}

private:
    const std::map<std::string, std::string>& table(const std::string& name) const;

    std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::map<std::string, std::string>> m_tables;
};
