#pragma once
// Small pictures of the photo library's files: a photo decoded at a fraction of its size (JPEG
// shrinks in the decoder itself) and turned upright, or the first frame of a video, turned as the
// video says, with the video's duration. Pure functions of the file: they run on any thread,
// several at once.

#include "coregraphics/CGImage.h"
#include "foundation/NSData.h"
#include "photos/PhotoLibrary.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

class PhotoLibraryThumbnailer {
public:
    // A photo file larger than this is not read (no photo we decode comes near it).
    static constexpr uint64_t maximumImageFileSize = uint64_t(512) << 20;

    struct Result {
        CGImageRef image; // null when the file cannot be read; `error` says why
        double duration = std::numeric_limits<double>::quiet_NaN(); // seconds; videos only
        std::string error;
    };

    // The photo as displayed (its EXIF orientation applied), its shorter side at least
    // `minimumSide` pixels where the decoder can shrink it cheaply, else full size.
    static Result uprightImage(const std::string& path, size_t minimumSide);
    // The first frame of the video as displayed (its rotation applied), its shorter side at least
    // `minimumSide` pixels (or the frame's own size when smaller), and the video's duration.
    static Result firstFrameOfMovie(const std::string& path, size_t minimumSide);
    // `side` x `side` pixels filled by the middle of the image (the shorter side fits). Null for a
    // null image or a zero side.
    static CGImageRef squareThumbnail(const CGImageRef& image, size_t side);
    // The square thumbnail of a library item, `side` pixels a side. The file is opened as
    // PhotoLibrary::openItem allows, and a photo decoded shrunk in its decoder where its format
    // allows it (ImageCodecs.h).
    static Result thumbnailForItem(const PhotoLibrary::Item& item, size_t side);

    // The bytes of a photo file: null (with `error`) for a file that cannot be read, is not a
    // regular file or is over maximumImageFileSize.
    static NSDataPtr readImageFile(const std::string& path, std::string& error);
    // The same for a library item, opened as PhotoLibrary::openItem allows: never a file outside
    // its library.
    static NSDataPtr readItemFile(const PhotoLibrary::Item& item, std::string& error);
};
