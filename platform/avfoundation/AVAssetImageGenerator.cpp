/*
 * Decodes one frame of a local video asset with FFmpeg and turns it into an opaque BGRA image.
 * copyCGImageAtTime opens the file through AVMediaInput and hands what it learnt to the asset. It
 * converts the requested time into the video stream's time base and calls decodeFrame, which seeks
 * to the key frame before that time and decodes until a frame shown at or after it appears.
 * frameToImage then scales that frame to square pixels and the requested shorter side, and
 * orientationOfStream optionally turns it upright. The time actually shown is reported relative to
 * the stream's own start.
 */
#include "avfoundation/AVAssetImageGenerator.h"

#include "avfoundation/AVError.h"
#include "avfoundation/AVMediaInput.h"
#include "imageio/ImageCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

// A broken file may hold packets the decoder never turns into a picture: give up after these.
constexpr int kMaximumPacketsForFrame = 600;

// Deleters for the FFmpeg objects held in unique_ptr; the free functions that take a pointer to a
// pointer get the address of the deleter's local copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Which way the display matrix turns the stored frames, as the orientation that does the same.
CGImagePropertyOrientation orientationOfStream(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine int32 values; side data shorter than that cannot be read as one, so
    // the frame counts as upright.
    if (!matrix || size < 9 * sizeof(int32_t))
        return kCGImagePropertyOrientationUp;
    // The angle comes back in degrees counter-clockwise; a matrix that cannot be read as a
    // rotation gives a non-finite value.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise))
        return kCGImagePropertyOrientationUp;
    // Rounds to the nearest quarter turn clockwise. For example, -90 degrees counter-clockwise
    // gives 1 (Right). 90 gives -1, which wraps to 3 (Left), and 270 gives -3, which wraps to 1,
    // the same as -90.
    long clockwise = std::lround(-counterClockwise / 90.0) % 4;
    if (clockwise < 0)
        clockwise += 4;
    // Indexed by clockwise quarter turns, 0 to 3.
    static const CGImagePropertyOrientation kByQuarterTurns[4] = {
        kCGImagePropertyOrientationUp, kCGImagePropertyOrientationRight, kCGImagePropertyOrientationDown,
        kCGImagePropertyOrientationLeft};
    return kByQuarterTurns[clockwise];
}

// The first picture of the video stream shown at or after `from` (in the stream's time base; none:
// the very first), or null with `error` set.
std::unique_ptr<AVFrame, FrameFree> decodeFrame(AVFormatContext* context, int streamIndex, std::optional<int64_t> from,
                                                std::string& error)
{
    const AVStream* stream = context->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        error = "no decoder for its video";
        return nullptr;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> codec(avcodec_alloc_context3(decoder));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    // A failure to copy the stream's parameters is reported as out of memory, just as a failed
    // allocation is.
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        error = "out of memory";
        return nullptr;
    }
    // Several pictures are made at once; one thread each is enough.
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        error = "cannot open its video decoder";
        return nullptr;
    }
    // From the key frame before the time asked for; a file that cannot seek is read from the start.
    if (from)
        av_seek_frame(context, streamIndex, *from, AVSEEK_FLAG_BACKWARD);
    // Once reading fails, a null packet puts the decoder into draining. After that, only frames it
    // still holds can come out, and its next end-of-stream answer ends the loop.
    bool draining = false;
    // Only packets of this stream count toward the limit; frames received and dropped do not.
    for (int packets = 0; packets < kMaximumPacketsForFrame;) {
        int ret = avcodec_receive_frame(codec.get(), frame.get());
        if (ret == 0) {
            // A frame with no timestamp cannot be placed, so it is taken as the answer rather than
            // skipped.
            if (!from || frame->best_effort_timestamp == AV_NOPTS_VALUE || frame->best_effort_timestamp >= *from)
                return frame;
            // A frame shown before the target is released, and the loop asks the decoder for the
            // next one before reading more input.
            av_frame_unref(frame.get());
            continue;
        }
        // Any answer other than "needs more input" ends the search, including end of stream after
        // draining.
        if (ret != AVERROR(EAGAIN) || draining)
            break;
        ret = av_read_frame(context, packet.get());
        if (ret < 0) {
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        // Packets of other streams are released without being counted.
        if (packet->stream_index == streamIndex) {
            ++packets;
            avcodec_send_packet(codec.get(), packet.get()); // a bad packet is skipped
        }
        av_packet_unref(packet.get());
    }
    // Reached when the packet limit runs out, the input and decoder are exhausted, or the decoder
    // reports an error.
    error = "no picture could be decoded from its video";
    return nullptr;
}

