/*
 * Builds test inputs for the image codec tests: bitmaps from colour functions, files encoded
 * directly with libpng, libjpeg, libwebp and libheif, hand-assembled EXIF blocks and HEIF boxes.
 * Each encoder returns a Bytes vector, which dataOf turns into NSData for the code under test.
 * Helpers that add metadata splice into finished bytes: withJpegExif inserts an APP1 segment,
 * withWebPExif remuxes, and fixPngChunkCrc recomputes a chunk checksum after chunk bytes have
 * changed. LogCapture points the stderr descriptor at a temporary file for its lifetime, so logged
 * lines can be read back.
 */
#include "ImageFixtures.h"

#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>
#include <unistd.h>

#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

// The HEVC encoder behind libheif keeps a few small blocks to the end of the process; that is
// no fault of ours, so the leak checker of sanitizer builds is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

NSDataPtr dataOf(const Bytes& bytes) { return NSData::dataWithBytes(bytes.data(), bytes.size()); }

// Flushes first so earlier buffered output stays on the real stderr. The temporary file's
// descriptor is duplicated before fclose, so the file lives on through m_fd alone. The original
// stderr is saved in m_saved, and descriptor 2 is then pointed at the file.
LogCapture::LogCapture()
{
    std::fflush(stderr);
    FILE* file = std::tmpfile();
    if (!file)
        throw std::runtime_error("no temporary file");
    m_fd = dup(fileno(file));
    std::fclose(file);
    m_saved = dup(STDERR_FILENO);
    dup2(m_fd, STDERR_FILENO);
}

// Flushes so buffered text reaches the file before stderr is pointed back at the saved descriptor;
// closing both descriptors then releases the temporary file.
LogCapture::~LogCapture()
{
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    close(m_fd);
}

std::vector<std::string> LogCapture::lines()
{
    std::fflush(stderr);
    std::string text;
    char buffer[4096];
    // pread from offset 0 reads everything written so far without moving the shared file position
    // that stderr writes through. lines can therefore be called more than once, and later writes
    // still append.
    for (off_t at = 0;;) {
        ssize_t n = pread(m_fd, buffer, sizeof buffer, at);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on newlines. A final line without a newline is kept, and an empty capture gives no
    // lines. Example: "a\nb" gives "a" and "b".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

CGImageRef makeImage(size_t width, size_t height, const std::function<CGImage::RGBA(size_t, size_t)>& colour)
{
    auto pixels = CGPixelBuffer::create(width, height);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            CGImage::RGBA c = colour(x, y);
            // Stores each pixel premultiplied in B,G,R,A order, rounded to nearest. Red 200 at
            // alpha 128 becomes (200*128+127)/255 = 100, and alpha 0 makes every colour byte 0.
            auto pre = [&](uint8_t v) { return static_cast<uint8_t>((v * c.a + 127) / 255); };
            uint8_t* p = pixels->row(y) + x * 4;
            p[0] = pre(c.b), p[1] = pre(c.g), p[2] = pre(c.r), p[3] = c.a;
        }
    }
    return CGImage::createWithPixels(pixels);
}

CGImage::RGBA patternColour(size_t x, size_t y)
{
    // Red depends only on x and green only on y, so colours are distinct on grids up to 7 wide and
    // 4 tall; 40*x+10 wraps past 255 from x 7 on.
    return {static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(60 * y + 20), static_cast<uint8_t>(7 * x * y + 90),
            255};
}

