#pragma once
// Which #include lines of a source tree run from a lower layer into a higher one. The layers,
// from the bottom: the platform's folders in their order (foundation, coregraphics, imageio,
// coreimage, avfoundation, photos, systemconfiguration, uikit, kits, backends), then the editor
// library (QPPhotoEditorSDK/), then the app (Zym_Editor/). Tests, benchmarks and tools may
// include anything and are not read.

#include <filesystem>
#include <string>
#include <vector>

struct UpwardInclude {
    std::string file; // relative to the tree's root
    int line = 0;
    std::string included; // as written
    std::string fromLayer;
    std::string toLayer;
};

// An include is resolved as the compiler would find it in this tree: beside the including file
// (quoted form only), then under platform/, the library's include/ and src/ folders and Zym_Editor/.
// One that resolves to no file of the tree (a system or generated header) is no concern.
std::vector<UpwardInclude> findUpwardIncludes(const std::filesystem::path& root);

// "layer: file:line includes \"x\" (higher layer)" per entry, one a line.
std::string describe(const std::vector<UpwardInclude>& includes);
