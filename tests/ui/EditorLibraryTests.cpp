// The editor as a host links it: through the shared library, whose resource bundle lies next to
// the library's file, not next to the program.

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "coregraphics/CGPixelBuffer.h"
#include "foundation/NSBundle.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(EditorLibrary, FindsItsResourceBundleNextToTheLibraryAndBuildsTheScreen)
{
    auto pixels = CGPixelBuffer::create(64, 48);
    auto picture = UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
    auto editor = QPPhotoEditorViewController::initWithImage(picture, std::nullopt);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->resourceBundle);
    const auto expected = std::filesystem::canonical(std::filesystem::path(QP_LIBRARY_DIR) / "QPPhotoEditorSDKResourceBundle.bundle");
    EXPECT_EQ(editor->resourceBundle->bundlePath(), expected.string());

    // The scene's outlets and the bar's sixteen tools came with it.
    ASSERT_TRUE(editor->view());
    ASSERT_TRUE(editor->qpTopStackView.lock());
    EXPECT_TRUE(std::dynamic_pointer_cast<UIButton>(editor->qpTopStackView.lock()->viewWithTag(20)));
    ASSERT_TRUE(editor->qpBottomContentView.lock());
    EXPECT_EQ(editor->qpBottomContentView.lock()->subviews().size(), 32u);
    EXPECT_EQ(editor->qpPhotoEditorImageView.lock()->image(), editor->preview);
}

} // namespace
