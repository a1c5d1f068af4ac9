/*
 * Decodes generated images through UIImage::imageWithData and imageWithContentsOfFile and checks
 * dimensions, pixels read back within a tolerance, and the orientation flag taken from EXIF.
 * Covers PNG colour types and bit depths, JPEG colour spaces, lossy, lossless and animated WebP,
 * and HEIC. Bad or oversized input must give no image and exactly one log line naming the reason.
 * The process-wide pixel limit is set by a setter or an environment variable, and tests of it
 * restore the default before ending.
 */
#include "ImageFixtures.h"
#include "TempFolder.h"

#include "uikit/UIImage.h"
#include "imageio/ImageDecodeLimits.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using RGBA = CGImage::RGBA;

::testing::AssertionResult near(RGBA actual, RGBA expected, int tolerance)
{
    // The difference is taken in int, so an unsigned underflow cannot turn a small gap into a
    // large one.
    auto d = [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)); };
    // Every channel, alpha included, must be within the tolerance, with the bound itself allowed.
    // For example, 198 against 200 passes at tolerance 2.
    if (d(actual.r, expected.r) <= tolerance && d(actual.g, expected.g) <= tolerance
        && d(actual.b, expected.b) <= tolerance && d(actual.a, expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b)
                                         << "," << int(actual.a) << "), expected (" << int(expected.r) << ","
                                         << int(expected.g) << "," << int(expected.b) << "," << int(expected.a)
                                         << ") within " << tolerance;
}

// Assumes a non-null image; callers assert that first.
RGBA pixel(const UIImagePtr& image, size_t x, size_t y) { return image->CGImage()->pixelAt(x, y); }

Bytes solid(int width, int height, std::initializer_list<uint8_t> components)
{
    Bytes out;
    // Repeats the component list once per pixel, so solid(2, 1, {1, 2, 3, 255}) gives eight bytes.
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), components);
    return out;
}

Bytes smallJpeg(int width = 16, int height = 8)
{
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 15), uint8_t(y * 30), 128});
    return jpegBytes(width, height, 3, JCS_RGB, rgb, false);
}

// Every PNG colour type and depth ends up as the same premultiplied pixels.
struct PngCase {
    // Name passed to SCOPED_TRACE, so a failure says which case it came from.
    const char* name;
    PngFixture fixture;
    // Expected pixels 0 and 1 of every row, as pixelAt reports them.
    RGBA first, second;
};

TEST(ImageDecoding, PngColourTypesAndDepths)
{
    // Worked cases: in grey 1, the byte 0x80 puts a set bit in pixel 0 (white) and a clear bit in
    // pixel 1 (black). In grey 16, 0x8000 reads back as 128. In palette 4, the byte 0x01 holds
    // indices 0 and 1; only index 0 has a tRNS alpha, so index 1 stays opaque.
    const PngCase cases[] = {
        {"grey 8", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8, .row = {0, 200}}, {0, 0, 0, 255}, {200, 200, 200, 255}},
        {"grey 1", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .row = {0x80}}, {255, 255, 255, 255}, {0, 0, 0, 255}},
        {"grey 16", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .row = {0x80, 0x00, 0xFF, 0xFF}},
         {128, 128, 128, 255}, {255, 255, 255, 255}},
        {"grey + alpha", {.colorType = PNG_COLOR_TYPE_GRAY_ALPHA, .bitDepth = 8, .row = {100, 128, 50, 0}},
         {100, 100, 100, 128}, {0, 0, 0, 0}},
        {"grey + tRNS", {.colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 8, .row = {0, 77}, .transparentGrey = 0},
         {0, 0, 0, 0}, {77, 77, 77, 255}},
        {"rgb 8", {.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = {255, 0, 0, 0, 0, 255}}, {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"rgb 16", {.colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .row = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0}},
         {255, 0, 0, 255}, {0, 128, 0, 255}},
        {"rgba 8", {.colorType = PNG_COLOR_TYPE_RGBA, .bitDepth = 8, .row = {10, 20, 30, 255, 200, 100, 50, 64}},
         {10, 20, 30, 255}, {200, 100, 50, 64}},
        {"rgba 16",
         {.colorType = PNG_COLOR_TYPE_RGBA,
          .bitDepth = 16,
          .row = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
         {0, 255, 0, 255}, {0, 0, 0, 0}},
        {"palette 4 + tRNS",
         {.colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 4, .row = {0x01}, .palette = {255, 0, 0, 0, 255, 0},
          .paletteAlpha = {128}},
         {255, 0, 0, 128}, {0, 255, 0, 255}},
        {"interlaced rgb",
         {.height = 5, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = {1, 2, 3, 250, 251, 252}, .interlaced = true},
         {1, 2, 3, 255}, {250, 251, 252, 255}},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is encoded by the fixture and decoded again, then checked against the declared
        // size, the Up orientation and the two expected pixels.
        UIImagePtr image = UIImage::imageWithData(dataOf(pngBytes(c.fixture)));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->CGImage()->width(), c.fixture.width);
        ASSERT_EQ(image->CGImage()->height(), c.fixture.height);
        EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
        // Premultiplying at alpha 64 and reading back costs up to two steps.
        for (size_t y = 0; y < c.fixture.height; ++y) {
            EXPECT_TRUE(near(pixel(image, 0, y), c.first, 2)) << "row " << y;
            EXPECT_TRUE(near(pixel(image, 1, y), c.second, 2)) << "row " << y;
        }
    }
}

