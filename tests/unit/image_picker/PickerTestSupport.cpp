/*
 * Builds test fixture files: quadrant-coloured JPEGs and PNGs, solid PNGs and short movies, plus
 * raw byte I/O and a file-time setter. The quadrant colours are shared by the writers and by
 * showsQuadrant, so a test can write a photo, decode it, pass it through displayedBitmap and check
 * that each corner shows its expected colour. writeQuadrantJPEG stores the picture turned by the
 * inverse of the EXIF flag, so applying the flag gives back the upright layout. Failures are
 * reported with gtest assertions inside the helpers.
 */
#include "PickerTestSupport.h"

#include "TestMovie.h"

#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"
#include "uikit/UIImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>

CGImage::RGBA quadrantColour(Quadrant quadrant)
{
    // The four colours differ by at least 170 in some channel, so the tolerance of 50 in
    // showsQuadrant lets one pixel match at most one quadrant.
    switch (quadrant) {
    case Quadrant::TopLeft: return {230, 30, 30, 255};
    case Quadrant::TopRight: return {30, 200, 40, 255};
    case Quadrant::BottomLeft: return {30, 40, 220, 255};
    case Quadrant::BottomRight: return {250, 250, 250, 255};
    }
    // Reached only by an enum value outside the four listed; the result is all zeros.
    return {};
}

bool showsQuadrant(const CGImageRef& displayed, size_t x, size_t y, Quadrant quadrant)
{
    // A null image or a point outside the bitmap matches no quadrant, so no pixel outside the
    // image is ever read.
    if (!displayed || x >= displayed->width() || y >= displayed->height())
        return false;
    const CGImage::RGBA p = displayed->pixelAt(x, y), want = quadrantColour(quadrant);
    // Alpha is ignored and each colour channel must be strictly within 49. For example, a JPEG
    // pixel of (215, 45, 30) still counts as TopLeft.
    return std::abs(p.r - want.r) < 50 && std::abs(p.g - want.g) < 50 && std::abs(p.b - want.b) < 50;
}

namespace {

CGImageRef quadrantImage(int width, int height)
{
    auto pixels = CGPixelBuffer::create(size_t(width), size_t(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels->row(size_t(y));
        for (int x = 0; x < width; ++x) {
            // The right and bottom halves start at width / 2 and height / 2, so an odd side gives
            // the extra column or row to the right or bottom. For width 5, columns 2 to 4 are
            // right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const CGImage::RGBA c = quadrantColour(bottom ? (right ? Quadrant::BottomRight : Quadrant::BottomLeft)
                                                          : (right ? Quadrant::TopRight : Quadrant::TopLeft));
            // The pixel buffer is laid out as blue, green, red, alpha in memory.
            row[x * 4 + 0] = c.b;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.r;
            row[x * 4 + 3] = 255;
        }
    }
    return CGImage::createWithPixels(std::move(pixels));
}

// The flag whose remap undoes `flag`'s.
CGImagePropertyOrientation inverse(CGImagePropertyOrientation flag)
{
    switch (flag) {
    case kCGImagePropertyOrientationLeft: return kCGImagePropertyOrientationRight;
    case kCGImagePropertyOrientationRight: return kCGImagePropertyOrientationLeft;
    default: return flag; // half turns and mirrors undo themselves
    }
}

// A TIFF structure with one IFD0 entry: Orientation = value (little-endian).
std::vector<uint8_t> exifBlock(int value)
{
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // header, IFD0 at 8
            1, 0,                                                    // one entry
            0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(value), 0, 0, 0,   // Orientation, SHORT, 1, value
            0, 0, 0, 0};                                             // no next IFD
}

} // namespace

void writeQuadrantJPEG(const std::string& path, int displayWidth, int displayHeight, int exif)
{
    const CGImagePropertyOrientation flag = imagecodec::orientationFromExifValue(exif);
    // The stored bitmap is the displayed picture turned by the inverse flag, so a viewer that
    // applies the flag sees the quadrants upright at displayWidth x displayHeight. A quarter turn
    // Left is undone by Right; every other flag is its own inverse.
    CGImageRef stored = imagecodec::uprightImage(quadrantImage(displayWidth, displayHeight), inverse(flag));
    std::vector<uint8_t> jpeg;
    std::string error;
    // A failed ASSERT in a void helper only returns from the helper, and the calling test goes on
    // unless it checks for a fatal failure.
    ASSERT_TRUE(imagecodec::encodeJPEG(*stored, 95, jpeg, error)) << error;
    if (exif > 0) {
        const std::vector<uint8_t> block = exifBlock(exif);
        // This is a JPEG APP1 segment; its two-byte big-endian length counts itself, hence block
        // size plus 2.
        std::vector<uint8_t> segment = {0xFF, 0xE1, uint8_t((block.size() + 2) >> 8), uint8_t((block.size() + 2) & 0xFF)};
        segment.insert(segment.end(), block.begin(), block.end());
        // Inserted right after the two-byte start-of-image marker, so the EXIF segment comes
        // before the encoder's own segments.
        jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    }
    writeBytes(path, jpeg);
}

void writeQuadrantPNG(const std::string& path, int width, int height)
{
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(imagecodec::encodePNG(*quadrantImage(width, height), png, error)) << error;
    writeBytes(path, png);
}

void writeSolidPNG(const std::string& path, int width, int height, CGImage::RGBA colour)
{
    auto pixels = CGPixelBuffer::create(size_t(width), size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels->row(size_t(y)) + x * 4;
            p[0] = colour.b, p[1] = colour.g, p[2] = colour.r, p[3] = 255;
        }
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(imagecodec::encodePNG(*CGImage::createWithPixels(std::move(pixels)), png, error)) << error;
    writeBytes(path, png);
}

void writeMovie(const std::string& path, double seconds, int rotation)
{
    TestMovieSpec spec;
    // The frame count is truncated toward zero, so a duration that is not a whole number of frames
    // loses the part frame.
    spec.frames = int(seconds * spec.frameRateNum);
    spec.rotation = rotation;
    spec.keyFrameInterval = 50;
    // writeTestMovie reports success with an empty string; any other text is the error, and gtest
    // prints it.
    ASSERT_EQ(writeTestMovie(path, spec), "");
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Opening and writing failures both show up here, with the path named in the failure.
    ASSERT_TRUE(out.good()) << path;
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // If the file cannot be opened, the stream reads nothing and the result is an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void setModificationTime(const std::string& path, int64_t seconds)
{
    // Access and modification times are both set to the same whole second. With
    // AT_SYMLINK_NOFOLLOW, a symlink's own times change rather than its target's, and a relative
    // path is taken from the current directory.
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

CGImageRef displayedBitmap(const UIImagePtr& image)
{
    // A null image gives a null bitmap; otherwise the stored bitmap is turned by the image's
    // orientation flag.
    return image ? imagecodec::uprightImage(image->CGImage(),
                                           CGImagePropertyOrientationFromUIImageOrientation(image->imageOrientation()))
                 : nullptr;
}
