// HEIC (and the other pictures of the HEIF container that libheif reads) through libheif. libheif
// applies the file's own rotation and mirroring, so the result is always upright.
#include "imageio/ImageCodecs.h"
#include "imageio/ImageDecodeBudget.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace imagecodec {

namespace {

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)>;
using Image = std::unique_ptr<heif_image, void (*)(const heif_image*)>;
using Options = std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)>;

std::string reason(const heif_error& error)
{
    return error.message && *error.message ? error.message : "corrupt HEIF data";
}

constexpr uint32_t fourcc(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8
        | uint8_t(name[3]);
}

// Big-endian fields of a byte range; a read past its end yields 0 and marks the reader bad.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    size_t left() const { return ok ? size_t(end - p) : 0; }
    void skip(uint64_t bytes)
    {
        if (bytes > left())
            ok = false;
        else
            p += bytes;
    }
    uint64_t read(size_t bytes)
    {
        if (bytes > left()) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | *p++;
        return value;
    }
};

struct Box {
    uint32_t type = 0;
    Reader body{nullptr, nullptr};
};

// The next box of `r`; false at the end or at a malformed header.
bool nextBox(Reader& r, Box& box)
{
    if (r.left() < 8)
        return false;
    uint64_t size = r.read(4);
    box.type = static_cast<uint32_t>(r.read(4));
    uint64_t header = 8;
    if (size == 1) {
        size = r.read(8);
        header = 16;
    } else if (size == 0) {
        size = header + r.left();
    }
    if (!r.ok || size < header || size - header > r.left())
        return false;
    box.body = {r.p, r.p + (size - header)};
    r.p += size - header;
    return true;
}

// Grid and overlay pictures carry their output size in their own item data, and libheif 1.15
// allocates that size without holding it against the size the file declares for the picture
// (a 300-byte file can ask for gigabytes). Read those sizes from the item table first. Anything
// this walk cannot make sense of is left to libheif to judge.
std::string checkDerivedImageSizes(const uint8_t* bytes, size_t length)
{
    Reader file{bytes, bytes + length};
    Box box, meta;
    while (meta.type != fourcc("meta") && nextBox(file, box))
        if (box.type == fourcc("meta"))
            meta = box;
    if (meta.type != fourcc("meta") || meta.body.read(4) != 0 || !meta.body.ok)
        return {};

    std::map<uint64_t, uint32_t> derived; // item -> grid or overlay
    Reader iloc{nullptr, nullptr}, idat{nullptr, nullptr};
    while (nextBox(meta.body, box)) {
        if (box.type == fourcc("iloc")) {
            iloc = box.body;
        } else if (box.type == fourcc("idat")) {
            idat = box.body;
        } else if (box.type == fourcc("iinf")) {
            const uint64_t version = box.body.read(4) >> 24;
            box.body.read(version == 0 ? 2 : 4);
            Box entry;
            while (nextBox(box.body, entry)) {
                const uint64_t entryVersion = entry.body.read(4) >> 24;
                if (entry.type != fourcc("infe") || entryVersion < 2)
                    continue;
                const uint64_t item = entry.body.read(entryVersion == 2 ? 2 : 4);
                entry.body.read(2);
                const uint32_t type = static_cast<uint32_t>(entry.body.read(4));
                if (entry.body.ok && (type == fourcc("grid") || type == fourcc("iovl")))
                    derived[item] = type;
            }
        }
    }
    if (derived.empty() || !iloc.p)
        return {};

    const uint64_t version = iloc.read(4) >> 24;
    const uint64_t sizes = iloc.read(2);
    const size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const size_t indexSize = version >= 1 ? sizes & 15 : 0;
    const uint64_t items = iloc.read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < items && iloc.ok; ++i) {
        const uint64_t item = iloc.read(version < 2 ? 2 : 4);
        const uint64_t method = version >= 1 ? iloc.read(2) & 15 : 0;
        iloc.read(2);
        const uint64_t base = iloc.read(baseSize);
        const uint64_t extents = iloc.read(2);
        // Only the first extent matters; the rest are stepped over in one go, which also keeps
        // a table of empty extents from costing time.
        uint64_t firstOffset = 0;
        if (extents > 0) {
            iloc.read(indexSize);
            firstOffset = iloc.read(offsetSize);
            iloc.read(lengthSize);
            iloc.skip((extents - 1) * (indexSize + offsetSize + lengthSize));
        }
        auto found = derived.find(item);
        if (!iloc.ok || found == derived.end() || extents == 0 || (method != 0 && method != 1))
            continue;
        const uint8_t* start = method == 0 ? bytes : idat.p;
        const size_t available = method == 0 ? length : (idat.p ? size_t(idat.end - idat.p) : 0);
        const uint64_t at = base + firstOffset;
        if (at < base || at >= available)
            continue;
        Reader data{start + at, start + available};
        data.read(1);
        const uint64_t flags = data.read(1);
        data.read(found->second == fourcc("grid") ? 2 : 8); // grid: rows and columns; overlay: fill colour
        const size_t field = flags & 1 ? 4 : 2;
        const uint64_t width = data.read(field), height = data.read(field);
        if (!data.ok)
            continue;
        std::string failure = checkDimensions(width, height);
        if (!failure.empty())
            return failure;
    }
    return {};
}

