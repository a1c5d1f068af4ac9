/*
 * Finds include lines that reach from a lower layer of the source tree under root into a higher
 * one. findUpwardIncludes walks the three top folders, gives each source file the layer of the
 * first kLayers folder that holds it, resolves each included name against the includer's own
 * folder (quoted names only) and four fixed roots, and records the include only when its target's
 * layer comes later in kLayers. Names that resolve to no file, or to a file outside every layer,
 * are passed over. describe turns the findings into one line each.
 */
#include "IncludeLayers.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Bottom first; a file's layer is the first whose folder holds it.
constexpr std::array<std::string_view, 12> kLayers = {
    "platform/foundation", "platform/coregraphics", "platform/imageio", "platform/coreimage",
    "platform/avfoundation", "platform/photos", "platform/systemconfiguration", "platform/uikit",
    "platform/kits", "platform/backends", "QPPhotoEditorSDK", "Zym_Editor",
};

std::optional<size_t> layerOf(const fs::path& relative)
{
    const std::string path = relative.generic_string();
    for (size_t i = 0; i < kLayers.size(); ++i) {
        const std::string_view folder = kLayers[i];
        // The '/' after the folder keeps "platform/kits" from matching a sibling such as
        // "platform/kitsX/a.h"; "platform/kits/a.h" gives layer 8.
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
            return i;
    }
    return std::nullopt;
}

bool isSource(const fs::path& path)
{
    const std::string extension = path.extension().string();
    // .in and .inc files are scanned too, since they can hold include lines.
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".cc" || extension == ".in"
        || extension == ".inc";
}

std::optional<fs::path> resolve(const fs::path& root, const fs::path& includer, const std::string& included, bool quoted)
{
    std::vector<fs::path> candidates;
    // A quoted name is first looked for beside the includer, then under each root in order; the
    // first regular file wins.
    if (quoted)
        candidates.push_back(includer.parent_path() / included);
    for (const char* folder : {"platform", "QPPhotoEditorSDK/include", "QPPhotoEditorSDK/src", "Zym_Editor"})
        candidates.push_back(root / folder / included);
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return fs::relative(fs::weakly_canonical(candidate, error), fs::weakly_canonical(root, error), error);
    }
    return std::nullopt;
}

} // namespace

std::vector<UpwardInclude> findUpwardIncludes(const fs::path& root)
{
    // Group 1 is the opening delimiter, group 2 the name; spaces before and after '#' are allowed,
    // but an include behind a comment does not match.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<UpwardInclude> found;
    for (const char* top : {"platform", "QPPhotoEditorSDK", "Zym_Editor"}) {
        std::error_code error;
        if (!fs::is_directory(root / top, error))
            continue;
        std::vector<fs::path> files;
        // An error while walking ends this folder's walk quietly with the files found so far.
        for (fs::recursive_directory_iterator it(root / top, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file() && isSource(it->path()))
                files.push_back(it->path());
        // Sorting keeps the findings in the same order from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const fs::path relative = fs::relative(file, root);
            const std::optional<size_t> from = layerOf(relative);
            if (!from)
                continue;
            std::ifstream in(file);
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                std::smatch match;
                if (!std::regex_search(text, match, kInclude))
                    continue;
                // The name counts as quoted when it opened with a double quote.
                const std::optional<fs::path> target = resolve(root, file, match[2], match[1] == "\"");
                const std::optional<size_t> to = target ? layerOf(*target) : std::nullopt;
                // Only a strictly higher layer is upward; includes within a layer or downward are
                // allowed.
                if (to && *to > *from)
                    found.push_back({relative.generic_string(), line, match[2], std::string(kLayers[*from]),
                                     std::string(kLayers[*to])});
            }
        }
    }
    return found;
}

std::string describe(const std::vector<UpwardInclude>& includes)
{
    std::ostringstream out;
    // Example line: platform/foundation/a.h:12 (platform/foundation) includes "uikit/b.h"
    // (platform/uikit).
    for (const UpwardInclude& i : includes)
        out << i.file << ":" << i.line << " (" << i.fromLayer << ") includes \"" << i.included << "\" (" << i.toLayer
            << ")\n";
    return out.str();
}
