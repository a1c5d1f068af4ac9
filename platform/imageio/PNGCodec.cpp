// PNG through libpng: every colour type and depth turned into premultiplied B,G,R,A rows;
// written back as straight R,G,B,A with alpha.
#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

namespace imagecodec {

namespace {

// Ancillary chunks we never use; skipping them also skips decompressing text bombs.
const png_byte kIgnoredChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0";
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

struct ErrorState {
    char message[200] = "";
};

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

// Warnings (a known-bad sRGB profile, a bad ancillary chunk) cost no pixels: stay quiet.
void onWarning(png_structp, png_const_charp) {}

struct DecodeState {
    ErrorState err;
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t offset = 0;
    std::shared_ptr<CGPixelBuffer> pixels;
    std::vector<png_bytep> rows;
    CGImagePropertyOrientation orientation = kCGImagePropertyOrientationUp;
    std::string error;
};

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* s = static_cast<DecodeState*>(png_get_io_ptr(png));
    if (count > s->length - s->offset)
        png_error(png, "the data ends early");
    std::memcpy(out, s->bytes + s->offset, count);
    s->offset += count;
}

// libpng allocates some ancillary chunks (eXIf among them) at their declared length before
// reading them, whatever the chunk limit says. Refuse any chunk before the image data that
// claims more bytes than the data holds, so no allocation outgrows the file itself. Chunks
// after the first IDAT are never read.
bool chunksFitTheData(const uint8_t* bytes, size_t length)
{
    if (length < 8)
        return false;
    size_t offset = 8;
    while (length - offset >= 8) {
        const uint8_t* p = bytes + offset;
        const size_t chunk = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            return true;
        if (chunk > length - offset - 8 || length - offset - 8 - chunk < 4)
            return false;
        offset += 12 + chunk;
    }
    return true;
}

// Holds no object with a destructor of its own: libpng leaves it by longjmp.
bool runDecode(DecodeState& s)
{
    png_structp png = s.png;
    png_infop info = s.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &s, readBytes);
    // Our own check below reports the declared size against our limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, 5);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    s.error = checkDimensions(width, height);
    if (!s.error.empty())
        return false;

#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
        s.orientation = orientationFromExif(exif, exifLength);
#endif

    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    if (depth == 16)
        png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected pixel layout");

    s.pixels = allocatePixels(width, height, s.error);
    if (!s.pixels)
        return false;
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = s.pixels->row(y);
    png_read_image(png, s.rows.data());
    // Chunks after the image data are not read: every pixel is in.
    if (alpha) {
        for (png_uint_32 y = 0; y < height; ++y)
            premultiplyRow(s.pixels->row(y), width);
    }
    return true;
}

struct EncodeState {
    ErrorState err;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t>* out = nullptr;
    std::vector<uint8_t> row;
    bool outOfMemory = false;
};

void writeBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto* s = static_cast<EncodeState*>(png_get_io_ptr(png));
    try {
        s->out->insert(s->out->end(), data, data + count);
    } catch (...) {
        s->outOfMemory = true;
    }
    if (s->outOfMemory)
        png_error(png, "out of memory");
}

void flushBytes(png_structp) {}

bool runEncode(EncodeState& s, const CGImage& image)
{
    png_structp png = s.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const auto width = static_cast<png_uint_32>(image.width()), height = static_cast<png_uint_32>(image.height());
    // A picture with no transparent pixel is written without alpha: a quarter less to compress.
    bool opaque = true;
    for (png_uint_32 y = 0; y < height && opaque; ++y)
        opaque = rowIsOpaque(image.row(y), width);
    png_set_write_fn(png, &s, writeBytes, flushBytes);
    png_set_IHDR(png, s.info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Measured on 12-megapixel photo-like pictures (bench_images --png-settings): the "up" filter
    // gives the smallest file at every zlib level, smaller than "sub", "paeth" or choosing per
    // row, at the cost of "sub". With it, level 3 (zlib's fast matcher, longer chains) writes files
    // 5 to 9 % smaller than level 6 with "sub" did, in a third of the time; level 6 saves a few
    // per cent more for twice the time, levels 4 and 5 are slower and on grainy pictures larger,
    // level 1 is about 40 % quicker but up to 16 % larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 3);
    png_write_info(png, s.info);
    for (png_uint_32 y = 0; y < height; ++y) {
        unpremultiplyRowToRGBA(image.row(y), s.row.data(), width);
        if (opaque)
            for (png_uint_32 x = 0; x < width; ++x) {
                s.row[x * 3] = s.row[x * 4];
                s.row[x * 3 + 1] = s.row[x * 4 + 1];
                s.row[x * 3 + 2] = s.row[x * 4 + 2];
            }
        png_write_row(png, s.row.data());
    }
    png_write_end(png, s.info);
    return true;
}

} // namespace

DecodedImage decodePNG(const uint8_t* bytes, size_t length)
{
    if (!chunksFitTheData(bytes, length))
        return {nullptr, kCGImagePropertyOrientationUp, "a chunk runs past the end of the data"};
    DecodeState s;
    s.bytes = bytes;
    s.length = length;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.err, onError, onWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    bool ok = s.info && runDecode(s);
    png_destroy_read_struct(s.png ? &s.png : nullptr, s.info ? &s.info : nullptr, nullptr);
    if (!ok) {
        if (s.error.empty())
            s.error = s.err.message[0] ? s.err.message : "cannot set up the PNG decoder";
        return {nullptr, kCGImagePropertyOrientationUp, s.error};
    }
    return {CGImage::createWithPixels(std::move(s.pixels)), s.orientation, {}};
}

bool encodePNG(const CGImage& image, std::vector<uint8_t>& out, std::string& error)
{
    if (image.width() > PNG_UINT_31_MAX || image.height() > PNG_UINT_31_MAX) {
        error = "the image is too large for PNG";
        return false;
    }
    EncodeState s;
    s.out = &out;
    s.row.resize(image.width() * 4);
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.err, onError, onWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    bool ok = s.info && runEncode(s, image);
    png_destroy_write_struct(s.png ? &s.png : nullptr, s.info ? &s.info : nullptr);
    if (!ok) {
        error = s.err.message[0] ? s.err.message : "cannot set up the PNG encoder";
        out.clear();
    }
    return ok;
}

} // namespace imagecodec