TEST(ImageDecoding, JpegColourSpaces)
{
    struct Case {
        const char* name;
        int components, space;
        Bytes pixel;
        bool progressive;
        RGBA expected;
    };
    // Each case fills a 24 x 16 picture with one pixel value, encodes it in the given colour
    // space, baseline or progressive, and expects RGBA back.
    const Case cases[] = {
        {"rgb", 3, JCS_RGB, {200, 60, 30}, false, {200, 60, 30, 255}},
        {"progressive rgb", 3, JCS_RGB, {20, 160, 230}, true, {20, 160, 230, 255}},
        {"grey", 1, JCS_GRAYSCALE, {90}, false, {90, 90, 90, 255}},
        // Adobe-marked CMYK stores inverted inks: full C and K values mean no ink.
        {"cmyk", 4, JCS_CMYK, {255, 40, 0, 255}, false, {255, 40, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        for (int i = 0; i < 24 * 16; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        UIImagePtr image = UIImage::imageWithData(dataOf(jpegBytes(24, 16, c.components, c.space, pixels, c.progressive)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->CGImage()->width(), 24u);
        EXPECT_EQ(image->CGImage()->height(), 16u);
        // Tolerance 4 absorbs JPEG quantisation. The second point is the last pixel, at the far
        // edge of the last block row.
        EXPECT_TRUE(near(pixel(image, 5, 7), c.expected, 4));
        EXPECT_TRUE(near(pixel(image, 23, 15), c.expected, 4));
    }
}

TEST(ImageDecoding, ExifOrientationOfJpegBecomesTheFlag)
{
    struct Case {
        int value;
        bool bigEndian;
        UIImageOrientation expected;
    };
    // Values 1 to 8 map to the eight flags, alternating little- and big-endian EXIF. Out-of-range
    // values 0 and 9 fall back to Up.
    const Case cases[] = {
        {1, false, UIImageOrientationUp},           {2, true, UIImageOrientationUpMirrored},
        {3, false, UIImageOrientationDown},         {4, true, UIImageOrientationDownMirrored},
        {5, false, UIImageOrientationLeftMirrored}, {6, true, UIImageOrientationRight},
        {7, false, UIImageOrientationRightMirrored}, {8, true, UIImageOrientationLeft},
        {0, false, UIImageOrientationUp},           {9, true, UIImageOrientationUp},
    };
    const Bytes jpeg = smallJpeg(16, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.value));
        UIImagePtr image = UIImage::imageWithData(dataOf(withJpegExif(jpeg, exifWithOrientation(c.value, c.bigEndian))));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->imageOrientation(), c.expected);
        // The bitmap stays as stored; only the flag says how to show it.
        EXPECT_EQ(image->CGImage()->width(), 16u);
        EXPECT_EQ(image->CGImage()->height(), 8u);
    }
    // A broken EXIF block costs the orientation, not the picture.
    Bytes broken = exifWithOrientation(6, false);
    // Cutting the EXIF block to 12 bytes leaves no readable orientation entry; the decode must
    // still succeed, with the flag Up.
    broken.resize(12);
    UIImagePtr image = UIImage::imageWithData(dataOf(withJpegExif(jpeg, broken)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
}

TEST(ImageDecoding, ExifOrientationOfPngAndWebP)
{
    // PNG carries EXIF in its own chunk, set here through the fixture's exif field.
    PngFixture png{.height = 1, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = {1, 2, 3, 4, 5, 6}};
    png.exif = exifWithOrientation(6, false);
    UIImagePtr fromPng = UIImage::imageWithData(dataOf(pngBytes(png)));
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->imageOrientation(), UIImageOrientationRight);

    Bytes webp = withWebPExif(webpBytes(4, 2, solid(4, 2, {9, 8, 7, 255}), true), exifWithOrientation(8, true));
    UIImagePtr fromWebP = UIImage::imageWithData(dataOf(webp));
    ASSERT_TRUE(fromWebP);
    EXPECT_EQ(fromWebP->imageOrientation(), UIImageOrientationLeft);
    // Lossless WebP with an EXIF chunk added must still give exact pixels, tolerance 0.
    EXPECT_TRUE(near(pixel(fromWebP, 3, 1), {9, 8, 7, 255}, 0));
}

TEST(ImageDecoding, WebP)
{
    // Lossless keeps every pixel, alpha included.
    Bytes rgba;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            rgba.insert(rgba.end(), {uint8_t(50 * x), uint8_t(80 * y), 200, uint8_t(x == 4 ? 0 : 255 - 60 * y)});
    UIImagePtr lossless = UIImage::imageWithData(dataOf(webpBytes(5, 3, rgba, true)));
    ASSERT_TRUE(lossless);
    ASSERT_EQ(lossless->CGImage()->width(), 5u);
    ASSERT_EQ(lossless->CGImage()->height(), 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = &rgba[size_t(y * 5 + x) * 4];
            // A pixel of alpha 0 reads back as all zeros, because premultiplying drops its colour.
            RGBA expected = p[3] ? RGBA{p[0], p[1], p[2], p[3]} : RGBA{0, 0, 0, 0};
            EXPECT_TRUE(near(pixel(lossless, x, y), expected, 2)) << x << "," << y;
        }

    UIImagePtr lossy = UIImage::imageWithData(dataOf(webpBytes(32, 32, solid(32, 32, {30, 140, 220, 255}), false)));
    ASSERT_TRUE(lossy);
    // Lossy WebP gets a looser tolerance of 6 on a flat colour.
    EXPECT_TRUE(near(pixel(lossy, 16, 16), {30, 140, 220, 255}, 6));

    // An animation shows its first frame.
    Bytes first = solid(6, 4, {255, 0, 0, 255}), second = solid(6, 4, {0, 0, 255, 255});
    UIImagePtr animated = UIImage::imageWithData(dataOf(animatedWebP(6, 4, {first, second})));
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->CGImage()->width(), 6u);
    // The first frame is red and the second blue, so red here shows that frame one was decoded.
    EXPECT_TRUE(near(pixel(animated, 2, 2), {255, 0, 0, 255}, 0));
}

TEST(ImageDecoding, Heic)
{
    // Top half opaque red and blue, bottom half fully transparent.
    Bytes rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 32 ? 220 : 30), 30, uint8_t(x < 32 ? 30 : 220), uint8_t(y < 32 ? 255 : 0)});
    Bytes heic = heicBytes(64, 64, rgba);
    // heicBytes gives nothing when libheif has no HEVC encoder, so the test is skipped rather than
    // failed.
    if (heic.empty())
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    UIImagePtr image = UIImage::imageWithData(dataOf(heic));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->CGImage()->width(), 64u);
    EXPECT_EQ(image->CGImage()->height(), 64u);
    EXPECT_EQ(image->imageOrientation(), UIImageOrientationUp);
    // HEVC is lossy and its chroma is subsampled, hence tolerance 12. The sample points sit well
    // inside each half, away from the colour edges.
    EXPECT_TRUE(near(pixel(image, 12, 12), {220, 30, 30, 255}, 12));
    EXPECT_TRUE(near(pixel(image, 52, 12), {30, 30, 220, 255}, 12));
    EXPECT_LE(pixel(image, 30, 52).a, 8);
    // Premultiplied: no colour brighter than its alpha.
    const uint8_t* p = image->CGImage()->row(52) + 30 * 4;
    EXPECT_LE(std::max({p[0], p[1], p[2]}), p[3]);
}

