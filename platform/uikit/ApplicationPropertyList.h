#pragma once
// Private to UIApplication: the app's property list, "Info.json" in its main bundle, read for its
// scene manifest (the format is described in STORYBOARDS.md). Keys the application does not read
// are left alone: the file may hold what other parts of the app need.

#include "foundation/NSBundle.h"

#include <optional>
#include <string>
#include <vector>

class ApplicationPropertyList {
public:
    static constexpr const char* kFileName = "Info.json";
    static constexpr size_t kMaximumFileSize = 1u << 20;

    struct SceneConfiguration {
        std::string name;
        std::string delegateClassName; // empty: no delegate
        std::string storyboardName;    // empty: no storyboard
    };

    // Nullopt, with a log line naming the mistake, when the file is missing, unreadable or has no
    // usable scene manifest.
    static std::optional<ApplicationPropertyList> load(const NSBundlePtr& bundle);
    // The same for the file's text; `source` names it in log lines.
    static std::optional<ApplicationPropertyList> parse(const std::string& contents, const std::string& source);

    // In the file's order.
    const std::vector<SceneConfiguration>& configurationsForRole(const std::string& role) const;

private:
    std::vector<std::pair<std::string, std::vector<SceneConfiguration>>> m_roles;
};
