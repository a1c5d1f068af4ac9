#pragma once
// Small photo libraries made on the spot for the picker's tests: photos with a known picture in
// each corner as they are displayed (stored turned as their EXIF orientation says), short movies,
// and files that are not what their names say.

#include "TempFolder.h"
#include "uikit/UIImage.h"

#include <cstdint>
#include <string>
#include <vector>

// Displayed upright, the picture is red in its top left quarter, green top right, blue bottom
// left and white bottom right.
enum class Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };
CGImage::RGBA quadrantColour(Quadrant quadrant);
// Which quadrant's colour a displayed pixel shows (within a tolerance), if any.
bool showsQuadrant(const CGImageRef& displayed, size_t x, size_t y, Quadrant quadrant);

// A JPEG displayed at displayWidth x displayHeight with EXIF orientation `exif` (1...8; 0 writes
// no EXIF block at all).
void writeQuadrantJPEG(const std::string& path, int displayWidth, int displayHeight, int exif);
void writeQuadrantPNG(const std::string& path, int width, int height);
void writeSolidPNG(const std::string& path, int width, int height, CGImage::RGBA colour);
// A movie of `seconds` at 10 frames a second, 160 x 120 stored, turned by `rotation` degrees.
void writeMovie(const std::string& path, double seconds, int rotation = 0);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);
// Sets the file's modification time, in seconds since 1970.
void setModificationTime(const std::string& path, int64_t seconds);

// The displayed bitmap of a decoded image (its orientation flag applied).
CGImageRef displayedBitmap(const UIImagePtr& image);
