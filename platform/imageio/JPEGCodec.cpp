// JPEG through libjpeg-turbo: decoded straight into the bitmap as B,G,R,A rows, encoded from it
// without a copy when the picture is opaque.
#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"
#include "imageio/ImageDecodeBudget.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

namespace imagecodec {

namespace {

// Real progressive files use about ten scans; thousands of tiny scans only burn time.
constexpr int kMaxScans = 500;
// Each scan walks every block of the components it covers, however little data it carries, so
// a small file of many scans over a large picture costs minutes. A real progressive file walks
// the picture's blocks about five times in all; the decode stops at sixteen, counted as each scan
// arrives (and never below a million blocks, which any picture may spend).
constexpr uint64_t kScanPassesAllowed = 16;
constexpr uint64_t kScanBlocksAlwaysAllowed = uint64_t(1) << 20;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void failWithMessage(j_common_ptr cinfo, const char* message)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    longjmp(err->jump, 1);
}

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

// Warnings that mean pixels are missing or garbled fail the decode rather than hand back a
// half-grey picture. Those that lose nothing (stray bytes between markers, an unknown JFIF
// revision or Adobe transform, a broken ICC marker we do not use) are let through.
bool warningLosesPixels(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && warningLosesPixels(cinfo->err->msg_code))
        errorExit(cinfo);
    // Everything else stays quiet: one log line per decode, written by the caller.
}

void outputMessage(j_common_ptr) {}

struct DecodeState;

// The progress hook, with the decode it belongs to.
struct Progress {
    jpeg_progress_mgr pub;
    DecodeState* state;
};

void watchProgress(j_common_ptr cinfo);

void installErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    err.message[0] = '\0';
}

struct DecodeState {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    Progress progress{};
    std::optional<DecodeReservation> reservation;
    std::shared_ptr<CGPixelBuffer> pixels;
    std::vector<uint8_t> cmykRow;
    CGImagePropertyOrientation orientation = kCGImagePropertyOrientationUp;
    std::string error;
    DecodeOptions options;
    int countedScan = 0;
    uint64_t scanBlocks = 0;      // blocks walked by the scans so far
    uint64_t scanBlocksLimit = 0; // 0: not known yet
};

uint64_t roundUp(uint64_t value, uint64_t multiple) { return multiple ? (value + multiple - 1) / multiple * multiple : value; }

// Called while the decoder reads: each new scan is charged for the blocks it will walk before it
// runs, and a cancelled decode stops.
void watchProgress(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    DecodeState& s = *reinterpret_cast<Progress*>(cinfo->progress)->state;
    if (isCancelled(s.options))
        failWithMessage(common, "cancelled");
    if (cinfo->input_scan_number == s.countedScan)
        return;
    s.countedScan = cinfo->input_scan_number;
    if (cinfo->input_scan_number > kMaxScans)
        failWithMessage(common, "too many progressive scans");
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        if (const jpeg_component_info* c = cinfo->cur_comp_info[i])
            s.scanBlocks += uint64_t(c->width_in_blocks) * c->height_in_blocks;
    if (s.scanBlocksLimit && s.scanBlocks > s.scanBlocksLimit)
        failWithMessage(common, "its progressive scans walk the picture far more often than a real file does");
}

// What libjpeg holds besides the output: the whole image's coefficients when the file has more
// than one scan (progressive, or one scan per component), and row buffers a few blocks tall.
size_t decoderTables(const jpeg_decompress_struct& cinfo)
{
    uint64_t bytes = (uint64_t(1) << 20) + uint64_t(cinfo.image_width) * 64 * 8;
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) {
        for (int i = 0; i < cinfo.num_components; ++i) {
            const jpeg_component_info& c = cinfo.comp_info[i];
            bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor)
                * sizeof(JBLOCK);
        }
    }
    return bytes > SIZE_MAX ? SIZE_MAX : size_t(bytes);
}

CGImagePropertyOrientation orientationFromMarkers(jpeg_decompress_struct& cinfo)
{
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length > sizeof kExif
            && std::memcmp(m->data, kExif, sizeof kExif) == 0)
            return orientationFromExif(m->data, m->data_length);
    }
    return kCGImagePropertyOrientationUp;
}

// Adobe's CMYK files store inverted inks; others store them plain.
void cmykRowToBGRA(const uint8_t* in, uint8_t* out, size_t pixels, bool inverted)
{
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted)
            c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
        out[3] = 255;
    }
}