// Bad input: no image, one log line naming the reason, and no pixel memory for absurd sizes.
TEST(ImageDecoding, BadInputGivesNoImageAndOneLogLine)
{
    // At 64 x 64, the gradient values of smallJpeg wrap past 255.
    const Bytes jpeg = smallJpeg(64, 64);
    Bytes progressive;
    {
        Bytes rgb;
        // Random colours keep the progressive JPEG large enough that cutting it at half leaves
        // scans unfinished.
        std::mt19937 random(3);
        for (int i = 0; i < 64 * 64 * 3; ++i)
            rgb.push_back(uint8_t(random()));
        progressive = jpegBytes(64, 64, 3, JCS_RGB, rgb, true);
    }
    const Bytes png = pngBytes({.width = 64, .height = 64, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = Bytes(64 * 3, 99)});
    const Bytes webp = webpBytes(32, 32, solid(32, 32, {1, 2, 3, 255}), false);

    Bytes randomBytes(300);
    std::mt19937 random(1);
    for (auto& b : randomBytes)
        b = uint8_t(random());
    Bytes jpegMagicThenNoise = {0xFF, 0xD8, 0xFF};
    jpegMagicThenNoise.insert(jpegMagicThenNoise.end(), randomBytes.begin(), randomBytes.end());

    // Keeps the leading fraction of the bytes; for example, 0.5 of a 1000-byte file keeps 500.
    auto cut = [](const Bytes& b, double fraction) { return Bytes(b.begin(), b.begin() + long(b.size() * fraction)); };

    Bytes pngCorrupt = png;
    // Twenty bytes from the end lands inside the IDAT chunk of this PNG, so the decode fails in
    // the image data rather than in the header.
    pngCorrupt[pngCorrupt.size() - 20] ^= 0x55; // inside the image data

    // A chunk before the image data that claims 2 GB: nothing may be allocated for it.
    Bytes pngLongChunk(png.begin(), png.begin() + 33); // signature and IHDR
    pngLongChunk.insert(pngLongChunk.end(), {0x7F, 0xFF, 0xFF, 0xF0, 'e', 'X', 'I', 'f', 'M', 'M', 0, 42});
    pngLongChunk.insert(pngLongChunk.end(), png.begin() + 33, png.end());

    // Sizes patched into real headers.
    Bytes pngHuge = png;       // IHDR width and height at 16 and 20
    // Both sides are over 65535, so the per-side check fires before the pixel count.
    putBigEndian(pngHuge, 16, 100000, 4);
    putBigEndian(pngHuge, 20, 100000, 4);
    // The IHDR CRC is recomputed so the decoder reaches the size check instead of failing on a bad
    // checksum.
    fixPngChunkCrc(pngHuge, 8);
    Bytes pngOverLimit = png;
    // 20000 x 20000 is 400,000,000 pixels, four times the default limit; each side alone is
    // allowed.
    putBigEndian(pngOverLimit, 16, 20000, 4);
    putBigEndian(pngOverLimit, 20, 20000, 4);
    fixPngChunkCrc(pngOverLimit, 8);
    Bytes jpegOverLimit = jpeg; // SOF0: FF C0, length, precision, height, width
    // Finds the first baseline start-of-frame marker. After the 2-byte marker and 2-byte length
    // comes 1 byte of precision, so height is at +5 and width at +7.
    for (size_t i = 2; i + 9 < jpegOverLimit.size(); ++i)
        if (jpegOverLimit[i] == 0xFF && jpegOverLimit[i + 1] == 0xC0) {
            // 65000 x 65000 is about 4.2 billion pixels, over the default limit.
            putBigEndian(jpegOverLimit, i + 5, 65000, 2);
            putBigEndian(jpegOverLimit, i + 7, 65000, 2);
            break;
        }
    Bytes webpOverLimit = webpBytes(4, 4, solid(4, 4, {1, 2, 3, 255}), true);
    // Lossless header after "RIFF....WEBPVP8L....\x2f": 14 bits width-1, 14 bits height-1.
    webpOverLimit[21] = 0xFF;
    webpOverLimit[22] = 0xFF;
    webpOverLimit[23] = 0xFF;
    webpOverLimit[24] = uint8_t((webpOverLimit[24] & 0xF0) | 0x0F);

    struct Case {
        const char* name;
        NSDataPtr data;
        const char* reason;
    };
    // An empty reason matches any line, because find of an empty string succeeds; those cases
    // check only that there is one line with the shared prefix.
    const Case cases[] = {
        {"no data", nullptr, "no data"},
        {"empty", dataOf({}), "no data"},
        {"random bytes", dataOf(randomBytes), "not a JPEG, PNG, HEIC or WebP image"},
        {"JPEG marker then noise", dataOf(jpegMagicThenNoise), ""},
        {"truncated JPEG", dataOf(cut(jpeg, 0.6)), "Premature end of JPEG file"},
        {"truncated progressive JPEG", dataOf(cut(progressive, 0.5)), "Premature end of JPEG file"},
        {"truncated PNG", dataOf(cut(png, 0.5)), "the data ends early"},
        {"corrupt PNG image data", dataOf(pngCorrupt), "IDAT"},
        {"PNG chunk longer than the data", dataOf(pngLongChunk), "a chunk runs past the end of the data"},
        {"truncated WebP", dataOf(cut(webp, 0.7)), ""},
        {"PNG of 100000 x 100000", dataOf(pngHuge), "100000 x 100000 pixels: a side is over the limit of 65535"},
        {"PNG of 20000 x 20000", dataOf(pngOverLimit), "20000 x 20000 pixels is over the limit of 100000000"},
        {"JPEG of 65000 x 65000", dataOf(jpegOverLimit), "65000 x 65000 pixels is over the limit of 100000000"},
        {"WebP of 16384 x 16384", dataOf(webpOverLimit), "16384 x 16384 pixels is over the limit of 100000000"},
        // 16 x 16 by its declared size, but its grid asks for 700 megapixels.
        {"HEIF grid of 26471 x 26471", dataOf(heifGridBytes(26471, 26471)),
         "26471 x 26471 pixels is over the limit of 100000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures log output only while this case runs, so each case counts its own lines.
        LogCapture log;
        EXPECT_FALSE(UIImage::imageWithData(c.data));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("cannot decode image data: "), std::string::npos) << lines[0];
        // Each message must carry the shared prefix and the case's reason.
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
}

TEST(ImageDecoding, PixelLimitIsASetting)
{
    const NSDataPtr png = dataOf(pngBytes({.width = 20, .height = 10, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = Bytes(60, 7)}));
    // 20 x 10 is 200 pixels, under the default limit.
    ASSERT_TRUE(UIImage::imageWithData(png));

    // A limit of 199 refuses the 200-pixel image, and a limit of 200 accepts it, so a count equal
    // to the limit is allowed.
    imagecodec::setMaximumDecodedPixels(199);
    {
        LogCapture log;
        EXPECT_FALSE(UIImage::imageWithData(png));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("20 x 10 pixels is over the limit of 199 pixels"), std::string::npos) << lines[0];
    }
    imagecodec::setMaximumDecodedPixels(200);
    EXPECT_TRUE(UIImage::imageWithData(png));

    // Back to the environment's value.
    imagecodec::setMaximumDecodedPixels(0);
    // After the limit is reset to 0, the value is read from the environment variable, so setting
    // it afterwards still takes effect at once.
    ASSERT_EQ(setenv("ZYM_MAX_IMAGE_PIXELS", "150", 1), 0);
    EXPECT_EQ(imagecodec::maximumDecodedPixels(), 150u);
    {
        LogCapture log;
        EXPECT_FALSE(UIImage::imageWithData(png));
    }
    // Unsetting the variable returns the default of 100,000,000; it is unset before the checks so
    // later tests start from the default.
    unsetenv("ZYM_MAX_IMAGE_PIXELS");
    EXPECT_EQ(imagecodec::maximumDecodedPixels(), 100000000u);
    EXPECT_TRUE(UIImage::imageWithData(png));
}

