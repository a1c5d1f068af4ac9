#pragma once
// How large an image the decoders accept. A small file can declare an enormous picture (a
// decompression bomb); anything over the limit yields no image and one log line giving the
// declared size and the limit, before any pixel memory is taken.

#include <cstddef>

namespace imagecodec {

// The largest number of pixels decoded: the value set below, else ZYM_MAX_IMAGE_PIXELS from the
// environment (a positive whole number), else 100 megapixels. A side over 65535 pixels is
// refused whatever the limit.
size_t maximumDecodedPixels();
// Sets the limit for the whole process; 0 goes back to the environment's value or the default.
void setMaximumDecodedPixels(size_t pixels);

} // namespace imagecodec