// Holds no object with a destructor of its own: libjpeg leaves it by longjmp. All state lives
// in `s`, owned by the caller.
bool runDecode(DecodeState& s, const uint8_t* bytes, size_t length)
{
    jpeg_decompress_struct& cinfo = s.cinfo;
    if (setjmp(s.err.jump))
        return false;
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(length));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        failWithMessage(reinterpret_cast<j_common_ptr>(&cinfo), "no image in the data");

    s.error = checkDimensions(cinfo.image_width, cinfo.image_height);
    if (!s.error.empty())
        return false;
    s.orientation = orientationFromMarkers(cinfo);

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // The decoder scales by an eighth, a quarter or a half almost for free.
    const size_t minimumSide = s.options.minimumSide;
    for (unsigned denominator = 8; minimumSide && denominator > 1; denominator /= 2) {
        if ((cinfo.image_width + denominator - 1) / denominator >= minimumSide
            && (cinfo.image_height + denominator - 1) / denominator >= minimumSide) {
            cinfo.scale_num = 1;
            cinfo.scale_denom = denominator;
            break;
        }
    }
    jpeg_calc_output_dimensions(&cinfo);
    const size_t width = cinfo.output_width, height = cinfo.output_height;

    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        blocks += uint64_t(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
    s.scanBlocksLimit = std::max(kScanBlocksAlwaysAllowed, blocks * kScanPassesAllowed);
    // libjpeg itself refuses to grow past what was reserved for it.
    const size_t tables = decoderTables(cinfo);
    cinfo.mem->max_memory_to_use = long(std::min<size_t>(tables, LONG_MAX));
    s.reservation.emplace(outputReservation(width, height) + tables, s.options.cancelled);
    if (!s.reservation->ok()) {
        s.error = s.reservation->error();
        return false;
    }
    s.pixels = allocatePixels(width, height, s.error);
    if (!s.pixels)
        return false;
    if (cmyk)
        s.cmykRow.resize(width * 4);

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 4)
        failWithMessage(reinterpret_cast<j_common_ptr>(&cinfo), "unexpected colour layout");
    JSAMPROW rows[16];
    while (cinfo.output_scanline < height) {
        JDIMENSION got;
        if (cmyk) {
            rows[0] = s.cmykRow.data();
            got = jpeg_read_scanlines(&cinfo, rows, 1);
            if (got == 1)
                cmykRowToBGRA(s.cmykRow.data(), s.pixels->row(cinfo.output_scanline - 1), width,
                              cinfo.saw_Adobe_marker);
        } else {
            JDIMENSION n = 0, first = cinfo.output_scanline;
            for (; n < 16 && first + n < height; ++n)
                rows[n] = s.pixels->row(first + n);
            got = jpeg_read_scanlines(&cinfo, rows, n);
        }
        if (got == 0)
            failWithMessage(reinterpret_cast<j_common_ptr>(&cinfo), "decoder made no progress");
    }
    // Whatever trails the last scan is not read: every pixel is in.
    return true;
}

// Compression output into a growing vector.
struct VectorDestination {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* out;
    bool outOfMemory;
};

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    try {
        d->out->resize(1 << 16);
    } catch (...) {
        d->outOfMemory = true;
    }
    if (d->outOfMemory)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->data();
    d->pub.free_in_buffer = d->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    size_t used = d->out->size();
    try {
        d->out->resize(used * 2);
    } catch (...) {
        d->outOfMemory = true;
    }
    if (d->outOfMemory)
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    d->pub.next_output_byte = d->out->data() + used;
    d->pub.free_in_buffer = d->out->size() - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

struct EncodeState {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    VectorDestination dest{};
    std::vector<uint8_t> scratch;
};

bool runEncode(EncodeState& s, const CGImage& image, int quality)
{
    jpeg_compress_struct& cinfo = s.cinfo;
    if (setjmp(s.err.jump))
        return false;
    cinfo.dest = &s.dest.pub;
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t width = image.width();
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* src = image.row(cinfo.next_scanline);
        JSAMPROW row;
        if (rowIsOpaque(src, width)) {
            // libjpeg only reads its input rows.
            row = const_cast<JSAMPROW>(src);
        } else {
            // The colour of each pixel without its alpha: unpremultiplied, then the alpha dropped.
            uint8_t* dst = s.scratch.data();
            unpremultiplyRowToRGBA(src, dst, width);
            for (size_t x = 0; x < width; ++x)
                std::swap(dst[x * 4], dst[x * 4 + 2]);
            row = dst;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

DecodedImage decodeJPEG(const uint8_t* bytes, size_t length, const DecodeOptions& options)
{
    DecodeState s;
    s.options = options;
    installErrorManager(s.err);
    s.cinfo.err = &s.err.pub;
    jpeg_create_decompress(&s.cinfo);
    s.progress.pub.progress_monitor = watchProgress;
    s.progress.state = &s;
    s.cinfo.progress = &s.progress.pub;
    bool ok = runDecode(s, bytes, length);
    jpeg_destroy_decompress(&s.cinfo);
    s.reservation.reset();
    if (!ok) {
        if (s.error.empty())
            s.error = s.err.message[0] ? s.err.message : "corrupt JPEG data";
        return {nullptr, kCGImagePropertyOrientationUp, s.error};
    }
    return {CGImage::createWithPixels(std::move(s.pixels)), s.orientation, {}};
}

bool encodeJPEG(const CGImage& image, int quality, std::vector<uint8_t>& out, std::string& error)
{
    if (image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) {
        error = "the image is too large for JPEG";
        return false;
    }
    EncodeState s;
    installErrorManager(s.err);
    s.cinfo.err = &s.err.pub;
    jpeg_create_compress(&s.cinfo);
    s.dest.pub.init_destination = initDestination;
    s.dest.pub.empty_output_buffer = emptyOutputBuffer;
    s.dest.pub.term_destination = termDestination;
    s.dest.out = &out;
    s.scratch.resize(image.width() * 4);
    bool ok = runEncode(s, image, quality);
    jpeg_destroy_compress(&s.cinfo);
    if (!ok) {
        error = s.dest.outOfMemory ? "out of memory" : s.err.message;
        out.clear();
    }
    return ok;
}

} // namespace imagecodec