TEST(ImageDecoding, FilesAndScale)
{
    TempFolder folder;
    // The format comes from the bytes, whatever the name says.
    folder.write("photo.jpg", pngBytes({.width = 3, .height = 2, .colorType = PNG_COLOR_TYPE_RGB, .bitDepth = 8, .row = Bytes(9, 50)}));
    // Loading from a file gives scale 1 when no scale is passed.
    UIImagePtr fromFile = UIImage::imageWithContentsOfFile(folder.path() + "/photo.jpg");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->CGImage()->width(), 3u);
    EXPECT_EQ(fromFile->scale(), 1);

    // A missing file and a directory both give no image and one log line.
    for (const std::string& path : {folder.path() + "/missing.png", folder.path()}) {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(path));
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // A PNG signature followed by two bytes has no complete chunk to read.
    folder.write("corrupt.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    {
        LogCapture log;
        EXPECT_FALSE(UIImage::imageWithContentsOfFile(folder.path() + "/corrupt.png"));
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // Failures reading from a file name the file in the log line, where imageWithData failures
        // do not.
        EXPECT_NE(lines[0].find("cannot decode image " + folder.path() + "/corrupt.png: "), std::string::npos);
    }

    const NSDataPtr data = dataOf(smallJpeg());
    // A scale of 2 is kept as given.
    EXPECT_EQ(UIImage::imageWithData(data, 2)->scale(), 2);
    // A zero scale and a NaN scale both come back as 1.
    EXPECT_EQ(UIImage::imageWithData(data, 0)->scale(), 1);
    EXPECT_EQ(UIImage::imageWithData(data, NAN)->scale(), 1);
}

} // namespace