// The file's own thumbnail that is smallest while its shorter side is at least `minimumSide`;
// null when it has none that large.
Handle thumbnailOf(const heif_image_handle* primary, size_t minimumSide)
{
    Handle best(nullptr, heif_image_handle_release);
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0 || count > 64)
        return best;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &raw).code != heif_error_Ok || !raw)
            continue;
        Handle candidate(raw, heif_image_handle_release);
        const int w = heif_image_handle_get_width(raw), h = heif_image_handle_get_height(raw);
        if (w <= 0 || h <= 0 || size_t(std::min(w, h)) < minimumSide)
            continue;
        if (!best || int64_t(w) * h < int64_t(heif_image_handle_get_width(best.get())) * heif_image_handle_get_height(best.get()))
            best = std::move(candidate);
    }
    return best;
}

// What decoding `handle` holds at most besides our bitmap: the decoder's own planes and libheif's
// copy of them (grids are put together in it), and the interleaved picture it converts them to.
size_t decoderTables(const heif_image_handle* handle, size_t width, size_t height)
{
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle),
                              heif_image_handle_get_chroma_bits_per_pixel(handle));
    const size_t sample = bits > 8 ? 2 : 1;
    const size_t planes = sample * (3 + (heif_image_handle_has_alpha_channel(handle) ? 1 : 0));
    return width * height * (2 * planes + 4) + (size_t(4) << 20);
}

} // namespace

DecodedImage decodeHEIF(const uint8_t* bytes, size_t length, const DecodeOptions& options)
{
    if (length > INT_MAX)
        return {nullptr, kCGImagePropertyOrientationUp, "the file is too large"};
    // Registers libheif's codecs once, before two threads could race to do it lazily. Never
    // undone: pictures may be decoded until the process ends.
    static std::once_flag initialised;
    std::call_once(initialised, [] { heif_init(nullptr); });
    Context context(heif_context_alloc(), heif_context_free);
    if (!context)
        return {nullptr, kCGImagePropertyOrientationUp, "cannot set up the HEIF decoder"};
    heif_context_set_maximum_image_size_limit(context.get(), 65536);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes, length, nullptr);
    if (error.code != heif_error_Ok)
        return {nullptr, kCGImagePropertyOrientationUp, reason(error)};

    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    Handle handle(rawHandle, heif_image_handle_release);
    if (error.code != heif_error_Ok || !handle)
        return {nullptr, kCGImagePropertyOrientationUp, reason(error)};

    // Checked before decoding: the picture as shown, as coded (before cropping and turning), and
    // as grids and overlays declare it. The decoded size is checked again below.
    const int shownWidth = heif_image_handle_get_width(handle.get());
    const int shownHeight = heif_image_handle_get_height(handle.get());
    const int codedWidth = heif_image_handle_get_ispe_width(handle.get());
    const int codedHeight = heif_image_handle_get_ispe_height(handle.get());
    auto check = [](int width, int height) {
        return checkDimensions(static_cast<uint64_t>(std::max(width, 0)), static_cast<uint64_t>(std::max(height, 0)));
    };
    std::string failure = check(shownWidth, shownHeight);
    if (failure.empty() && codedWidth > 0 && codedHeight > 0)
        failure = check(codedWidth, codedHeight);
    if (failure.empty())
        failure = checkDerivedImageSizes(bytes, length);
    if (!failure.empty())
        return {nullptr, kCGImagePropertyOrientationUp, failure};
    // Whatever the walk above cannot read, libheif still holds every side to the declared ones.
    heif_context_set_maximum_image_size_limit(context.get(),
                                              std::max({shownWidth, shownHeight, codedWidth, codedHeight}) + 1);

    // The picture as coded may be larger than as shown (it is cropped afterwards).
    size_t codedSide[2] = {size_t(std::max({shownWidth, codedWidth, 1})), size_t(std::max({shownHeight, codedHeight, 1}))};
    // A thumbnail is made from the file's own one where it is large enough.
    if (options.minimumSide > 0) {
        if (Handle thumbnail = thumbnailOf(handle.get(), options.minimumSide)) {
            handle = std::move(thumbnail);
            codedSide[0] = size_t(std::max(heif_image_handle_get_width(handle.get()), 1));
            codedSide[1] = size_t(std::max(heif_image_handle_get_height(handle.get()), 1));
        }
    }
    DecodeReservation reservation(outputReservation(codedSide[0], codedSide[1])
                                      + decoderTables(handle.get(), codedSide[0], codedSide[1]),
                                  options.cancelled);
    if (!reservation.ok())
        return {nullptr, kCGImagePropertyOrientationUp, reservation.error()};

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    Options decoding(heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!decoding)
        return {nullptr, kCGImagePropertyOrientationUp, "cannot set up the HEIF decoder"};
    decoding->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, decoding.get());
    Image image(rawImage, heif_image_release);
    if (error.code != heif_error_Ok || !image)
        return {nullptr, kCGImagePropertyOrientationUp, reason(error)};

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (!plane || width <= 0 || height <= 0 || stride < width * channels
        || heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return {nullptr, kCGImagePropertyOrientationUp, "unexpected HEIF pixel layout"};
    failure = checkDimensions(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
    if (!failure.empty())
        return {nullptr, kCGImagePropertyOrientationUp, failure};

    auto pixels = allocatePixels(static_cast<size_t>(width), static_cast<size_t>(height), failure);
    if (!pixels)
        return {nullptr, kCGImagePropertyOrientationUp, failure};
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* out = pixels->row(static_cast<size_t>(y));
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = alpha ? in[3] : 255;
        }
        if (alpha && !premultiplied)
            premultiplyRow(pixels->row(static_cast<size_t>(y)), static_cast<size_t>(width));
    }
    return {CGImage::createWithPixels(std::move(pixels)), kCGImagePropertyOrientationUp, {}};
}

} // namespace imagecodec