namespace {
// libpng write callback: appends each block to the Bytes vector given as the io pointer.
void pngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Nothing to flush, since output goes to memory.
void pngFlush(png_structp) {}

bool writePng(png_structp png, png_infop info, const PngFixture& f, Bytes& out)
{
    // libpng reports errors by longjmp to this point, which turns a failure in any call below into
    // a false return.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // f.palette is flat R,G,B triples; a trailing incomplete triple is dropped.
    for (size_t i = 0; i + 2 < f.palette.size(); i += 3)
        palette.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 grey{};
    grey.gray = static_cast<png_uint_16>(f.transparentGrey);
    // Palette alpha takes precedence over a transparent grey; a negative transparentGrey means no
    // tRNS chunk.
    if (!f.paletteAlpha.empty())
        png_set_tRNS(png, info, f.paletteAlpha.data(), static_cast<int>(f.paletteAlpha.size()), nullptr);
    else if (f.transparentGrey >= 0)
        png_set_tRNS(png, info, nullptr, 0, &grey);
    if (!f.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(f.exif.size()), const_cast<png_bytep>(f.exif.data()));
    png_write_info(png, info);
    // Every row pointer aims at the one f.row buffer, so all rows of the image are identical.
    // f.row must hold a full row for the chosen depth and colour type.
    std::vector<png_bytep> rows(f.height, const_cast<png_bytep>(f.row.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}
} // namespace

Bytes pngBytes(const PngFixture& f)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = writePng(png, info, f, out);
    // Both structures are freed whether or not writing worked, before a failure is turned into an
    // exception.
    png_destroy_write_struct(&png, &info);
    if (!ok)
        throw std::runtime_error("cannot write the PNG fixture");
    return out;
}

// pixels must hold height rows of width*components bytes with no padding, in the given libjpeg
// colour space; quality is fixed at 95.
Bytes jpegBytes(int width, int height, int components, int colorSpace, const Bytes& pixels, bool progressive)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc and updates buffer and size, which is why the
    // bytes are copied and freed at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(colorSpace);
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Builds a progressive greyscale JPEG whose script gives every coefficient its own scans, so the
// file holds 64 times bitLevels scans.
Bytes jpegWithManyScans(int width, int height, int bitLevels)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // Each coefficient (the DC one and the 63 others): its high bits, then one bit at a time.
    std::vector<jpeg_scan_info> script;
    for (int k = 0; k < 64; ++k) {
        // Example with bitLevels 3: coefficient k gets (Ah 0, Al 2), then (Ah 2, Al 1), then (Ah
        // 1, Al 0), each refinement adding the next lower bit.
        for (int level = bitLevels - 1; level >= 0; --level) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = 0;
            scan.Ss = k;
            scan.Se = k;
            scan.Ah = level == bitLevels - 1 ? 0 : level + 1;
            scan.Al = level;
            script.push_back(scan);
        }
    }
    // cinfo only points at the script, so the vector must outlive jpeg_finish_compress, which it
    // does as a local of this function.
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = uint8_t((x * 7 + cinfo.next_scanline * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// Builds a 26-byte EXIF TIFF block in either byte order: an 8-byte header, a 2-byte count, one
// 12-byte entry for the Orientation tag and a 4-byte next-IFD offset.
Bytes exifWithOrientation(int value, bool bigEndian)
{
    auto u16 = [&](Bytes& b, unsigned v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    // Writes the two halves in the block's byte order, so 8 becomes 00 00 00 08 big-endian or 08
    // 00 00 00 little-endian.
    auto u32 = [&](Bytes& b, uint32_t v) {
        if (bigEndian) {
            u16(b, v >> 16);
            u16(b, v & 0xFFFF);
        } else {
            u16(b, v & 0xFFFF);
            u16(b, v >> 16);
        }
    };
    Bytes b = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    u16(b, 42);
    u32(b, 8);        // IFD0 right after the header
    u16(b, 1);        // one entry
    u16(b, 0x0112);   // Orientation
    u16(b, 3);        // SHORT
    u32(b, 1);        // one value
    u16(b, static_cast<unsigned>(value));
    u16(b, 0);        // padding of the value field
    u32(b, 0);        // no next IFD
    return b;
}

Bytes withJpegExif(const Bytes& jpeg, const Bytes& tiff)
{
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // The APP1 length counts its own two bytes and the body but not the FF E1 marker. For a
    // 26-byte TIFF block the segment is 36 bytes and the length is 34.
    putBigEndian(segment, 2, static_cast<uint32_t>(segment.size() - 2), 2);
    Bytes out;
    out.reserve(jpeg.size() + segment.size());
    // Keeps the SOI marker first and puts the EXIF segment directly after it; jpeg must have at
    // least two bytes, since at() throws otherwise.
    out.push_back(jpeg.at(0));
    out.push_back(jpeg.at(1));
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// rgba is tightly packed at width*4 bytes per row, and lossy encoding uses quality 90. The library
// allocates the result, which is copied and then freed with WebPFree.
Bytes webpBytes(int width, int height, const Bytes& rgba, bool lossless)
{
    uint8_t* out = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                           : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 90, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

Bytes withWebPExif(const Bytes& webp, const Bytes& tiff)
{
    WebPData image{webp.data(), webp.size()}, exif{tiff.data(), tiff.size()}, assembled{};
    // copy_data 1 makes the mux take its own copies of both inputs.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPMuxSetChunk(mux, "EXIF", &exif, 1);
    WebPMuxAssemble(mux, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return out;
}

// Each frame is lossless RGBA of width*height pixels, shown 100 ms apart starting at 0. The
// closing call with a null frame gives the end time, so the last frame also lasts 100 ms.
Bytes animatedWebP(int width, int height, const std::vector<Bytes>& frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const Bytes& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        WebPPictureImportRGBA(&picture, frame.data(), width * 4);
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData assembled{};
    WebPAnimEncoderAssemble(encoder, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// Builds a one-frame animation on a canvas: a 2 by 2 lossless tile of one colour at (x, y),
// neither blended nor disposed, looping endlessly, with every background colour byte set to 0xFF.
Bytes animatedWebPOnCanvas(int canvasWidth, int canvasHeight, int x, int y, const CGImage::RGBA& colour)
{
    const Bytes rgba = {colour.r, colour.g, colour.b, colour.a, colour.r, colour.g, colour.b, colour.a,
                        colour.r, colour.g, colour.b, colour.a, colour.r, colour.g, colour.b, colour.a};
    uint8_t* encoded = nullptr;
    // A stride of 8 bytes is 2 pixels of 4 bytes each.
    const size_t encodedSize = WebPEncodeLosslessRGBA(rgba.data(), 2, 2, 8, &encoded);
    WebPMux* mux = WebPMuxNew();
    WebPMuxFrameInfo frame{};
    frame.bitstream.bytes = encoded;
    frame.bitstream.size = encodedSize;
    frame.x_offset = x;
    frame.y_offset = y;
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    WebPMuxPushFrame(mux, &frame, 1);
    WebPMuxAnimParams params{};
    params.bgcolor = 0xFFFFFFFF;
    params.loop_count = 0;
    WebPMuxSetAnimationParams(mux, &params);
    WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight);
    WebPData assembled{};
    WebPMuxAssemble(mux, &assembled);
    Bytes out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    // The encoder's buffer is freed only after assembly, once the mux no longer needs it.
    WebPFree(encoded);
    return out;
}

namespace {
// libheif writer callback: appends the written block to the Bytes vector passed as user data and
// always reports success.
heif_error heifWrite(heif_context*, const void* data, size_t size, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}
} // namespace

// Returns empty bytes when no HEVC encoder is available or encoding fails. Otherwise it returns a
// HEIC at lossy quality 95, plus a thumbnail sized by thumbnailSide when that is positive.
Bytes heicBytes(int width, int height, const Bytes& rgba, int thumbnailSide)
{
    Bytes out;
    heif_init(nullptr); // counted, and never undone: the decoder keeps libheif set up too
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return out;
    }
    heif_encoder_set_logging_level(encoder, 0);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copies row by row because the plane's stride may be larger than width*4.
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + y * stride, rgba.data() + size_t(y) * width * 4, size_t(width) * 4);
    // Writer version 1 with heifWrite; out is handed over as its user pointer at write time.
    heif_writer writer{1, heifWrite};
    heif_image_handle* handle = nullptr;
    if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok) {
        heif_image_handle* thumbnail = nullptr;
        if (thumbnailSide > 0)
            heif_context_encode_thumbnail(context, image, handle, encoder, nullptr, thumbnailSide, &thumbnail);
        if (thumbnail)
            heif_image_handle_release(thumbnail);
        heif_context_write(context, &writer, &out);
    }
    if (handle)
        heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

namespace {
// n big-endian bytes of value: be(2, 2) gives 00 02.
Bytes be(uint32_t value, int n)
{
    Bytes out(n);
    putBigEndian(out, 0, value, n);
    return out;
}
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
// An ISO box is a 4-byte size that counts the 8-byte header, then a 4-character type, then the
// body; a 12-byte body gives size 20.
Bytes box(const char* type, const Bytes& body)
{
    return cat({be(static_cast<uint32_t>(8 + body.size()), 4), Bytes(type, type + 4), body});
}
// A full box adds a version byte and three zero flag bytes before the body.
Bytes fullBox(const char* type, uint8_t version, const Bytes& body)
{
    return box(type, cat({Bytes{version, 0, 0, 0}, body}));
}
} // namespace

// Hand-builds a minimal HEIF whose primary item is a 1 by 1 grid declaring a width by height
// output over a single 16 by 16 HEVC tile, whose data is four zero bytes in mdat.
Bytes heifGridBytes(uint16_t width, uint16_t height)
{
    // Grid payload: version 0, then flags 0 so the sizes are 16-bit, then zero rows-minus-one and
    // columns-minus-one, then output width and height.
    const Bytes grid = cat({Bytes{0, 0, 0, 0}, be(width, 2), be(height, 2)});
    const Bytes ftyp = box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    // Handler 'pict' after a 4-byte zero field, followed by 13 zero bytes for the reserved words
    // and an empty name.
    const Bytes hdlr = fullBox("hdlr", 0, cat({Bytes(4), Bytes{'p', 'i', 'c', 't'}, Bytes(13)}));
    const Bytes pitm = fullBox("pitm", 0, be(2, 2));
    // Item 1 is the hvc1 tile and item 2 the grid. pitm makes item 2 primary, and iref's dimg
    // links the grid to its one tile.
    const Bytes iinf = fullBox("iinf", 0, cat({be(2, 2),
        fullBox("infe", 2, cat({be(1, 2), be(0, 2), Bytes{'h', 'v', 'c', '1', 0}})),
        fullBox("infe", 2, cat({be(2, 2), be(0, 2), Bytes{'g', 'r', 'i', 'd', 0}}))}));
    const Bytes iref = fullBox("iref", 0, box("dimg", cat({be(2, 2), be(1, 2), be(1, 2)})));
    const Bytes hvcC = box("hvcC", Bytes{1, 1, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0x5D, 0xF0, 0, 0xFC, 0xFD, 0xF8, 0xF8, 0, 0, 0x0F, 0});
    const Bytes ispe = fullBox("ispe", 0, cat({be(16, 4), be(16, 4)}));
    // Tile: hvcC and ispe; grid: ispe.
    const Bytes ipma = fullBox("ipma", 0, cat({be(2, 4), be(1, 2), Bytes{2, 0x81, 0x02}, be(2, 2), Bytes{1, 0x02}}));
    const Bytes iprp = box("iprp", cat({box("ipco", cat({hvcC, ispe})), ipma}));
    const Bytes idat = box("idat", grid);
    // Version 1 locations with 4-byte offsets and lengths: the tile in mdat, the grid in idat.
    auto meta = [&](uint32_t tileOffset) {
        // 0x44 sets 4-byte offsets and lengths with no base offset or index. Item 1 uses
        // construction 0, a file offset; item 2 uses construction 1, an offset into idat, here 0.
        const Bytes iloc = fullBox("iloc", 1, cat({Bytes{0x44, 0}, be(2, 2),
            be(1, 2), be(0, 2), be(0, 2), be(1, 2), be(tileOffset, 4), be(4, 4),
            be(2, 2), be(1, 2), be(0, 2), be(1, 2), be(0, 4), be(static_cast<uint32_t>(grid.size()), 4)}));
        return fullBox("meta", 0, cat({hdlr, pitm, iloc, iinf, iref, iprp, idat}));
    };
    // The offset field is always 4 bytes, so meta's size does not depend on its value and meta(0)
    // can measure it. Adding ftyp and the 8-byte mdat header gives the file offset of the mdat
    // body.
    const uint32_t tileOffset = static_cast<uint32_t>(ftyp.size() + meta(0).size() + 8);
    return cat({ftyp, meta(tileOffset), box("mdat", Bytes(4))});
}

// Writes the low n bytes of value at offset, most significant first; at() throws if they run past
// the end. Example: 0x1234 with n 2 writes 12 34.
void putBigEndian(Bytes& bytes, size_t offset, uint32_t value, int n)
{
    for (int i = 0; i < n; ++i)
        bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));
}

// offset points at a chunk's length field. The CRC covers the 4-byte type plus length data bytes
// and is stored right after the data. For IHDR at offset 8 with length 13, the 17 bytes from 12
// are summed and the CRC goes at 29.
void fixPngChunkCrc(Bytes& png, size_t offset)
{
    uint32_t length = (uint32_t(png.at(offset)) << 24) | (png.at(offset + 1) << 16) | (png.at(offset + 2) << 8)
        | png.at(offset + 3);
    uLong crc = crc32(0, png.data() + offset + 4, length + 4);
    putBigEndian(png, offset + 8 + length, static_cast<uint32_t>(crc), 4);
}
