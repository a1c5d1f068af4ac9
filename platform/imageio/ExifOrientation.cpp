#include "imageio/ExifOrientation.h"

#include <libexif/exif-data.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace imagecodec {

CGImagePropertyOrientation orientationFromExifValue(long value)
{
    return value >= kCGImagePropertyOrientationUp && value <= kCGImagePropertyOrientationLeft
        ? static_cast<CGImagePropertyOrientation>(value)
        : kCGImagePropertyOrientationUp;
}

CGImagePropertyOrientation orientationFromExif(const uint8_t* exif, size_t length)
{
    static const uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    // A TIFF header and one IFD entry need more than this; an APP1 segment is at most 64 KB and
    // no real EXIF block comes near the limit of libexif's length type.
    if (!exif || length < 8 || length > UINT_MAX / 2)
        return kCGImagePropertyOrientationUp;

    // libexif reads a block behind the "Exif\0\0" header (or inside a JPEG); PNG and WebP carry
    // the bare TIFF structure.
    std::vector<uint8_t> withHeader;
    if (std::memcmp(exif, kHeader, sizeof kHeader) != 0) {
        withHeader.reserve(length + sizeof kHeader);
        withHeader.assign(kHeader, kHeader + sizeof kHeader);
        withHeader.insert(withHeader.end(), exif, exif + length);
        exif = withHeader.data();
        length = withHeader.size();
    }

    std::unique_ptr<ExifData, void (*)(ExifData*)> data(exif_data_new(), exif_data_unref);
    if (!data)
        return kCGImagePropertyOrientationUp;
    // Read only: libexif's tag-fixing option would add and rewrite tags.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), exif, static_cast<unsigned int>(length));

    ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
    ExifEntry* entry = ifd0 ? exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION) : nullptr;
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data || entry->size < 2)
        return kCGImagePropertyOrientationUp;
    return orientationFromExifValue(exif_get_short(entry->data, exif_data_get_byte_order(data.get())));
}

} // namespace imagecodec
