/*
 * Makes square thumbnails for photo library items, reporting failures as text in Result.error.
 * thumbnailForItem sends movies to firstFrameOfMovie and other decodable items to uprightImage.
 * firstFrameOfMovie opens the file through AVMediaInput, decodes the video stream's first picture
 * with FFmpeg, scales it to BGRA with swscale, and turns it upright according to the stream's
 * display matrix. uprightImage reads the whole file under a size cap, decodes it, and applies the
 * image's own orientation. squareThumbnail then scales either result to fill a side x side bitmap,
 * cropping the longer side evenly.
 */
#include "uikit/PhotoLibraryThumbnailer.h"

#include "avfoundation/AVMediaInput.h"
#include "coregraphics/CGContext.h"
#include "imageio/ImageCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A broken file may hold packets the decoder never turns into a picture: give up after these.
constexpr int kMaximumPacketsForFirstFrame = 600;

// These deleters let unique_ptr release FFmpeg objects whose free functions take the address of
// the pointer.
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

// Which way the display matrix turns the stored frames, as the orientation flag that does the same.
CGImagePropertyOrientation orientationOfStream(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The display matrix is 3x3 int32, so anything shorter than nine values is ignored and the
    // stream counts as upright.
    if (!matrix || size < 9 * sizeof(int32_t))
        return kCGImagePropertyOrientationUp;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise))
        return kCGImagePropertyOrientationUp;
    // The counterclockwise angle is negated to make it clockwise, then rounded to quarter turns
    // modulo 4. An angle of 270 gives -3, which becomes 1 after adding 4, so the result is Right;
    // -90 gives 1 as well.
    long clockwise = std::lround(-counterClockwise / 90.0) % 4;
    if (clockwise < 0)
        clockwise += 4;
    static const CGImagePropertyOrientation kByQuarterTurns[4] = {
        kCGImagePropertyOrientationUp, kCGImagePropertyOrientationRight, kCGImagePropertyOrientationDown,
        kCGImagePropertyOrientationLeft};
    return kByQuarterTurns[clockwise];
}

// The first picture of the video stream, or null with `error` set.
std::unique_ptr<AVFrame, FrameFree> decodeFirstFrame(AVFormatContext* context, int streamIndex, std::string& error)
{
    // streamIndex must be a valid index into context->streams.
    const AVStream* stream = context->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        error = "no decoder for its video";
        return nullptr;
    }
    std::unique_ptr<AVCodecContext, CodecContextFree> codec(avcodec_alloc_context3(decoder));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
        error = "out of memory";
        return nullptr;
    }
    // Several thumbnails are made at once; one thread each is enough.
    codec->thread_count = 1;
    // Decoding runs on a single thread, as set above.
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        error = "cannot open its video decoder";
        return nullptr;
    }
    bool draining = false;
    // Only packets of the video stream count toward the limit. Packets of other streams are read
    // and dropped without counting.
    for (int packets = 0; packets < kMaximumPacketsForFirstFrame;) {
        int ret = avcodec_receive_frame(codec.get(), frame.get());
        if (ret == 0)
            return frame;
        // Any status other than EAGAIN ends the loop, and so does EAGAIN once draining, since no
        // more input will come.
        if (ret != AVERROR(EAGAIN) || draining)
            break;
        ret = av_read_frame(context, packet.get());
        if (ret < 0) {
            // At the end of the file or on a read error, an empty packet flushes the decoder, and
            // the next pass receives any frames it still holds.
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            ++packets;
            avcodec_send_packet(codec.get(), packet.get()); // a bad packet is skipped
        }
        // Every packet, whatever its stream, is released so the same AVPacket can be reused for
        // the next read.
        av_packet_unref(packet.get());
    }
    error = "no picture could be decoded from its video";
    return nullptr;
}

// The frame as a bitmap whose shorter side is about `minimumSide` pixels (never larger than the
// frame), with square pixels.
CGImageRef frameToImage(const AVFrame* frame, AVRational sampleAspect, size_t minimumSide, std::string& error)
{
    double width = frame->width, height = frame->height;
    // A non-square sample aspect widens or narrows the width: 720x576 with a 16:15 aspect becomes
    // 768 wide.
    if (sampleAspect.num > 0 && sampleAspect.den > 0 && sampleAspect.num != sampleAspect.den)
        width = width * sampleAspect.num / sampleAspect.den;
    const double shorter = std::min(width, height);
    // Pictures are only ever scaled down, so the shorter side becomes minimumSide. For 1920x1080
    // with a minimumSide of 200, the scale is 200/1080, giving 356x200. A minimumSide of 0 keeps
    // the full size.
    const double scale = minimumSide > 0 && shorter > double(minimumSide) ? double(minimumSide) / shorter : 1.0;
    const int outWidth = std::max(1, int(std::lround(width * scale)));
    const int outHeight = std::max(1, int(std::lround(height * scale)));
    error = imagecodec::checkDimensions(uint64_t(outWidth), uint64_t(outHeight));
    if (!error.empty())
        return nullptr;
    // A single swscale pass converts from the frame's own size and pixel format to BGRA at the
    // output size, averaging over areas.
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
    // sws_scale returns the number of output rows it wrote; fewer than outHeight counts as
    // failure.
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
    return CGImage::createWithPixels(std::move(pixels));
}

} // namespace

