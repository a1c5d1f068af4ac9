/*
 * Maps folders to shared bundle objects, one per resolved path in a process-wide table that never
 * shrinks, and answers resource and localized-string lookups inside them. The main bundle and the
 * bundle for an address are found from the file of the program or library, as /proc or the loader
 * reports it, then go through bundleWithPath like any other folder. Resource names are checked so
 * a lookup stays inside the folder. String tables are loaded on first use for each language and
 * table name, under the bundle's mutex, and cached even when the file is absent.
 */
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSStringsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <vector>

namespace {

std::mutex gBundlesMutex;
std::map<std::string, NSBundlePtr> gBundles; // by resolved path; bundles live for the process

std::string resolvedPath(const std::string& path)
{
    char buffer[PATH_MAX];
    // On failure errno is left as realpath set it, and bundleWithPath and bundleForAddress report
    // it with strerror.
    if (!::realpath(path.c_str(), buffer))
        return {};
    return buffer;
}

std::string folderOf(const std::string& path)
{
    // "a/b" gives "a", "/a" gives "/" and "a" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "de_DE.UTF-8@euro" -> "de"; empty for C/POSIX and for anything that is not a plain language code.
std::string languageCode(const std::string& locale)
{
    std::string code = locale.substr(0, locale.find_first_of("_.@"));
    // Anything over 8 letters or holding a non-letter is dropped: "zh-Hant" contains '-', so it
    // gives an empty code.
    if (code.empty() || code.size() > 8 || code == "C" || code == "POSIX")
        return {};
    for (char& c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    // Skips empty codes and codes already listed, keeping the first position.
    auto add = [&](const std::string& code) {
        if (!code.empty() && std::find(languages.begin(), languages.end(), code) == languages.end())
            languages.push_back(code);
    };
    const char* list = std::getenv("LANGUAGE");
    // LANGUAGE="de:fr_FR:de" gives de, fr, then en and Base. Without it only the first of LC_ALL,
    // LC_MESSAGES or LANG that is set and non-empty counts: LC_ALL="C" yields no language, and
    // LANG is never consulted.
    if (list && *list) {
        std::string all = list;
        size_t at = 0;
        // The <= bound also yields the empty piece after a trailing colon, which add() drops.
        while (at <= all.size()) {
            size_t colon = all.find(':', at);
            if (colon == std::string::npos)
                colon = all.size();
            add(languageCode(all.substr(at, colon - at)));
            at = colon + 1;
        }
    } else {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* locale = std::getenv(variable);
            if (locale && *locale) {
                add(languageCode(locale));
                break;
            }
        }
    }
    add("en");
    languages.push_back("Base");
    return languages;
}

bool isSafeResourceName(const std::string& name)
{
    // Refuses an empty name, an absolute one, one holding NUL, and any whose path component is
    // exactly "..". "images/a" and "..a" pass; "a/../b" fails.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
        return false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        if (slash == std::string::npos)
            slash = name.size();
        if (name.compare(at, slash - at, "..") == 0 && slash - at == 2)
            return false;
        at = slash + 1;
    }
    return true;
}

} // namespace

NSBundlePtr NSBundle::bundleWithPath(const std::string& path)
{
    // An empty path is reported as such instead of being handed to realpath.
    std::string resolved = path.empty() ? std::string() : resolvedPath(path);
    if (resolved.empty() || !isFolder(resolved)) {
        NSLog("no bundle at \"%s\": %s", path.c_str(),
            path.empty() ? "empty path" : resolved.empty() ? std::strerror(errno) : "not a folder");
        return nullptr;
    }
    std::lock_guard lock(gBundlesMutex);
    // operator[] inserts a null entry for a new path, which is then filled, so every later call
    // for the same resolved folder returns this same object.
    NSBundlePtr& bundle = gBundles[resolved];
    if (!bundle)
        bundle = std::make_shared<NSBundle>(resolved);
    return bundle;
}

NSBundlePtr NSBundle::bundleWithURL(const NSURLPtr& url)
{
    if (!url || !url->isFileURL()) {
        NSLog("no bundle at %s: not a file URL", url ? url->absoluteString().c_str() : "(no URL)");
        return nullptr;
    }
    return bundleWithPath(url->path());
}

