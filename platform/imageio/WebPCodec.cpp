// WebP through libwebp: decoded straight into the bitmap as premultiplied B,G,R,A; an animation
// gives its first frame. The EXIF chunk, where present, gives the orientation.
#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"

#include <cstring>
#include <memory>

#include <webp/decode.h>
#include <webp/demux.h>

namespace imagecodec {

namespace {

const char* statusText(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: return "no error";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "corrupt WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "decoding suspended";
    case VP8_STATUS_USER_ABORT: return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the data ends early";
    }
    return "corrupt WebP data";
}

using Demuxer = std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)>;
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)>;

// Only the extended format (a VP8X chunk first) carries EXIF.
CGImagePropertyOrientation orientationOf(const uint8_t* bytes, size_t length)
{
    if (length < 16 || std::memcmp(bytes + 12, "VP8X", 4) != 0)
        return kCGImagePropertyOrientationUp;
    WebPData data{bytes, length};
    Demuxer demux(WebPDemux(&data), WebPDemuxDelete);
    if (!demux || !(WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG))
        return kCGImagePropertyOrientationUp;
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk))
        return kCGImagePropertyOrientationUp;
    CGImagePropertyOrientation orientation = orientationFromExif(chunk.chunk.bytes, chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
    return orientation;
}

bool decodeFirstFrame(const uint8_t* bytes, size_t length, CGPixelBuffer& pixels, std::string& error)
{
    WebPData data{bytes, length};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        error = "cannot set up the WebP decoder";
        return false;
    }
    options.color_mode = MODE_bgrA;
    options.use_threads = 0;
    AnimDecoder decoder(WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) {
        error = "corrupt WebP animation";
        return false;
    }
    if (info.canvas_width != pixels.width() || info.canvas_height != pixels.height()) {
        error = "inconsistent WebP canvas size";
        return false;
    }
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame) {
        error = "corrupt WebP animation";
        return false;
    }
    std::memcpy(pixels.data(), frame, pixels.byteCount());
    return true;
}

} // namespace

DecodedImage decodeWebP(const uint8_t* bytes, size_t length)
{
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(bytes, length, &features);
    if (status != VP8_STATUS_OK)
        return {nullptr, kCGImagePropertyOrientationUp, statusText(status)};
    // For an animation these are the canvas's, which its decoder allocates up front.
    std::string error = checkDimensions(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height));
    if (!error.empty())
        return {nullptr, kCGImagePropertyOrientationUp, error};
    auto pixels = allocatePixels(static_cast<size_t>(features.width), static_cast<size_t>(features.height), error);
    if (!pixels)
        return {nullptr, kCGImagePropertyOrientationUp, error};

    if (features.has_animation) {
        if (!decodeFirstFrame(bytes, length, *pixels, error))
            return {nullptr, kCGImagePropertyOrientationUp, error};
    } else {
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config))
            return {nullptr, kCGImagePropertyOrientationUp, "cannot set up the WebP decoder"};
        config.output.colorspace = MODE_bgrA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels->data();
        config.output.u.RGBA.stride = static_cast<int>(pixels->bytesPerRow());
        config.output.u.RGBA.size = pixels->byteCount();
        status = WebPDecode(bytes, length, &config);
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK)
            return {nullptr, kCGImagePropertyOrientationUp, statusText(status)};
    }
    return {CGImage::createWithPixels(std::move(pixels)), orientationOf(bytes, length), {}};
}

} // namespace imagecodec
