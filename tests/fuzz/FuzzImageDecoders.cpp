// Arbitrary bytes into the image decoders (JPEG, PNG, WebP, HEIC): any crash, sanitizer report,
// leak or runaway allocation is a bug. A picture that decodes is also written back out as the
// picture as displayed, which runs the orientation remap and the PNG encoder on it.
#include "foundation/NSData.h"
#include "uikit/UIImage.h"
#include "imageio/ImageDecodeLimits.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Far above any seed and its mutations, low enough that a declared size near the limit stays
    // quick to decode under the sanitizers.
    imagecodec::setMaximumDecodedPixels(4'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UIImagePtr image = UIImage::imageWithData(NSData::dataWithBytes(data, size));
    if (image && image->CGImage() && image->CGImage()->width() * image->CGImage()->height() <= 64 * 64)
        UIImagePNGRepresentation(image);
    return 0;
}