NSBundlePtr NSBundle::mainBundle()
{
    // Worked out once per process. /usr/local/bin/app gives /usr/local/share/app when that folder
    // exists, else /usr/local/bin; the rfind keeps the slash before the program's name.
    static const std::string path = [] {
        std::string program = resolvedPath("/proc/self/exe");
        if (program.empty())
            return program;
        std::string folder = folderOf(program);
        if (folder.size() >= 4 && folder.compare(folder.size() - 4, 4, "/bin") == 0) {
            std::string shared = folderOf(folder) + "/share" + program.substr(program.rfind('/'));
            if (isFolder(shared))
                return shared;
        }
        return folder;
    }();
    if (path.empty()) {
        NSLog("no main bundle: the program's own file is unknown");
        return nullptr;
    }
    return bundleWithPath(path);
}

NSBundlePtr NSBundle::bundleForAddress(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also fills the loader's entry for the file; a zero return
    // means the address lies in no loaded object.
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) {
        NSLog("no bundle for address %p: it lies in no loaded file", address);
        return nullptr;
    }
    // The program itself has an empty name in the loader's list.
    if (!map->l_name || !map->l_name[0])
        return mainBundle();
    std::string file = resolvedPath(map->l_name);
    if (file.empty()) {
        NSLog("no bundle for %s: %s", map->l_name, std::strerror(errno));
        return nullptr;
    }
    // The library's folder, taken after links in its path are resolved.
    return bundleWithPath(folderOf(file));
}

NSURLPtr NSBundle::bundleURL() const { return NSURL::fileURLWithPath(m_path, true); }

NSURLPtr NSBundle::URLForResource(const std::string& name, const std::string& extension) const
{
    if (!isSafeResourceName(name) || extension.find('/') != std::string::npos
        || extension.find('\0') != std::string::npos) {
        // An empty name is refused without a log line.
        if (!name.empty())
            NSLog("resource name \"%s\" refused: it must stay inside the bundle", name.c_str());
        return nullptr;
    }
    // Name "images/a" with extension "png" becomes <bundle>/images/a.png; an empty extension adds
    // no dot.
    std::string path = m_path + "/" + name + (extension.empty() ? "" : "." + extension);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    // A folder resource gets a folder URL.
    return NSURL::fileURLWithPath(path, S_ISDIR(st.st_mode));
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& extension) const
{
    NSURLPtr url = URLForResource(name, extension);
    return url ? url->path() : std::string();
}

const NSBundle::Table& NSBundle::table(const std::string& language, const std::string& name) const
{
    // Called with m_mutex held.
    auto [it, inserted] = m_tables.try_emplace(language + "/" + name);
    if (inserted) {
        auto strings = NSStringsFile::tableWithContentsOfFile(m_path + "/" + language + ".lproj/" + name + ".strings");
        it->second.found = strings.has_value();
        if (strings)
            it->second.strings = std::move(*strings);
    }
    return it->second;
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const
{
    std::string name = table.empty() ? std::string("Localizable") : table;
    // Used for a refused table name and for a key that no table holds.
    auto fallback = [&] { return value.empty() ? key : value; };
    // A name with a slash, a NUL or exactly ".." could reach outside the .lproj folder.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "..") {
        NSLog("string table name \"%s\" refused", name.c_str());
        return fallback();
    }
    std::lock_guard lock(m_mutex);
    bool anyTable = false;
    // The first language whose table holds the key wins. With de, en and Base, a key found only in
    // en.lproj returns the English string.
    for (const std::string& language : preferredLanguages()) {
        const Table& strings = this->table(language, name);
        anyTable = anyTable || strings.found;
        auto it = strings.strings.find(key);
        if (it != strings.strings.end())
            return it->second;
    }
    // Logged once per table name, and only when no language had that table at all.
    if (!anyTable && m_reportedMissing.insert(name).second)
        NSLog("no string table \"%s\" in %s", name.c_str(), m_path.c_str());
    return fallback();
}
