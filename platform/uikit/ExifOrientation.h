#pragma once
// The EXIF orientation tag (1..8) of a photo as the image's orientation flag.

#include "uikit/UIImage.h"

#include <cstddef>
#include <cstdint>

namespace imagecodec {

// 1 Up, 2 UpMirrored, 3 Down, 4 DownMirrored, 5 LeftMirrored, 6 Right, 7 RightMirrored, 8 Left;
// any other value Up.
UIImageOrientation orientationFromExifValue(long value);
// `exif` is an EXIF block (a TIFF structure, with or without the "Exif\0\0" header) as a JPEG
// APP1 segment, a PNG eXIf chunk or a WebP EXIF chunk carries it. Up when it holds no valid
// orientation, or cannot be read.
UIImageOrientation orientationFromExif(const uint8_t* exif, size_t length);

} // namespace imagecodec
