#pragma once
// Private to UIStoryboard: reads a storyboard file (the JSON format of STORYBOARDS.md), checks its
// structure, and makes controllers of its scenes.
//
// A scene is compiled on its first use: its classes looked up, its properties parsed, its outlets
// and actions matched against what the classes declare. A scene with any mistake gives no
// controller and one log line naming the storyboard, the scene, the view and the mistake. A
// controller made from a compiled scene builds its views only when its view is first asked for,
// as the platform does; the outlets are connected and the actions wired at that moment.

#include "foundation/NSBundle.h"
#include "uikit/ClassRegistry.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

class UIViewController;

class StoryboardLoader {
public:
    // Files larger than this are refused rather than read.
    static constexpr size_t kMaximumFileSize = 8u << 20;
    // Views nested deeper than this are refused.
    static constexpr int kMaximumDepth = 64;

    // Reads and checks the file. Null, with a log line, when it cannot be read or is not a
    // storyboard. `name` is used in log lines.
    static std::unique_ptr<StoryboardLoader> load(const std::string& path, const std::string& name, const NSBundlePtr& bundle);
    // The same for a storyboard's text; `source` names it in log lines.
    static std::unique_ptr<StoryboardLoader> loadText(const std::string& contents, const std::string& source,
                                                      const std::string& name, const NSBundlePtr& bundle);

    ~StoryboardLoader();

    const std::optional<std::string>& initialIdentifier() const { return m_initial; }
    bool hasScene(const std::string& identifier) const;
    // A new controller of the scene. Null, with a log line, when there is no such scene or it
    // cannot be compiled.
    std::shared_ptr<UIViewController> instantiate(const std::string& identifier);

    struct Scene;

private:
    StoryboardLoader() = default;
    std::shared_ptr<const Scene> compile(const std::string& identifier, std::string& error);

    std::string m_name;
    NSBundlePtr m_bundle;
    std::optional<std::string> m_initial;
    std::map<std::string, std::unique_ptr<nlohmann::json>> m_sceneSources;
    std::map<std::string, std::shared_ptr<const Scene>> m_compiled;
};