// The frame as a bitmap whose shorter side is about `minimumSide` pixels (never larger than the
// frame; 0: the frame's size), with square pixels.
CGImageRef frameToImage(const AVFrame* frame, AVRational sampleAspect, size_t minimumSide, std::string& error)
{
    double width = frame->width, height = frame->height;
    // The stored width is stretched by the pixel aspect ratio. For example, 720 x 480 with 32:27
    // becomes about 853.3 x 480.
    if (sampleAspect.num > 0 && sampleAspect.den > 0 && sampleAspect.num != sampleAspect.den)
        width = width * sampleAspect.num / sampleAspect.den;
    const double shorter = std::min(width, height);
    // For example, minimumSide 240 with a shorter side of 480 gives a scale of 0.5, so 853.3 x 480
    // becomes 427 x 240. A frame already at or below 240 keeps scale 1.
    const double scale = minimumSide > 0 && shorter > double(minimumSide) ? double(minimumSide) / shorter : 1.0;
    const int outWidth = std::max(1, int(std::lround(width * scale)));
    const int outHeight = std::max(1, int(std::lround(height * scale)));
    // An empty string means the size is accepted.
    error = imagecodec::checkDimensions(uint64_t(outWidth), uint64_t(outHeight));
    if (!error.empty())
        return nullptr;
    // Converts from the stored size and pixel format straight to the output size. Area averaging
    // keeps a large downscale from aliasing.
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                                  outWidth, outHeight, AV_PIX_FMT_BGRA, SWS_AREA,
                                                                  nullptr, nullptr, nullptr));
    if (!scaler) {
        error = "cannot convert its video's pictures";
        return nullptr;
    }
    auto pixels = imagecodec::allocatePixels(size_t(outWidth), size_t(outHeight), error);
    if (!pixels)
        return nullptr;
    uint8_t* planes[4] = {pixels->data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(pixels->bytesPerRow()), 0, 0, 0};
    // sws_scale returns the number of output rows written; anything other than the full height
    // counts as a failure.
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) != outHeight) {
        error = "cannot convert its video's pictures";
        return nullptr;
    }
    // BGRA from a video has no alpha of its own: make it opaque.
    for (size_t y = 0; y < size_t(outHeight); ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < size_t(outWidth); ++x)
            row[x * 4 + 3] = 255;
    }
    // The pixel buffer moves into the image.
    return CGImage::createWithPixels(std::move(pixels));
}

} // namespace

AVAssetImageGeneratorPtr AVAssetImageGenerator::assetImageGeneratorWithAsset(const AVAssetPtr& asset)
{
    return asset ? std::make_shared<AVAssetImageGenerator>(asset) : nullptr;
}

CGImageRef AVAssetImageGenerator::copyCGImageAtTime(CMTime requestedTime, CMTime* actualTime, NSErrorPtr* outError) const
{
    std::string error;
    CGImageRef image;
    CMTime shownAt = kCMTimeInvalid;
    // Rejected before anything is opened, and the asset learns nothing.
    if (!m_asset->m_URL->isFileURL()) {
        error = "only local files can be read";
    } else if (std::unique_ptr<AVMediaInput> input = AVMediaInput::open(m_asset->m_URL->path(), &error, true)) {
        // The asset keeps what this reading learnt, so asking for its duration opens nothing more.
        m_asset->adoptContents(*input);
        try {
            AVFormatContext* context = input->context();
            const int index = input->videoStream();
            const AVStream* stream = index >= 0 ? context->streams[index] : nullptr;
            if (!stream)
                error = "it holds no video";
            else
                error = imagecodec::checkDimensions(uint64_t(std::max(stream->codecpar->width, 0)),
                                                    uint64_t(std::max(stream->codecpar->height, 0)));
            // Stream timestamps include the stream's start time, while the requested time counts
            // from zero, so the start is added here and subtracted from the result.
            const int64_t start = stream && stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            std::optional<int64_t> from;
            // Only a positive numeric time seeks; a zero, negative or invalid time leaves `from`
            // empty and takes the very first picture. stream is non-null here, because error stays
            // empty only when a video stream was found. For example, 1200/600 (2 s) in a 1/90000
            // stream starting at 3600 gives 183600.
            if (error.empty() && CMTIME_IS_NUMERIC(requestedTime) && CMTimeGetSeconds(requestedTime) > 0)
                from = start + av_rescale_q(requestedTime.value, AVRational{1, requestedTime.timescale}, stream->time_base);
            auto frame = error.empty() ? decodeFrame(context, index, from, error) : nullptr;
            if (frame) {
                // The frame's own aspect ratio wins; otherwise the stream's is used.
                AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio
                                                                        : stream->codecpar->sample_aspect_ratio;
                image = frameToImage(frame.get(), aspect, m_minimumShorterSide, error);
                if (image && m_appliesPreferredTrackTransform) {
                    // uprightImage returns a new image or null.
                    image = imagecodec::uprightImage(image, orientationOfStream(stream));
                    if (!image)
                        error = "out of memory";
                }
                const AVRational base = stream->time_base;
                if (image && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    const int64_t shown = frame->best_effort_timestamp - start;
                    // A time base of 1/den maps exactly onto a CMTime with that timescale. Others,
                    // such as 1001/30000, are rescaled to a 90 kHz timescale.
                    shownAt = base.num == 1 ? CMTimeMake(shown, base.den)
                                            : CMTimeMake(av_rescale_q(shown, base, AVRational{1, 90000}), 90000);
                }
            }
        } catch (const std::bad_alloc&) {
            image = nullptr;
            error = "out of memory";
        }
    }
    if (actualTime)
        *actualTime = image ? shownAt : kCMTimeInvalid;
    if (!image)
        NSSetError(outError, NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorUnknown, error));
    return image;
}
