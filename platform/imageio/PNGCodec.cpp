// PNG through libpng: every colour type and depth turned into premultiplied B,G,R,A rows;
// written back as straight R,G,B,A with alpha.
#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"
#include "imageio/ImageDecodeBudget.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <png.h>
#include <zlib.h>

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
    DecodeOptions options;
    std::optional<DecodeReservation> reservation;
    std::shared_ptr<CGPixelBuffer> pixels;
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
    bool interlaced = false;
    CGImagePropertyOrientation orientation = kCGImagePropertyOrientationUp;
    std::string error;
};

// What libpng holds besides the output: two rows of the widest pixel it may make (16-bit RGBA),
// zlib's window, and the ancillary chunks it keeps (each held to kMaxChunkBytes).
size_t decoderTables(png_uint_32 width) { return size_t(width) * 8 * 4 + kMaxChunkBytes + (size_t(1) << 20); }

// libpng allocates some ancillary chunks (eXIf among them) at their declared length before
// reading them, whatever the chunk limit says. Refuse any chunk before the image data that
// claims more bytes than the data holds, so no allocation outgrows the file itself.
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

// The data of the eXIf chunk before the image data, when its checksum holds. The reader that
// stops after the last row does not hand it over itself.
CGImagePropertyOrientation orientationOfExifChunk(const uint8_t* bytes, size_t length)
{
    size_t offset = 8;
    while (length >= offset && length - offset >= 12) {
        const uint8_t* p = bytes + offset;
        const size_t chunk = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0 || chunk > length - offset - 12)
            break;
        if (std::memcmp(p + 4, "eXIf", 4) == 0) {
            const uLong expected = (uLong(p[8 + chunk]) << 24) | (uLong(p[9 + chunk]) << 16) | (uLong(p[10 + chunk]) << 8)
                | uLong(p[11 + chunk]);
            if (crc32(crc32(0, nullptr, 0), p + 4, uInt(chunk + 4)) != expected)
                break;
            return orientationFromExif(p + 8, chunk);
        }
        offset += 12 + chunk;
    }
    return kCGImagePropertyOrientationUp;
}

DecodeState& stateOf(png_structp png) { return *static_cast<DecodeState*>(png_get_progressive_ptr(png)); }

// A failure found by us, whose text the caller has put in the state's error: libpng unwinds to
// runDecode by longjmp, so the callbacks keep no object with a destructor of their own either.
[[noreturn]] void stop(png_structp png)
{
    png_error(png, "stopped");
}

// The header is in: choose the transforms to premultiplied-ready B,G,R,A and take the memory.
void onInfo(png_structp png, png_infop info)
{
    DecodeState& s = stateOf(png);
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &s.width, &s.height, &depth, &colorType, &interlace, nullptr, nullptr);
    s.error = checkDimensions(s.width, s.height);
    if (!s.error.empty())
        stop(png);

    s.alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        s.alpha = true;
    }
    if (depth == 16)
        png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!s.alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    s.interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(s.width) * 4 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected pixel layout");

    s.reservation.emplace(outputReservation(s.width, s.height) + decoderTables(s.width), s.options.cancelled);
    if (!s.reservation->ok()) {
        s.error = s.reservation->error();
        stop(png);
    }
    s.pixels = allocatePixels(s.width, s.height, s.error);
    if (!s.pixels)
        stop(png);
}

// One row of one pass; for an interlaced picture each pass fills in more of every row.
void onRow(png_structp png, png_bytep row, png_uint_32 number, int)
{
    DecodeState& s = stateOf(png);
    if (isCancelled(s.options)) {
        s.error = "cancelled";
        stop(png);
    }
    if (row && s.pixels && number < s.height)
        png_progressive_combine_row(png, s.pixels->row(number), row);
}

// Every row of every pass is in (libpng counts passes past the last one when it is done).
bool allRowsIn(const DecodeState& s)
{
    return s.pixels
        && (s.interlaced ? png_get_current_pass_number(s.png) >= 7 : png_get_current_row_number(s.png) >= s.height);
}

// Holds no object with a destructor of its own: libpng leaves it by longjmp.
bool runDecode(DecodeState& s, const uint8_t* bytes, size_t length)
{
    png_structp png = s.png;
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Our own check reports the declared size against our limit.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, 5);
    png_set_progressive_read_fn(png, &s, onInfo, onRow, nullptr);
    // Fed a little at a time, so that reading stops right after the last row: whatever the file
    // holds after it (more compressed data, more chunks) is never inflated, or even looked at.
    constexpr size_t kStep = 4096;
    for (size_t offset = 0; offset < length && !allRowsIn(s); offset += kStep) {
        png_process_data(png, s.info, const_cast<png_bytep>(bytes + offset), std::min(kStep, length - offset));
    }
    if (!allRowsIn(s))
        png_error(png, "the data ends early");
    if (s.alpha) {
        for (png_uint_32 y = 0; y < s.height; ++y)
            premultiplyRow(s.pixels->row(y), s.width);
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

DecodedImage decodePNG(const uint8_t* bytes, size_t length, const DecodeOptions& options)
{
    if (!chunksFitTheData(bytes, length))
        return {nullptr, kCGImagePropertyOrientationUp, "a chunk runs past the end of the data"};
    DecodeState s;
    s.options = options;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.err, onError, onWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    s.orientation = orientationOfExifChunk(bytes, length);
    bool ok = s.info && runDecode(s, bytes, length);
    png_destroy_read_struct(s.png ? &s.png : nullptr, s.info ? &s.info : nullptr, nullptr);
    s.reservation.reset();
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
