/*
 * Draws a still image with the caller's painter and saves it either as a JPEG carrying an EXIF
 * orientation segment or as a PNG. paintStored makes a surface in the stored orientation and sets
 * a Cairo matrix, so the painter still draws in upright display coordinates. imageOfSurface copies
 * those pixels into a UIImage for the encoders. exifSegment builds the APP1 bytes with libexif,
 * and writeJPEG splices them into the encoded JPEG. writeWhole writes through a .partial file and
 * then renames it into place.
 */
#include "DemoPhotoWriter.h"

#include "coregraphics/CGImage.h"
#include "uikit/UIImage.h"

#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The scene drawn into a surface of the stored size, turned so that applying the EXIF orientation
// shows it upright again. Null when the surface cannot be made.
cairo_surface_t* paintStored(int displayWidth, int displayHeight, int orientation, const DemoPhotoWriter::Painter& paint)
{
    // Orientations 6 and 8 swap the sides: a 400 by 300 display stored with orientation 6 becomes
    // a 300 by 400 surface.
    const bool quarter = orientation == 6 || orientation == 8;
    const int storedWidth = quarter ? displayHeight : displayWidth;
    const int storedHeight = quarter ? displayWidth : displayHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, storedWidth, storedHeight);
    // Cairo returns an error surface instead of null, and that surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // The surface starts black under whatever the painter leaves uncovered.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_matrix_t m;
    const double w = displayWidth, h = displayHeight;
    switch (orientation) {
    case 3: // stored half a turn round
        // Maps display (x, y) to stored (w - x, h - y), so the display's top-left corner lands at
        // the stored bottom-right.
        cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
        break;
    case 6: // stored a quarter turn anticlockwise; shown turned clockwise
        // Maps display (x, y) to stored (y, w - x). For a 400 by 300 display, display (400, 0)
        // lands at stored (0, 0) and display (0, 0) lands at stored (0, 400).
        cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
        break;
    case 8: // stored a quarter turn clockwise; shown turned anticlockwise
        // Maps display (x, y) to stored (h - y, x), so the display's top-left corner lands at the
        // stored top-right, at (h, 0).
        cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
        break;
    default:
        // Orientation 1, and any other value not handled above, draws untransformed.
        cairo_matrix_init_identity(&m);
        break;
    }
    cairo_set_matrix(cr, &m);
    paint(cr, w, h);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// Copies width times 4 bytes per row, leaving out any padding in Cairo's stride, into a new pixel
// buffer that becomes the image. Returns null if the buffer cannot be made.
UIImagePtr imageOfSurface(cairo_surface_t* surface)
{
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto pixels = CGPixelBuffer::createUninitialized(size_t(width), size_t(height));
    if (!pixels)
        return nullptr;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels->row(size_t(y)), data + size_t(y) * size_t(stride), size_t(width) * 4);
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// An APP1 segment holding only the orientation tag.
std::vector<uint8_t> exifSegment(int orientation)
{
    ExifData* exif = exif_data_new();
    if (!exif)
        return {};
    // Without this option, libexif does not add the entries the specification requires, so the
    // orientation stays the only tag.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_data_type(exif, EXIF_DATA_TYPE_COMPRESSED);
    // The value below is written in the same Intel byte order that the segment's header declares.
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
    // Initialising gives the entry its format and data buffer, which exif_set_short then
    // overwrites with the requested orientation.
    exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
    exif_set_short(entry->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    // The IFD holds its own reference, so releasing this one keeps the entry alive inside exif.
    exif_entry_unref(entry);
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    exif_data_save_data(exif, &bytes, &length);
    exif_data_unref(exif);
    std::vector<uint8_t> segment;
    // A JPEG segment's length field counts itself (2 bytes) but not its marker, and must fit in 16
    // bits. A 30-byte payload gives a length of 32, stored as 0x00 and 0x20.
    if (bytes && length + 2 <= 0xFFFF) {
        segment = {0xFF, 0xE1, uint8_t((length + 2) >> 8), uint8_t((length + 2) & 0xFF)};
        segment.insert(segment.end(), bytes, bytes + length);
    }
    std::free(bytes);
    return segment;
}

std::string writeWhole(const std::string& path, const uint8_t* bytes, size_t length)
{
    const std::string partial = path + ".partial";
    {
        // Scoped so the stream is closed before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), std::streamsize(length));
        if (!out)
            return "cannot write " + partial;
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    return error ? "cannot write " + path + ": " + error.message() : std::string();
}

} // namespace

std::string DemoPhotoWriter::writeJPEG(const std::string& path, int displayWidth, int displayHeight, int exifOrientation,
                                       const Painter& paint)
{
    cairo_surface_t* surface = paintStored(displayWidth, displayHeight, exifOrientation, paint);
    if (!surface)
        return "cannot draw " + path;
    UIImagePtr image = imageOfSurface(surface);
    cairo_surface_destroy(surface);
    // Encodes the JPEG at quality 0.88.
    NSDataPtr jpeg = image ? UIImageJPEGRepresentation(image, 0.88) : nullptr;
    // At least the 2-byte start-of-image marker must be present, since the EXIF segment is spliced
    // in right after it.
    if (!jpeg || jpeg->length() < 2)
        return "cannot encode " + path;
    std::vector<uint8_t> segment = exifSegment(exifOrientation);
    if (segment.empty())
        return "cannot make the EXIF data of " + path;
    // Straight after the start-of-image marker, where readers look for it.
    std::vector<uint8_t> bytes(jpeg->bytes(), jpeg->bytes() + 2);
    bytes.insert(bytes.end(), segment.begin(), segment.end());
    bytes.insert(bytes.end(), jpeg->bytes() + 2, jpeg->bytes() + jpeg->length());
    return writeWhole(path, bytes.data(), bytes.size());
}

std::string DemoPhotoWriter::writePNG(const std::string& path, int width, int height, const Painter& paint)
{
    // Orientation 1 gives an upright surface with the identity matrix.
    cairo_surface_t* surface = paintStored(width, height, 1, paint);
    if (!surface)
        return "cannot draw " + path;
    UIImagePtr image = imageOfSurface(surface);
    cairo_surface_destroy(surface);
    NSDataPtr png = image ? UIImagePNGRepresentation(image) : nullptr;
    if (!png)
        return "cannot encode " + path;
    return writeWhole(path, png->bytes(), png->length());
}
