#pragma once
// Photos for the media-flow tests, written with the platform's own encoder: a stored bitmap whose
// top-left quarter is red and the rest blue, so a test can tell how it was turned.

#include <string>

// A JPEG of `width` x `height` stored pixels carrying EXIF orientation `exifOrientation` (1 to 8;
// 0 writes no EXIF at all). False when it could not be written.
bool writeQuarterPhoto(const std::string& path, int width, int height, int exifOrientation);
