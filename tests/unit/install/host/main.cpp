// Opens the editor on a small picture, as a host does, and checks that the library found its
// resource bundle next to itself. Usage: qp_host <expected bundle folder>
#include <QPPhotoEditorSDK/QPPhotoEditorSDK.h>

#include "coregraphics/CGPixelBuffer.h"
#include "foundation/NSBundle.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qp_host <expected bundle folder>\n");
        return 2;
    }
    auto picture = UIImage::imageWithCGImage(CGImage::createWithPixels(CGPixelBuffer::create(64, 48)));
    auto editor = QPPhotoEditorViewController::initWithImage(picture, std::nullopt);
    if (!editor || !editor->resourceBundle) {
        std::fprintf(stderr, "qp_host: no editor, or no resource bundle\n");
        return 1;
    }
    std::error_code error;
    const auto expected = std::filesystem::canonical(argv[1], error);
    if (error || editor->resourceBundle->bundlePath() != expected.string()) {
        std::fprintf(stderr, "qp_host: resource bundle at %s, expected %s\n",
                     editor->resourceBundle->bundlePath().c_str(), argv[1]);
        return 1;
    }
    if (!editor->view() || !editor->qpPhotoEditorImageView.lock()) {
        std::fprintf(stderr, "qp_host: the editor's screen did not load\n");
        return 1;
    }
    std::printf("qp_host: editor screen loaded from %s\n", expected.c_str());
    return 0;
}
