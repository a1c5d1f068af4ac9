// Writes a small seed corpus for the image decoder fuzzer: one tiny picture per format and
// variant the decoders handle differently, and the hostile kinds (a huge canvas, countless
// scans); and, when a second folder is given, EXIF blocks for the EXIF fuzzer.
// Usage: make_image_seeds <picture folder> [<EXIF folder>]
#include "ImageFixtures.h"

#include "uikit/UIImage.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

// Exits with 2 on wrong usage, 1 when any seed could not be written or came out empty, and 0
// otherwise. Every file goes through `write`, which resolves its name against `folder` at the
// moment of the call.
int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <picture folder> [<EXIF folder>]\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // `ok` starts from whether the picture folder could be made, and each later step can only turn
    // it false. One failure therefore fails the whole run, but the remaining seeds are still
    // written.
    bool ok = !error;
    auto write = [&](const char* name, const Bytes& bytes) {
        std::ofstream file(folder / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // An empty byte vector counts as a failure. An encoder that handed back null data becomes
        // empty through `bytesOf`, so it is reported rather than left behind as an empty seed.
        ok = ok && !bytes.empty() && file.good();
    };
    auto bytesOf = [](const NSDataPtr& data) { return data ? data->vector() : Bytes(); };

    auto image = std::make_shared<UIImage>(
        makeImage(8, 8, [](size_t x, size_t y) {
            CGImage::RGBA c = patternColour(x, y);
            // Alpha falls by 20 per row, from 255 in row 0 to 115 in row 7, so the shared image is
            // not fully opaque.
            c.a = static_cast<uint8_t>(255 - 20 * y);
            return c;
        }),
        1, UIImageOrientationUp);
    const Bytes jpeg = bytesOf(UIImageJPEGRepresentation(image, 0.8));
    write("baseline.jpg", jpeg);
    write("exif-right.jpg", withJpegExif(jpeg, exifWithOrientation(6, false)));
    write("grey-progressive.jpg", jpegBytes(8, 8, 1, JCS_GRAYSCALE, Bytes(64, 77), true));
    Bytes cmyk;
    // Each of the 64 pixels gets 4 CMYK components, giving 256 bytes. That matches the 8 by 8 size
    // and the component count of 4 passed to `jpegBytes`.
    for (int i = 0; i < 64; ++i)
        cmyk.insert(cmyk.end(), {200, 40, 0, 255});
    write("cmyk.jpg", jpegBytes(8, 8, 4, JCS_CMYK, cmyk, false));

    write("rgba.png", bytesOf(UIImagePNGRepresentation(image)));
    write("palette-interlaced.png", pngBytes({.width = 4, .height = 4, .colorType = PNG_COLOR_TYPE_PALETTE, .bitDepth = 2,
                                              .row = {0x1B}, .palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
                                              .paletteAlpha = {0, 128}, .interlaced = true}));
    write("grey16-exif.png", pngBytes({.width = 2, .height = 2, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16,
                                       .row = {0x12, 0x34, 0xAB, 0xCD}, .exif = exifWithOrientation(3, true)}));

    Bytes rgba;
    for (int i = 0; i < 64; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 4), 90, uint8_t(255 - i), uint8_t(i < 32 ? 255 : 100)});
    write("lossy.webp", webpBytes(8, 8, rgba, false));
    write("lossless-exif.webp", withWebPExif(webpBytes(8, 8, rgba, true), exifWithOrientation(8, false)));
    // The second frame is the first frame's bytes in reverse order, so the two frames differ in
    // both pixel order and channel order.
    write("animated.webp", animatedWebP(8, 8, {rgba, Bytes(rgba.rbegin(), rgba.rend())}));

    const Bytes heic = heicBytes(16, 16, Bytes(16 * 16 * 4, 200));
    // Nothing is written when `heicBytes` returns empty, so a missing HEIC encoder does not turn
    // `ok` false.
    if (!heic.empty())
        write("plain.heic", heic);

    write("huge-canvas.webp", animatedWebPOnCanvas(10000, 10000, 5000, 5000, {255, 0, 0, 255}));
    write("many-scans.jpg", jpegWithManyScans(16, 16));

    if (argc == 3) {
        // `write` captures `folder` by reference, so reassigning it here sends every later seed
        // into the EXIF folder.
        folder = argv[2];
        std::filesystem::create_directories(folder, error);
        ok = ok && !error;
        const Bytes little = exifWithOrientation(6, false), big = exifWithOrientation(8, true);
        write("little-endian.exif", little);
        write("big-endian.exif", big);
        // The six-byte `Exif\0\0` prefix is put in front of a copy of the `little` block.
        Bytes withHeader = {'E', 'x', 'i', 'f', 0, 0};
        withHeader.insert(withHeader.end(), little.begin(), little.end());
        write("with-header.exif", withHeader);
        // Keeps only the first 12 bytes of `big`, which needs `big` to hold at least 12 bytes.
        write("cut-short.exif", Bytes(big.begin(), big.begin() + 12));
    }

    if (!ok)
        std::fprintf(stderr, "%s: could not write every seed into %s\n", argv[0], argv[1]);
    return ok ? 0 : 1;
}
