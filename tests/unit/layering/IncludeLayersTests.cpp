/*
 * Checks the include layering in two ways. The real tree at ZYM_SOURCE_DIR must hold no upward
 * include. A small tree built in a TempFolder, with four planted upward includes among allowed
 * ones, must give exactly the expected report. That tree also covers includes inside comments, the
 * angle form, spaces after '#', headers found beside the file, and includes that resolve to no
 * file.
 */
#include "IncludeLayers.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, since an ofstream cannot open a file in a folder that does not
// exist. The temporary stream closes at the end of the statement, so the text is on disk before
// the scan.
void writeFile(const TempFolder& tree, const std::string& relative, const std::string& text)
{
    fs::create_directories(fs::path(tree / relative).parent_path());
    std::ofstream(tree / relative) << text;
}

} // namespace

TEST(Layering, NoIncludeRunsFromALowerLayerIntoAHigherOne)
{
    const std::vector<UpwardInclude> upward = findUpwardIncludes(ZYM_SOURCE_DIR);
    // On failure the message lists every upward include that was found.
    EXPECT_TRUE(upward.empty()) << describe(upward);
}

TEST(Layering, UpwardIncludesArePlainlyReported)
{
    TempFolder tree;
    writeFile(tree, "platform/foundation/NSLog.h", "#pragma once\n");
    writeFile(tree, "platform/coregraphics/CGImage.h", "#pragma once\n#include \"foundation/NSLog.h\"\n");
    writeFile(tree, "platform/uikit/UIImage.h", "#pragma once\n#include \"coregraphics/CGImage.h\"\n");
    writeFile(tree, "platform/uikit/Private.h", "#pragma once\n");
    writeFile(tree, "platform/photos/PhotoLibrary.h", "#pragma once\n");
    writeFile(tree, "QPPhotoEditorSDK/include/QPPhotoEditorSDK/Editor.h", "#pragma once\n#include <uikit/UIImage.h>\n");
    writeFile(tree, "QPPhotoEditorSDK/src/Tools.h", "#pragma once\n");
    writeFile(tree, "Zym_Editor/AppDelegate.h", "#pragma once\n#include \"QPPhotoEditorSDK/Editor.h\"\n");
    // Planted: up one layer, from the platform into the library, from the library into the app,
    // in the angle form and with spaces after the '#'.
    writeFile(tree, "platform/coreimage/CIImage.cpp",
              "#include \"coregraphics/CGImage.h\"\n"
              "// #include \"uikit/UIImage.h\" in a comment is no include\n"
              "#include \"uikit/UIImage.h\"\n");
    writeFile(tree, "platform/imageio/Codec.cpp", "#  include <photos/PhotoLibrary.h>\n#include <stdio.h>\n");
    writeFile(tree, "platform/kits/Kit.cpp", "#include \"QPPhotoEditorSDK/Editor.h\"\n#include \"uikit/Private.h\"\n");
    writeFile(tree, "QPPhotoEditorSDK/src/Tools.cpp", "#include \"Tools.h\"\n#include \"AppDelegate.h\"\n");
    // A header beside the file wins over one of the same name elsewhere.
    writeFile(tree, "platform/foundation/Private.h", "#pragma once\n");
    // Neither include here may be reported: Private.h resolves beside the file in foundation, not
    // to uikit's copy, and generated/Version.h matches no file of the tree.
    writeFile(tree, "platform/foundation/NSLog.cpp", "#include \"Private.h\"\n#include \"generated/Version.h\"\n");

    const std::vector<UpwardInclude> upward = findUpwardIncludes(tree.path());
    // The count is checked first, so a wrong set stops the test here with the full report printed.
    ASSERT_EQ(upward.size(), 4u) << describe(upward);
    const std::string report = describe(upward);
    EXPECT_EQ(report,
              "platform/coreimage/CIImage.cpp:3 (platform/coreimage) includes \"uikit/UIImage.h\" (platform/uikit)\n"
              "platform/imageio/Codec.cpp:1 (platform/imageio) includes \"photos/PhotoLibrary.h\" (platform/photos)\n"
              "platform/kits/Kit.cpp:1 (platform/kits) includes \"QPPhotoEditorSDK/Editor.h\" (QPPhotoEditorSDK)\n"
              "QPPhotoEditorSDK/src/Tools.cpp:2 (QPPhotoEditorSDK) includes \"AppDelegate.h\" (Zym_Editor)\n");
}
