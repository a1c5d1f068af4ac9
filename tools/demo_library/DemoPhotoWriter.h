#pragma once
// Writes one still of the demo library: the scene drawn upright at its displayed size, then
// stored as a camera would store it. A JPEG may be stored turned, with the EXIF orientation tag
// (1, 3, 6 or 8) saying how to turn it back; a PNG is stored upright.

#include <cairo.h>

#include <functional>
#include <string>

class DemoPhotoWriter {
public:
    using Painter = std::function<void(cairo_t* cr, double width, double height)>;

    // Empty on success, else what went wrong. The file appears whole or not at all.
    static std::string writeJPEG(const std::string& path, int displayWidth, int displayHeight, int exifOrientation,
                                 const Painter& paint);
    static std::string writePNG(const std::string& path, int width, int height, const Painter& paint);
};
