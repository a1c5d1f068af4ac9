// WebP through libwebp: decoded straight into the bitmap as premultiplied B,G,R,A, shrunk by the
// decoder itself for a thumbnail; an animation gives its first frame. The EXIF chunk, where
// present, gives the orientation.
#include "imageio/ExifOrientation.h"
#include "imageio/ImageCodecs.h"
#include "imageio/ImageDecodeBudget.h"

#include <algorithm>
#include <cmath>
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

// The size a picture of `width` x `height` is decoded at for `minimumSide`: shrunk, its shape
// kept, as far as the shorter side stays at least minimumSide.
void scaledSize(size_t width, size_t height, size_t minimumSide, size_t& outWidth, size_t& outHeight)
{
    outWidth = width, outHeight = height;
    const size_t shorter = std::min(width, height);
    if (!minimumSide || shorter <= minimumSide)
        return;
    const double scale = double(minimumSide) / double(shorter);
    outWidth = std::max<size_t>(1, size_t(std::ceil(double(width) * scale)));
    outHeight = std::max<size_t>(1, size_t(std::ceil(double(height) * scale)));
}

// What libwebp holds besides the output for a bitstream of `width` x `height`: a lossless one is
// decoded into a picture of its own first (4 bytes a pixel); a lossy one keeps a few rows, and
// its alpha plane whole (a byte a pixel).
size_t decoderTables(const WebPBitstreamFeatures& features, size_t width, size_t height)
{
    const size_t pixels = width * height;
    size_t bytes = (size_t(1) << 20) + width * 64;
    if (features.format == 2)
        bytes += pixels * 4;
    else if (features.format != 1 || features.has_alpha)
        bytes += features.format == 1 ? pixels : pixels * 4; // mixed or unknown: as lossless
    return bytes;
}

// Decodes one bitstream (a still picture or an animation's frame) into `target`, a rectangle of
// `width` x `height` pixels at `rgba` with rows `stride` bytes apart, scaled to fit it.
VP8StatusCode decodeInto(const uint8_t* bytes, size_t length, uint8_t* rgba, size_t stride, size_t width,
                         size_t height, bool scaled)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return VP8_STATUS_INVALID_PARAM;
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rgba;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * (height - 1) + width * 4;
    if (scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(width);
        config.options.scaled_height = static_cast<int>(height);
    }
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    return status;
}

} // namespace

DecodedImage decodeWebP(const uint8_t* bytes, size_t length, const DecodeOptions& options)
{
    auto failure = [](std::string error) { return DecodedImage{nullptr, kCGImagePropertyOrientationUp, std::move(error)}; };
    WebPBitstreamFeatures features;
    VP8StatusCode status = WebPGetFeatures(bytes, length, &features);
    if (status != VP8_STATUS_OK)
        return failure(statusText(status));
    // For an animation these are the canvas's.
    std::string error = checkDimensions(static_cast<uint64_t>(features.width), static_cast<uint64_t>(features.height));
    if (!error.empty())
        return failure(error);
    const size_t canvasWidth = size_t(features.width), canvasHeight = size_t(features.height);
    size_t width = 0, height = 0;
    scaledSize(canvasWidth, canvasHeight, options.minimumSide, width, height);
    const bool scaled = width != canvasWidth || height != canvasHeight;

    // An animation shows its first frame, drawn where it stands on a transparent canvas: decoded
    // straight into the bitmap, so no second canvas is ever made.
    const uint8_t* frameBytes = bytes;
    size_t frameLength = length;
    size_t frameX = 0, frameY = 0, frameWidth = canvasWidth, frameHeight = canvasHeight;
    WebPBitstreamFeatures frameFeatures = features;
    Demuxer demux(nullptr, WebPDemuxDelete);
    WebPIterator frame{};
    bool haveFrame = false;
    if (features.has_animation) {
        WebPData data{bytes, length};
        demux.reset(WebPDemux(&data));
        if (!demux || !WebPDemuxGetFrame(demux.get(), 1, &frame))
            return failure("corrupt WebP animation");
        haveFrame = true;
        frameBytes = frame.fragment.bytes;
        frameLength = frame.fragment.size;
        frameX = size_t(frame.x_offset), frameY = size_t(frame.y_offset);
        frameWidth = size_t(frame.width), frameHeight = size_t(frame.height);
        if (WebPGetFeatures(frameBytes, frameLength, &frameFeatures) != VP8_STATUS_OK || frameWidth == 0
            || frameHeight == 0 || frameX + frameWidth > canvasWidth || frameY + frameHeight > canvasHeight) {
            WebPDemuxReleaseIterator(&frame);
            return failure("corrupt WebP animation");
        }
    }
    struct ReleaseFrame {
        WebPIterator* frame;
        bool held;
        ~ReleaseFrame()
        {
            if (held)
                WebPDemuxReleaseIterator(frame);
        }
    } releaseFrame{&frame, haveFrame};

    DecodeReservation reservation(outputReservation(width, height) + decoderTables(frameFeatures, frameWidth, frameHeight),
                                  options.cancelled);
    if (!reservation.ok())
        return failure(reservation.error());
    // The canvas starts transparent; only the frame's rectangle is written.
    auto pixels = features.has_animation ? CGPixelBuffer::create(width, height) : allocatePixels(width, height, error);
    if (!pixels)
        return failure(error.empty() ? "out of memory for " + std::to_string(width) + " x " + std::to_string(height) + " pixels"
                                     : error);

    // The frame's rectangle on the (possibly shrunk) canvas.
    const double sx = double(width) / double(canvasWidth), sy = double(height) / double(canvasHeight);
    const size_t x0 = std::min(width - 1, size_t(std::floor(double(frameX) * sx)));
    const size_t y0 = std::min(height - 1, size_t(std::floor(double(frameY) * sy)));
    const size_t x1 = std::max(x0 + 1, std::min(width, size_t(std::ceil(double(frameX + frameWidth) * sx))));
    const size_t y1 = std::max(y0 + 1, std::min(height, size_t(std::ceil(double(frameY + frameHeight) * sy))));
    const bool frameScaled = x1 - x0 != frameWidth || y1 - y0 != frameHeight;
    status = decodeInto(frameBytes, frameLength, pixels->row(y0) + x0 * 4, pixels->bytesPerRow(), x1 - x0, y1 - y0,
                        frameScaled || scaled);
    if (status != VP8_STATUS_OK)
        return failure(statusText(status));
    return {CGImage::createWithPixels(std::move(pixels)), orientationOf(bytes, length), {}};
}

} // namespace imagecodec