NSDataPtr PhotoLibraryThumbnailer::readImageFile(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, which fstat then rejects.
    // O_CLOEXEC keeps the descriptor out of child processes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    // The size is checked before any memory is allocated for the contents.
    if (uint64_t(st.st_size) > maximumImageFileSize) {
        ::close(fd);
        error = "the file is too large for a photo";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        // An allocation that fails here throws std::bad_alloc, which is caught and reported rather
        // than thrown on.
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        error = "out of memory";
        return nullptr;
    }
    // The file may shrink or grow while it is read: take what is there, up to the size seen.
    size_t got = 0;
    while (got < bytes.size()) {
        // At most the size seen by fstat is read, so bytes appended later are ignored.
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // If stat reported 1000 bytes but the second read hits the end after 600, the buffer is cut to
    // those 600.
    bytes.resize(got);
    return NSData::dataWithVector(std::move(bytes));
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::uprightImage(const std::string& path, size_t minimumSide)
{
    Result result;
    NSDataPtr data = readImageFile(path, result.error);
    if (!data)
        return result;
    try {
        imagecodec::DecodedImage decoded;
        // JPEG data goes to decodeJPEGAtLeast with minimumSide; every other format goes to
        // decodeImage, which takes no size.
        if (imagecodec::sniffFormat(data->bytes(), data->length()) == imagecodec::ImageFormat::JPEG)
            decoded = imagecodec::decodeJPEGAtLeast(data->bytes(), data->length(), minimumSide);
        else
            decoded = imagecodec::decodeImage(data->bytes(), data->length());
        if (!decoded.image) {
            result.error = decoded.error;
            return result;
        }
        // The decoded bitmap is rotated or flipped according to the orientation the decoder
        // reported.
        result.image = imagecodec::uprightImage(decoded.image, decoded.orientation);
        if (!result.image)
            result.error = "out of memory";
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& e) {
        // Any other std::exception becomes the error through its what() text.
        result.error = e.what();
    }
    return result;
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::firstFrameOfMovie(const std::string& path, size_t minimumSide)
{
    Result result;
    std::unique_ptr<AVMediaInput> input = AVMediaInput::open(path, &result.error, true);
    if (!input)
        return result;
    if (input->videoStream() < 0) {
        result.error = "it holds no video";
        return result;
    }
    const CMTime duration = input->duration();
    // The duration is filled in only when the container reports a valid one, and is otherwise left
    // at its default.
    if (CMTIME_IS_VALID(duration))
        result.duration = CMTimeGetSeconds(duration);
    try {
        AVFormatContext* context = input->context();
        const AVStream* stream = context->streams[input->videoStream()];
        // The stream's declared size is checked before any decoding, with negative values treated
        // as 0.
        const std::string sizeProblem = imagecodec::checkDimensions(uint64_t(std::max(stream->codecpar->width, 0)),
                                                                    uint64_t(std::max(stream->codecpar->height, 0)));
        if (!sizeProblem.empty()) {
            result.error = sizeProblem;
            return result;
        }
        auto frame = decodeFirstFrame(context, input->videoStream(), result.error);
        if (!frame)
            return result;
        // The frame's own sample aspect is used when it has a positive numerator; otherwise the
        // stream's aspect applies.
        AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio
                                                                : stream->codecpar->sample_aspect_ratio;
        CGImageRef image = frameToImage(frame.get(), aspect, minimumSide, result.error);
        if (!image)
            return result;
        // The rotation comes from the stream's display matrix, not from the frame.
        result.image = imagecodec::uprightImage(image, orientationOfStream(stream));
        if (!result.image)
            result.error = "out of memory";
    } catch (const std::bad_alloc&) {
        result.image = nullptr;
        result.error = "out of memory";
    }
    return result;
}

CGImageRef PhotoLibraryThumbnailer::squareThumbnail(const CGImageRef& image, size_t side)
{
    // An empty image or a side of 0 yields null.
    if (!image || side == 0 || image->width() == 0 || image->height() == 0)
        return nullptr;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Premultiplied alpha-first in 32-bit little-endian order lays out each pixel in memory as B,
    // G, R, A, with rows of side*4 bytes.
    CGContextRef context = CGBitmapContextCreate(nullptr, side, side, 8, side * 4, space,
                                                 uint32_t(kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    const double w = double(image->width()), h = double(image->height());
    // Scaling by the shorter side makes the image cover the square. 400x300 drawn into 100 scales
    // by 1/3 to 133.3x100 at x = -16.7, which crops 16.7 from each side.
    const double scale = double(side) / std::min(w, h);
    const CGRect rect = CGRectMake((double(side) - w * scale) / 2, (double(side) - h * scale) / 2, w * scale, h * scale);
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    CGContextDrawImage(context, rect, image);
    return CGBitmapContextCreateImage(context);
}

PhotoLibraryThumbnailer::Result PhotoLibraryThumbnailer::thumbnailForItem(const PhotoLibrary::Item& item, size_t side)
{
    if (!item.decodable) {
        Result result;
        // An item that cannot be decoded gets only an error: a file size of 0 means empty, and
        // anything else means an unreadable format.
        result.error = item.fileSize == 0 ? "the file is empty" : "not in a format that can be read";
        return result;
    }
    // side is also the decode's minimum, so the upright image's shorter side is at least side
    // whenever the source is that large.
    Result result = item.kind == PhotoLibrary::MediaKind::Movie ? firstFrameOfMovie(item.path, side)
                                                                 : uprightImage(item.path, side);
    if (result.image) {
        result.image = squareThumbnail(result.image, side);
        if (!result.image)
            result.error = "out of memory";
    }
    return result;
}
