// Arbitrary bytes as an EXIF block (with or without the "Exif" header): the orientation is 1..8,
// whatever the block holds.
#include "imageio/ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CGImagePropertyOrientation orientation = imagecodec::orientationFromExif(data, size);
    if (orientation < kCGImagePropertyOrientationUp || orientation > kCGImagePropertyOrientationLeft)
        std::abort();
    return 0;
}
