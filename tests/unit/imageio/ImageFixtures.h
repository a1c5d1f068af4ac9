#pragma once
// Small pictures made on the spot with the image libraries themselves, and a capture of the
// system log, for the decoding and encoding tests.

#include "coregraphics/CGImage.h"
#include "foundation/NSData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

NSDataPtr dataOf(const Bytes& bytes);

// Lines written to standard error (where NSLog goes) while the capture lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines();

private:
    int m_saved = -1;
    int m_fd = -1;
};

// A bitmap from straight (unpremultiplied) colours.
CGImageRef makeImage(size_t width, size_t height, const std::function<CGImage::RGBA(size_t x, size_t y)>& colour);
// Straight colours that differ from pixel to pixel.
CGImage::RGBA patternColour(size_t x, size_t y);

struct PngFixture {
    uint32_t width = 2, height = 1;
    int colorType = 0, bitDepth = 8;
    Bytes row{}; // one row as PNG stores it, used for every row
    Bytes palette{}; // r,g,b triples
    Bytes paletteAlpha{};
    int transparentGrey = -1; // grey sample value made transparent by tRNS
    bool interlaced = false;
    Bytes exif{}; // eXIf chunk (a TIFF structure)
};
Bytes pngBytes(const PngFixture& fixture);

// `pixels`: rows of width*components bytes in `colorSpace` (a libjpeg J_COLOR_SPACE value).
Bytes jpegBytes(int width, int height, int components, int colorSpace, const Bytes& pixels, bool progressive);
// A grey progressive JPEG whose every coefficient comes in `bitLevels` scans of its own (one bit
// each, the last carrying the rest): 64 x bitLevels scans, each walking every block of the picture.
Bytes jpegWithManyScans(int width, int height, int bitLevels = 2);
// A TIFF structure with one IFD0 entry: Orientation = value.
Bytes exifWithOrientation(int value, bool bigEndian);
// The JPEG with an APP1 "Exif" segment carrying `tiff` right after its start marker.
Bytes withJpegExif(const Bytes& jpeg, const Bytes& tiff);

// Straight R,G,B,A rows.
Bytes webpBytes(int width, int height, const Bytes& rgba, bool lossless);
Bytes withWebPExif(const Bytes& webp, const Bytes& tiff);
Bytes animatedWebP(int width, int height, const std::vector<Bytes>& rgbaFrames);
// An animation on a canvas of canvasWidth x canvasHeight whose one frame is a 2 x 2 lossless
// picture of `colour` (straight R,G,B,A) at (x, y): a hundred bytes that declare any canvas.
Bytes animatedWebPOnCanvas(int canvasWidth, int canvasHeight, int x, int y, const CGImage::RGBA& colour);
// Empty when libheif has no HEVC encoder here. With `thumbnailSide`, the file also carries a
// thumbnail whose longer side is that long.
Bytes heicBytes(int width, int height, const Bytes& rgba, int thumbnailSide = 0);

// A HEIF file whose primary picture is a grid of one (empty) tile: 16 x 16 pixels by its
// declared size, `width` x `height` by its grid description.
Bytes heifGridBytes(uint16_t width, uint16_t height);

// Replaces bytes [offset, offset + n) by `value` written big-endian in n bytes.
void putBigEndian(Bytes& bytes, size_t offset, uint32_t value, int n);
// Recomputes the CRC of the PNG chunk starting at `offset` (its length field).
void fixPngChunkCrc(Bytes& png, size_t offset);
