#pragma once
// The EXIF orientation tag (1..8) of a photo.

#include "imageio/CGImageProperties.h"

#include <cstddef>
#include <cstdint>

namespace imagecodec {

// 1..8 as they are; any other value Up.
CGImagePropertyOrientation orientationFromExifValue(long value);
// `exif` is an EXIF block (a TIFF structure, with or without the "Exif\0\0" header) as a JPEG
// APP1 segment, a PNG eXIf chunk or a WebP EXIF chunk carries it. Up when it holds no valid
// orientation, or cannot be read.
CGImagePropertyOrientation orientationFromExif(const uint8_t* exif, size_t length);

} // namespace imagecodec
