#pragma once
// PNG files of screenshots, and the comparison of a screenshot with a reference PNG that UI tests
// keep in the repository.

#include "coregraphics/CGImage.h"

#include <string>

class HeadlessImageFile {
public:
    // False (with a log line) for a null image or a file that cannot be written.
    static bool writePNG(const CGImageRef& image, const std::string& path);
    // Null (with a log line) for a file that cannot be read as a PNG.
    static CGImageRef readPNG(const std::string& path);

    struct Comparison {
        bool matches = false;
        size_t differingPixels = 0; // pixels with a channel beyond the tolerance
        int largestDifference = 0;  // over all channels of all pixels, 0...255
        std::string message;        // why it does not match, for the test's output
    };
    // Compares premultiplied channels pixel by pixel: the images match when their sizes agree and
    // no channel differs by more than `tolerance`. On a mismatch the image is written to
    // `failurePath` (when given) so it can be looked at.
    static Comparison compare(const CGImageRef& image, const CGImageRef& reference, int tolerance,
                              const std::string& failurePath = {});
};
