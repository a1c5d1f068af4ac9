/*
 * Writes a time range of a media file to a new MPEG-4 file with FFmpeg. It either re-encodes the
 * video to H.264 and the audio to AAC, or copies the packets as they are. exportRange opens the
 * input, turns the CMTimeRange into microsecond Bounds on the file's timeline, and runs reencode
 * or passthrough. Each builds an Output and one handler per stream, each with the range as a
 * Window in its own stream's time base, opens the output, seeks, and lets pump feed packets until
 * every handler is done. checkCoverage then rejects a source whose data stops short of the range,
 * before Output::finish writes the trailer; every failure arrives as ExportError or bad_alloc and
 * ends in *reason.
 */
#include "avfoundation/AVMediaExporter.h"

#include "avfoundation/AVMediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

// Looked up by name, so an FFmpeg build without libx264 fails the re-encode when VideoTranscoder
// is constructed.
constexpr const char* kVideoEncoder = "libx264";
// x264's constant-quality scale: 18 is the usual "visually lossless" point.
constexpr const char* kVideoQuality = "18";
// x264's speed preset, trading encoding time against file size at the same quality.
constexpr const char* kVideoSpeed = "fast";
// Scaled by the output channel count: stereo gets 192000 bit/s.
constexpr int64_t kAudioBitRatePerChannel = 96000;
// Decoding starts this far before the range so that a key frame whose decode time is early but
// whose display time is late cannot hide the first frames of the range.
constexpr int64_t kSeekMargin = AV_TIME_BASE;
// How far past the range the demuxer may still deliver packets that belong inside it.
constexpr int64_t kInterleaveSlack = 5 * AV_TIME_BASE;
// A source whose data stops this much short of the range's end is damaged, not rounded.
constexpr int64_t kShortfallTolerance = AV_TIME_BASE / 2;
// Marks an open end; windowFor leaves it unconverted so that rescaling never overflows it.
constexpr int64_t kEndless = INT64_MAX;

// Carries a sentence for *reason. It is thrown throughout the exporter and caught only in
// exportRange.
struct ExportError {
    std::string reason;
};

std::string errorText(int code)
{
    // Zero-initialised so the buffer is terminated whatever av_strerror writes.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Turns a negative FFmpeg return into an ExportError reading "what: message"; zero and positive
// values pass.
void check(int ret, const char* what)
{
    if (ret < 0)
        throw ExportError{std::string(what) + ": " + errorText(ret)};
}

// For example, 1500000 gives "1.500 s".
std::string secondsText(int64_t microseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(microseconds) / AV_TIME_BASE);
    return text;
}

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// Allocation helpers that throw instead of returning null, so callers need no checks.
FramePtr newFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        throw std::bad_alloc();
    return f;
}

PacketPtr newPacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The range in microseconds of the file's own timeline (which may not begin at zero).
struct Bounds {
    int64_t start = 0;
    int64_t end = kEndless;
    // Only the messages in checkCoverage use it, to report times counted from the file's
    // beginning.
    int64_t origin = 0; // where the file's timeline begins
};

// The range in one stream's time base.
struct Window {
    int64_t start = 0;
    int64_t end = kEndless;
};

// For example, a start of 2000000 microseconds in a 1/90000 stream becomes 180000. An end of
// kEndless stays kEndless.
Window windowFor(const AVStream* st, const Bounds& b)
{
    Window w;
    w.start = av_rescale_q(b.start, AV_TIME_BASE_Q, st->time_base);
    if (b.end != kEndless)
        w.end = av_rescale_q(b.end, AV_TIME_BASE_Q, st->time_base);
    return w;
}

int64_t toMicroseconds(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AV_TIME_BASE_Q);
}

// Used for the encoder's frame rate and for the duration of frames that carry none. It prefers the
// average rate, then the base rate, and falls back to 30 fps when neither is set.
AVRational frameRateOf(const AVStream* st)
{
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        return st->avg_frame_rate;
    if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
        return st->r_frame_rate;
    return {30, 1};
}

// Copies the display matrix side data, so the output is rotated on playback as the source is. A
// source without one adds nothing.
void copyRotation(const AVStream* in, AVStream* out)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size == 0)
        return;
    uint8_t* copy = av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (!copy)
        throw std::bad_alloc();
    std::copy(matrix, matrix + size, copy);
}

// Setting pkt_timebase lets the decoder's best-effort timestamps stay in the stream's time base.
// Thread count 0 leaves the number of threads to libavcodec.
CodecPtr openDecoder(const AVStream* st, const char* kind)
{
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder)
        throw ExportError{std::string("no decoder for the ") + kind + " codec " + avcodec_get_name(st->codecpar->codec_id)};
    CodecPtr dec(avcodec_alloc_context3(decoder));
    if (!dec)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(dec.get(), st->codecpar), "cannot set up the decoder");
    dec->pkt_timebase = st->time_base;
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    check(avcodec_open2(dec.get(), decoder, nullptr), (std::string("cannot open the ") + kind + " decoder").c_str());
    return dec;
}

// The MPEG-4 file being written: created at open, complete only after finish.
class Output {
public:
    // Only sets up the MPEG-4 writer; no file exists until open.
    explicit Output(const std::string& path) : m_path(path)
    {
        check(avformat_alloc_output_context2(&m_context, nullptr, "mp4", nullptr), "cannot set up an MPEG-4 writer");
    }
    ~Output()
    {
        // pb is set only after open succeeds and is cleared by a successful finish, so the
        // destructor closes only a file that was left unfinished.
        if (m_context->pb)
            avio_closep(&m_context->pb);
        avformat_free_context(m_context);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    AVFormatContext* context() const { return m_context; }
    // MPEG-4 keeps codec headers in the stream description, so encoders must be told to put them
    // there.
    bool needsGlobalHeader() const { return m_context->oformat->flags & AVFMT_GLOBALHEADER; }

    AVStream* addStream()
    {
        AVStream* st = avformat_new_stream(m_context, nullptr);
        if (!st)
            throw std::bad_alloc();
        return st;
    }

    // Must come after every stream has been added, because writing the header fixes the stream
    // list. The "file:" prefix makes the path be read as a plain file path even if it contains a
    // colon.
    void open()
    {
        int ret = avio_open(&m_context->pb, ("file:" + m_path).c_str(), AVIO_FLAG_WRITE);
        if (ret < 0)
            throw ExportError{"cannot create \"" + m_path + "\": " + errorText(ret)};
        check(avformat_write_header(m_context, nullptr), "cannot write the MPEG-4 header");
    }

    // Takes the packet's contents; timestamps already in the output stream's time base. Video
    // and audio are encoded on different threads, so writes take turns.
    void write(AVPacket* packet)
    {
        std::lock_guard lock(m_writing);
        check(av_interleaved_write_frame(m_context, packet), "cannot write to the output file");
        // Counted so that finish can refuse a file with nothing in it.
        ++m_packets;
    }

    void finish()
    {
        // An empty range ends as a failure rather than as a file with no media.
        if (m_packets == 0)
            throw ExportError{"the range holds nothing to export"};
        check(av_write_trailer(m_context), "cannot finish the output file");
        // Catches a write error left on the I/O context that the trailer call did not return.
        if (m_context->pb->error < 0)
            throw ExportError{"cannot write to the output file: " + errorText(m_context->pb->error)};
        // Closing flushes buffered data, so its failure also fails the export.
        check(avio_closep(&m_context->pb), "cannot close the output file");
    }

private:
    std::string m_path;
    AVFormatContext* m_context = nullptr;
    std::mutex m_writing;
    int64_t m_packets = 0;
};

// One input stream decoded, trimmed to the window and encoded again.
class Transcoder {
public:
    virtual ~Transcoder() = default;

    // A null packet puts the decoder into draining. Every frame it can give is handed to
    // handleFrame, and then its reference is dropped.
    void decode(const AVPacket* packet)
    {
        int ret = avcodec_send_packet(m_decoder.get(), packet);
        // A damaged packet costs its frames, not the export: what is missing shows up in the
        // coverage check at the end.
        if (ret < 0 && ret != AVERROR_INVALIDDATA && ret != AVERROR_EOF)
            check(ret, "cannot decode the source");
        for (;;) {
            ret = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
            // EAGAIN means the decoder wants more input; EOF means it has been fully drained.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            // A damaged picture ends this round of receiving without failing the export.
            if (ret == AVERROR_INVALIDDATA)
                break;
            check(ret, "cannot decode the source");
            handleFrame(m_decoded.get());
            av_frame_unref(m_decoded.get());
        }
    }

    virtual void finish() = 0;

    bool done() const { return m_done; }
    int index() const { return m_in->index; }
    // End of the last decoded frame, in microseconds; INT64_MIN before any.
    int64_t coveredEnd() const { return m_covered == INT64_MIN ? INT64_MIN : toMicroseconds(m_covered, m_in->time_base); }

protected:
    // The decoder and encoder are left to the subclass. m_decoded is reused for every decoded
    // frame, and m_packet for every encoded packet.
    Transcoder(const AVStream* in, Output& out, const Window& window)
        : m_in(in), m_output(out), m_window(window), m_decoded(newFrame()), m_packet(newPacket())
    {
    }

    virtual void handleFrame(AVFrame* frame) = 0;
    // Called for each packet the encoder hands back, before it is written.
    virtual void preparePacket(AVPacket*) {}

    // The global-header flag must be set before the encoder opens. The output stream is added only
    // after opening, so the codec parameters copied into it include the encoder's headers.
    void openEncoder(const AVCodec* encoder, AVDictionary** options, const char* kind)
    {
        if (m_output.needsGlobalHeader())
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_encoder.get(), encoder, options), (std::string("cannot open the ") + kind + " encoder").c_str());
        m_out = m_output.addStream();
        check(avcodec_parameters_from_context(m_out->codecpar, m_encoder.get()), "cannot set up the output stream");
        m_out->time_base = m_encoder->time_base;
    }

    void encode(const AVFrame* frame)
    {
        int ret = avcodec_send_frame(m_encoder.get(), frame);
        // Sending a second flush returns EOF, which is not an error.
        if (ret != AVERROR_EOF)
            check(ret, "cannot encode");
        for (;;) {
            ret = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            check(ret, "cannot encode");
            preparePacket(m_packet.get());
            m_packet->stream_index = m_out->index;
            // The writer may change the stream's time base when the header is written, so packets
            // are rescaled from the encoder's.
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_out->time_base);
            m_output.write(m_packet.get());
        }
    }

    const AVStream* m_in;
    Output& m_output;
    Window m_window;
    CodecPtr m_decoder;
    CodecPtr m_encoder;
    AVStream* m_out = nullptr;
    FramePtr m_decoded;
    PacketPtr m_packet;
    // The furthest end of any frame decoded, including frames past the window; checkCoverage reads
    // it.
    int64_t m_covered = INT64_MIN; // in the input stream's time base
    // Carries a frame's end forward as the start of the next frame when that frame has no
    // timestamp.
    int64_t m_next = AV_NOPTS_VALUE; // where the next frame should start, for frames without time
    bool m_done = false;
};

class VideoTranscoder final : public Transcoder {
public:
    VideoTranscoder(const AVStream* in, Output& out, const Window& window)
        : Transcoder(in, out, window), m_view(newFrame()), m_converted(newFrame())
    {
        m_decoder = openDecoder(in, "video");
        const AVCodec* encoder = avcodec_find_encoder_by_name(kVideoEncoder);
        if (!encoder)
            throw ExportError{"the H.264 encoder libx264 is not available in this FFmpeg build"};
        m_encoder.reset(avcodec_alloc_context3(encoder));
        if (!m_encoder)
            throw std::bad_alloc();

        const AVCodecParameters* par = in->codecpar;
        // 4:2:0 needs even sides: an odd last row or column is left out.
        m_encoder->width = par->width & ~1;
        m_encoder->height = par->height & ~1;
        if (m_encoder->width == 0 || m_encoder->height == 0)
            throw ExportError{"the video is too small to encode (" + std::to_string(par->width) + " x " + std::to_string(par->height) + ")"};
        m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // Full range is kept only for 4:2:0 sources marked as full range; everything else is
        // encoded as limited range.
        m_fullRange = par->format == AV_PIX_FMT_YUVJ420P || (par->format == AV_PIX_FMT_YUV420P && par->color_range == AVCOL_RANGE_JPEG);
        m_encoder->color_range = m_fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        m_encoder->color_primaries = par->color_primaries;
        m_encoder->color_trc = par->color_trc;
        m_encoder->colorspace = par->color_space;
        m_encoder->chroma_sample_location = par->chroma_location;
        // The stream's aspect ratio wins; otherwise the codec's is used.
        m_encoder->sample_aspect_ratio = in->sample_aspect_ratio.num > 0 ? in->sample_aspect_ratio : par->sample_aspect_ratio;
        // The source's own clock: every frame keeps its time, variable frame rates included.
        m_encoder->time_base = in->time_base;
        m_encoder->framerate = frameRateOf(in);
        // One frame at the chosen rate, in the stream's time base, and at least 1. For example, 30
        // fps in a 1/90000 stream gives 3000.
        m_defaultDuration = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(m_encoder->framerate), in->time_base));

        // The encoder takes the options it recognises while opening; the dictionary is freed
        // afterwards.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "crf", kVideoQuality, 0);
        av_dict_set(&options, "preset", kVideoSpeed, 0);
        openEncoder(encoder, &options, "video");
        av_dict_free(&options);
        // Set only after openEncoder, because that is where the output stream is created.
        m_out->sample_aspect_ratio = m_encoder->sample_aspect_ratio;
        m_out->avg_frame_rate = m_encoder->framerate;
        copyRotation(in, m_out);
    }

    // Also runs when the export is abandoned by an exception, so the encoding thread never
    // outlives the members it uses.
    ~VideoTranscoder() override { stopEncoding(); }

    // The order matters. The decoder's flush queues its last frames, the null entry queues the
    // encoder's flush behind them, and the join waits for both. A failure on the encoding thread
    // is rethrown here.
    void finish() override
    {
        decode(nullptr);
        enqueue(nullptr); // the encoder's flush
        stopEncoding();
        if (m_encodeFailed)
            throw ExportError{m_encodeFailure};
    }

    int64_t frames() const { return m_frames; }

private:
    // Decoding, on the reading thread: chooses the frames of the window and times them.
    void handleFrame(AVFrame* frame) override
    {
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = m_next != AV_NOPTS_VALUE ? m_next : m_window.start;
        int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : m_defaultDuration;
        m_next = ts + duration;
        // Frames past the window still count toward coverage, which shows that the source reaches
        // that far.
        m_covered = std::max(m_covered, ts + duration);
        // Frames come in display order, so the first one at or after the end finishes this stream.
        if (ts >= m_window.end) {
            m_done = true;
            return;
        }
        // For example, with a window starting at 180000, a frame at 177000 lasting 3000 ends
        // exactly at the start and is skipped. A frame at 178500 is shown from 180000 with pts 0
        // and duration 1500.
        if (ts + duration <= m_window.start)
            return;
        // The frame on screen at the start is shown from the start.
        int64_t begin = std::max(ts, m_window.start);
        int64_t end = std::min(ts + duration, m_window.end);
        int64_t pts = begin - m_window.start;
        // Output timestamps must rise strictly, so a frame that maps to an earlier or equal pts is
        // dropped.
        if (m_lastPts != AV_NOPTS_VALUE && pts <= m_lastPts)
            return;
        m_lastPts = pts;

        // The clone refers to the decoded buffers rather than copying them. It is needed because
        // m_decoded is released after this call while the frame is still waiting for the other
        // thread.
        FramePtr picture(av_frame_clone(frame));
        if (!picture)
            throw std::bad_alloc();
        picture->pts = pts;
        // Carries the trimmed duration to the encoding thread through pkt_duration.
        picture->pkt_duration = end - begin;
        enqueue(std::move(picture));
        ++m_frames;
    }

    // Encoding runs on a thread of its own, a few frames behind decoding, so that the two
    // overlap; the queue bounds how far behind.
    static constexpr size_t kQueuedFrames = 8;

    // Starts the encoding thread with the first frame. It then blocks while eight frames are
    // waiting, and fails as soon as the encoder has failed.
    void enqueue(FramePtr frame)
    {
        std::unique_lock lock(m_queueMutex);
        if (!m_encoding.joinable())
            m_encoding = std::thread([this] { encodeQueued(); });
        // Failure also wakes this wait, so the reading thread cannot block forever on a queue that
        // nobody empties.
        m_queueChanged.wait(lock, [&] { return m_queue.size() < kQueuedFrames || m_encodeFailed; });
        if (m_encodeFailed)
            throw ExportError{m_encodeFailure};
        m_queue.push_back(std::move(frame));
        m_queueChanged.notify_all();
    }

    void encodeQueued()
    {
        try {
            for (;;) {
                FramePtr frame;
                {
                    std::unique_lock lock(m_queueMutex);
                    m_queueChanged.wait(lock, [&] { return !m_queue.empty() || m_stopEncoding; });
                    // The queue is empty here only when stopping was asked for.
                    if (m_queue.empty())
                        return; // stopped early: the export is being abandoned
                    frame = std::move(m_queue.front());
                    m_queue.pop_front();
                    m_queueChanged.notify_all();
                }
                // The null entry is the flush; after it the thread ends on its own.
                if (!frame) {
                    encode(nullptr);
                    return;
                }
                // Returns either a cropped reference to the frame or the converted picture.
                AVFrame* picture = prepare(frame.get());
                picture->pts = frame->pts;
                // Lets the encoder choose picture types instead of copying the decoder's.
                picture->pict_type = AV_PICTURE_TYPE_NONE;
                // Keyed by pts, so preparePacket can give each packet the duration of its frame.
                m_durations[frame->pts] = frame->pkt_duration;
                encode(picture);
                // Drops the reference taken by the pass-through path; the converted picture is
                // reused.
                av_frame_unref(m_view.get());
            }
        } catch (const ExportError& e) {
            failEncoding(e.reason);
        } catch (const std::bad_alloc&) {
            failEncoding("out of memory");
        }
    }

    // Emptying the queue and notifying releases a reading thread that is waiting for room.
    void failEncoding(const std::string& reason)
    {
        std::lock_guard lock(m_queueMutex);
        m_encodeFailure = reason;
        m_encodeFailed = true;
        m_queue.clear();
        m_queueChanged.notify_all();
    }

    // Waits for the encoding thread: after the flush it ends by itself, otherwise it is told to.
    void stopEncoding()
    {
        {
            std::lock_guard lock(m_queueMutex);
            // Frames still waiting with no flush behind them mean the export is being abandoned,
            // so they are dropped. A queue ending in the flush is kept, so finish still gets every
            // frame encoded.
            if (!m_queue.empty() && m_queue.back())
                m_queue.clear();
            m_stopEncoding = true;
            m_queueChanged.notify_all();
        }
        // After the first join the thread is no longer joinable, so the destructor's call after
        // finish only sets the flag.
        if (m_encoding.joinable())
            m_encoding.join();
    }

    void preparePacket(AVPacket* packet) override
    {
        // The encoder does not carry frame durations; the last one decides the file's length.
        auto it = m_durations.find(packet->pts);
        if (it != m_durations.end()) {
            packet->duration = it->second;
            m_durations.erase(it);
        }
    }

    // A 4:2:0 planar frame of matching even size is passed on as a reference. Its width and height
    // are cut to even, which drops an odd last row or column, and full-range data is only
    // relabelled, since the range is set on the encoder. Any other frame is converted into
    // m_converted.
    AVFrame* prepare(AVFrame* frame)
    {
        int w = m_encoder->width, h = m_encoder->height;
        bool planar420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
        if (planar420 && (frame->width & ~1) == w && (frame->height & ~1) == h) {
            check(av_frame_ref(m_view.get(), frame), "cannot keep a frame");
            m_view->width = w;
            m_view->height = h;
            m_view->format = AV_PIX_FMT_YUV420P;
            return m_view.get();
        }
        // The cached context is reused while the source format and size stay the same and rebuilt
        // if they change mid-stream. It is released and reset because the call may free the old
        // context and return a new one.
        m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                            h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!m_scaler) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
            throw ExportError{std::string("cannot convert frames of pixel format ") + (name ? name : "unknown")};
        }
        // The output buffer is allocated once, at the first frame that needs conversion.
        if (!m_converted->buf[0]) {
            m_converted->width = w;
            m_converted->height = h;
            m_converted->format = AV_PIX_FMT_YUV420P;
            check(av_frame_get_buffer(m_converted.get(), 0), "cannot allocate a frame");
        }
        // The encoder may still hold the previous picture.
        check(av_frame_make_writable(m_converted.get()), "cannot allocate a frame");
        // Converts the frame's full size into the even-sized picture.
        sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, m_converted->data, m_converted->linesize);
        return m_converted.get();
    }

    // Encoding thread only.
    FramePtr m_view;
    FramePtr m_converted;
    std::unique_ptr<SwsContext, SwsDeleter> m_scaler;
    std::map<int64_t, int64_t> m_durations; // pts -> duration of frames inside the encoder

    // Reading thread only.
    int64_t m_defaultDuration = 1;
    int64_t m_lastPts = AV_NOPTS_VALUE;
    // reencode fails the export when no frame was queued.
    int64_t m_frames = 0;
    bool m_fullRange = false;

    // Shared, under m_queueMutex.
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<FramePtr> m_queue; // a null frame asks for the encoder's flush
    bool m_stopEncoding = false;
    bool m_encodeFailed = false;
    std::string m_encodeFailure;
    std::thread m_encoding;
};

class AudioTranscoder final : public Transcoder {
public:
    AudioTranscoder(const AVStream* in, Output& out, const Window& window)
        : Transcoder(in, out, window), m_view(newFrame()), m_resampled(newFrame())
    {
        m_decoder = openDecoder(in, "audio");
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder)
            throw ExportError{"no AAC encoder in this FFmpeg build"};
        m_encoder.reset(avcodec_alloc_context3(encoder));
        if (!m_encoder)
            throw std::bad_alloc();
        // The sample format that FFmpeg's AAC encoder takes.
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = chooseRate(encoder, in->codecpar->sample_rate);
        chooseLayout(encoder, in->codecpar->ch_layout, &m_encoder->ch_layout);
        m_encoder->bit_rate = kAudioBitRatePerChannel * m_encoder->ch_layout.nb_channels;
        // A time base of one sample, so audio pts count samples.
        m_encoder->time_base = {1, m_encoder->sample_rate};
        openEncoder(encoder, nullptr, "audio");
        // The encoder's frame size is known only once it is open, so the FIFO is made after
        // openEncoder; it grows as audio is written.
        m_fifo.reset(av_audio_fifo_alloc(m_encoder->sample_fmt, m_encoder->ch_layout.nb_channels, m_encoder->frame_size));
        if (!m_fifo)
            throw std::bad_alloc();
    }

    // Frees whatever a copied channel layout allocated.
    ~AudioTranscoder() override { av_channel_layout_uninit(&m_inLayout); }

    // The decoder's last frames may still reach the resampler. The resampler's delayed samples
    // then go to the FIFO, its remainder is encoded as a short frame, and finally the encoder is
    // flushed.
    void finish() override
    {
        decode(nullptr);
        if (m_resampler) {
            resample(nullptr);
            m_resampler.reset();
        }
        drainFifo(true);
        encode(nullptr);
    }

private:
    // For example, with supported rates {48000, 44100, 32000}, a 40000 source gets 44100 and a
    // 96000 source gets 48000. An encoder with no list keeps the source rate.
    static int chooseRate(const AVCodec* encoder, int rate)
    {
        if (!encoder->supported_samplerates)
            return rate;
        // The lowest supported rate that loses nothing, else the highest there is.
        int best = 0, highest = 0;
        for (const int* r = encoder->supported_samplerates; *r; ++r) {
            highest = std::max(highest, *r);
            if (*r >= rate && (best == 0 || *r < best))
                best = *r;
        }
        return best ? best : highest;
    }

    static void chooseLayout(const AVCodec* encoder, const AVChannelLayout& source, AVChannelLayout* chosen)
    {
        AVChannelLayout wanted{};
        // A layout with no channel order is replaced by the default layout for its channel count.
        if (source.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&wanted, source.nb_channels);
        else
            check(av_channel_layout_copy(&wanted, &source), "cannot read the channel layout");
        const AVChannelLayout* pick = nullptr;
        if (!encoder->ch_layouts) {
            pick = &wanted;
        } else {
            // The same layout, else one with as many channels, else stereo.
            for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l)
                if (av_channel_layout_compare(l, &wanted) == 0)
                    pick = l;
            // Runs only when no exact match was found.
            for (const AVChannelLayout* l = encoder->ch_layouts; !pick && l->nb_channels; ++l)
                if (l->nb_channels == wanted.nb_channels)
                    pick = l;
        }
        static const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        int ret = av_channel_layout_copy(chosen, pick ? pick : &stereo);
        // The wanted layout is freed before the copy's result is checked, so a failure frees it
        // too.
        av_channel_layout_uninit(&wanted);
        check(ret, "cannot set the channel layout");
    }

    void handleFrame(AVFrame* frame) override
    {
        int rate = frame->sample_rate;
        // A frame without a rate or samples cannot be placed and is ignored.
        if (rate <= 0 || frame->nb_samples <= 0)
            return;
        AVRational sampleBase{1, rate};
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = m_next != AV_NOPTS_VALUE ? m_next : m_window.start;
        // The next frame, if it lacks a timestamp, follows this one by its number of samples.
        m_next = ts + av_rescale_q(frame->nb_samples, sampleBase, m_in->time_base);
        m_covered = std::max(m_covered, m_next);

        // Positions are counted in samples. For example, with a 1/48000 stream at 48000 Hz, window
        // start 96000 and a frame at 95000 with 1024 samples: skip is 1000 and stop is 1024, so 24
        // samples are kept.
        int64_t first = av_rescale_q(ts, m_in->time_base, sampleBase);
        int64_t start = av_rescale_q(m_window.start, m_in->time_base, sampleBase);
        int64_t end = m_window.end == kEndless ? kEndless : av_rescale_q(m_window.end, m_in->time_base, sampleBase);
        // The first sample at or after the end finishes this stream.
        if (first >= end) {
            m_done = true;
            return;
        }
        int64_t skip = std::clamp<int64_t>(start - first, 0, frame->nb_samples);
        int64_t stop = std::min<int64_t>(frame->nb_samples, end - first);
        // True only when the whole frame lies before the window start.
        if (stop <= skip)
            return;
        if (!m_started) {
            // Sound that begins after the start begins as late in the output.
            m_started = true;
            // In the worked example, first + skip - start is 0. Sound that first appears half a
            // second into the window starts at 24000 samples, rescaled to the encoder's rate.
            m_nextPts = av_rescale_q(first + skip - start, sampleBase, m_encoder->time_base);
        }

        // m_view refers to the frame's buffers, and only its pointers and sample count are changed
        // to select the kept samples.
        check(av_frame_ref(m_view.get(), frame), "cannot keep a frame");
        offsetSamples(m_view.get(), static_cast<int>(skip));
        m_view->nb_samples = static_cast<int>(stop - skip);
        // Gives a layout with no order a definite one, so comparison and the resampler agree on
        // it.
        if (m_view->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            int channels = m_view->ch_layout.nb_channels;
            av_channel_layout_uninit(&m_view->ch_layout);
            av_channel_layout_default(&m_view->ch_layout, channels);
        }
        // The resampler is rebuilt when the format, rate or layout changes mid-stream. The old one
        // is drained first so that its buffered samples are not lost.
        if (!m_resampler || !sameInput(m_view.get())) {
            if (m_resampler)
                resample(nullptr); // what the old set-up still holds
            openResampler(m_view.get());
        }
        resample(m_view.get());
        // The reference is dropped with its moved pointers; the decoded frame itself is untouched.
        av_frame_unref(m_view.get());
        drainFifo(false);
    }

    // For example, skipping 1000 samples moves each plane of planar float audio by 4000 bytes, and
    // the single plane of packed 16-bit stereo by 4000 bytes as well. When extended_data points at
    // the data array, moving one moves both; otherwise both arrays are advanced, data only as far
    // as its own slots go.
    static void offsetSamples(AVFrame* frame, int skip)
    {
        if (skip == 0)
            return;
        auto format = static_cast<AVSampleFormat>(frame->format);
        int bytes = av_get_bytes_per_sample(format);
        int channels = frame->ch_layout.nb_channels;
        bool planar = av_sample_fmt_is_planar(format);
        int planes = planar ? channels : 1;
        size_t offset = static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
        bool aliased = frame->extended_data == frame->data;
        for (int p = 0; p < planes; ++p) {
            frame->extended_data[p] += offset;
            if (!aliased && p < AV_NUM_DATA_POINTERS)
                frame->data[p] += offset;
        }
    }

    bool sameInput(const AVFrame* frame) const
    {
        return frame->format == m_inFormat && frame->sample_rate == m_inRate && av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0;
    }

    void openResampler(const AVFrame* frame)
    {
        SwrContext* swr = nullptr;
        check(swr_alloc_set_opts2(&swr, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                                  const_cast<AVChannelLayout*>(&frame->ch_layout),
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr),
              "cannot set up the audio resampler");
        // Owned before init, so a failing init still frees it.
        m_resampler.reset(swr);
        check(swr_init(swr), "cannot set up the audio resampler");
        // Remembered so that sameInput can tell when a rebuild is needed.
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;
        av_channel_layout_uninit(&m_inLayout);
        check(av_channel_layout_copy(&m_inLayout, &frame->ch_layout), "cannot set up the audio resampler");
    }

    // Converts to the encoder's format into the FIFO; a null frame drains the resampler.
    void resample(const AVFrame* frame)
    {
        av_frame_unref(m_resampled.get());
        m_resampled->format = m_encoder->sample_fmt;
        m_resampled->sample_rate = m_encoder->sample_rate;
        check(av_channel_layout_copy(&m_resampled->ch_layout, &m_encoder->ch_layout), "cannot resample");
        // An upper bound on the output for this input plus what the resampler still holds; with no
        // input it covers the flush. Nothing is converted when the bound is zero.
        int64_t room = swr_get_out_samples(m_resampler.get(), frame ? frame->nb_samples : 0);
        if (room <= 0)
            return;
        m_resampled->nb_samples = static_cast<int>(room);
        check(av_frame_get_buffer(m_resampled.get(), 0), "cannot allocate audio");
        int got = swr_convert(m_resampler.get(), m_resampled->extended_data, static_cast<int>(room),
                              frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, frame ? frame->nb_samples : 0);
        check(got, "cannot resample the audio");
        // A short write means the FIFO could not grow.
        if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(m_resampled->extended_data), got) < got)
            throw std::bad_alloc();
    }

    // For example, with a frame size of 1024 and 2500 samples in the FIFO, two full frames are
    // encoded and 452 samples wait. With `all` set, those 452 go out as a final short frame.
    void drainFifo(bool all)
    {
        // An encoder that takes frames of any size reports 0; 1024 is used then.
        int size = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= size || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            int n = std::min(size, av_audio_fifo_size(m_fifo.get()));
            FramePtr frame = newFrame();
            frame->nb_samples = n;
            frame->format = m_encoder->sample_fmt;
            frame->sample_rate = m_encoder->sample_rate;
            check(av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout), "cannot encode the audio");
            check(av_frame_get_buffer(frame.get(), 0), "cannot allocate audio");
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->extended_data), n) < n)
                throw ExportError{"cannot read back resampled audio"};
            // pts count on from the first one without gaps, so gaps in the input timestamps do not
            // reach the output.
            frame->pts = m_nextPts;
            m_nextPts += n;
            encode(frame.get());
        }
    }

    FramePtr m_view;
    FramePtr m_resampled;
    std::unique_ptr<SwrContext, SwrDeleter> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    int m_inFormat = -1;
    int m_inRate = 0;
    AVChannelLayout m_inLayout{};
    int64_t m_nextPts = 0;
    bool m_started = false;
};

// One input stream copied packet by packet.
class StreamCopier {
public:
    StreamCopier(const AVStream* in, Output& out, const Window& window) : m_in(in), m_output(out), m_window(window)
    {
        m_video = in->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const AVOutputFormat* format = out.context()->oformat;
        AVCodecID id = in->codecpar->codec_id;
        // avformat_query_codec returns 1 only when the MPEG-4 writer can store the codec.
        if (avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) != 1)
            throw ExportError{std::string("the ") + (m_video ? "video" : "audio") + " codec " + avcodec_get_name(id)
                              + " cannot be copied into an MPEG-4 file"};
        m_out = out.addStream();
        check(avcodec_parameters_copy(m_out->codecpar, in->codecpar), "cannot set up the output stream");
        // Keep the source's tag (hvc1 against hev1, say) where the MPEG-4 writer knows it.
        unsigned tag = in->codecpar->codec_tag;
        // The source's tag is kept only when the MPEG-4 tag table maps it back to the same codec;
        // 0 lets the writer choose.
        if (!tag || av_codec_get_id(format->codec_tag, tag) != id)
            m_out->codecpar->codec_tag = 0;
        // The writer may change this when the header is written; write rescales to whatever it
        // ends up as.
        m_out->time_base = in->time_base;
        m_out->sample_aspect_ratio = in->sample_aspect_ratio;
        m_out->avg_frame_rate = in->avg_frame_rate;
        copyRotation(in, m_out);
    }

    void copy(AVPacket* packet)
    {
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
        // A packet with no timestamp at all cannot be placed and is dropped.
        if (pts == AV_NOPTS_VALUE)
            return;
        if (m_video) {
            // Decoding can only begin at a key frame; the writer's edit list hides the frames
            // before the start.
            if (!m_started && !(packet->flags & AV_PKT_FLAG_KEY))
                return;
            // Every later packet is shown at or after its decode time, so after the end.
            if (dts >= m_window.end) {
                // Held packets would only be needed by a frame shown before the end, and none can
                // follow now.
                m_held.clear();
                m_done = true;
                return;
            }
            m_started = true;
            // Coverage counts every packet that was kept or considered for holding, up to the end
            // of its display time.
            m_covered = std::max(m_covered, pts + std::max<int64_t>(packet->duration, 0));
            // A frame shown after the end is kept only if a frame shown before the end follows
            // it in decode order (and may refer to it).
            if (pts >= m_window.end) {
                // When the limit is reached, no frame shown before the end is expected any more,
                // so the stream is finished.
                if (m_held.size() >= kMaxHeldPackets) {
                    m_held.clear();
                    m_done = true;
                    return;
                }
                // Cloned because pump releases the packet after this call.
                AVPacket* held = av_packet_clone(packet);
                if (!held)
                    throw std::bad_alloc();
                m_held.emplace_back(held);
                return;
            }
            // A frame shown before the end arrived after the held ones. They are written first, in
            // decode order, because it may refer to them; for example, a reference frame held past
            // the end with a B-frame following it.
            for (PacketPtr& held : m_held)
                write(held.get());
            m_held.clear();
        } else {
            // Audio packets that straddle the start are copied whole, since a packet cannot be cut
            // without decoding.
            if (pts + packet->duration <= m_window.start)
                return;
            if (pts >= m_window.end) {
                m_done = true;
                return;
            }
            m_started = true;
            m_covered = std::max(m_covered, pts + std::max<int64_t>(packet->duration, 0));
        }
        write(packet);
    }

    bool done() const { return m_done; }
    int index() const { return m_in->index; }
    int64_t coveredEnd() const { return m_covered == INT64_MIN ? INT64_MIN : toMicroseconds(m_covered, m_in->time_base); }

private:
    // Frames that may still be needed to decode the end: a handful in any real stream.
    static constexpr size_t kMaxHeldPackets = 64;

    void write(AVPacket* packet)
    {
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
        // Shifted so the window start becomes zero. A key frame before the start gets a negative
        // time, and the file's edit list then starts playback at zero.
        packet->pts = pts - m_window.start;
        packet->dts = dts - m_window.start;
        packet->stream_index = m_out->index;
        // Packets are not rescaled until now, because the output stream's time base is final only
        // after the header.
        av_packet_rescale_ts(packet, m_in->time_base, m_out->time_base);
        m_output.write(packet);
    }

    const AVStream* m_in;
    Output& m_output;
    Window m_window;
    AVStream* m_out = nullptr;
    std::vector<PacketPtr> m_held;
    int64_t m_covered = INT64_MIN;
    bool m_video = false;
    bool m_started = false;
    bool m_done = false;
};

// Converts a range of media time to microseconds of the file's timeline, checked against the
// file's duration.
Bounds boundsFor(const AVMediaInput& input, CMTimeRange range)
{
    // A range with an invalid or non-numeric start is refused before the file's duration is looked
    // at.
    if (!CMTIMERANGE_IS_VALID(range) || !CMTIME_IS_NUMERIC(range.start))
        throw ExportError{"the time range is not valid"};
    if (CMTimeCompare(range.start, kCMTimeZero) < 0)
        throw ExportError{"the time range starts before the beginning"};
    CMTime end = CMTimeRangeGetEnd(range);
    CMTime duration = input.duration();
    // With no known duration the end stays as given, and an infinite end becomes kEndless below.
    if (CMTIME_IS_NUMERIC(duration)) {
        // For example, a start of 12 s in a 10 s file is refused; an end of 15 s is cut to 10 s.
        if (CMTimeCompare(range.start, duration) >= 0)
            throw ExportError{"the time range starts at " + secondsText(av_rescale(range.start.value, AV_TIME_BASE, range.start.timescale))
                              + ", at or after the end of the media (" + secondsText(av_rescale(duration.value, AV_TIME_BASE, duration.timescale))
                              + ")"};
        if (CMTimeCompare(end, duration) > 0)
            end = duration;
    }
    if (CMTimeCompare(end, range.start) <= 0)
        throw ExportError{"the time range is empty"};

    // The file's timeline may begin later than zero (transport streams do).
    int64_t origin = input.context()->start_time != AV_NOPTS_VALUE ? std::max<int64_t>(0, input.context()->start_time) : 0;
    Bounds b;
    b.origin = origin;
    // For example, an origin of 1400000 and a start of 600/600 give 2400000.
    b.start = origin + av_rescale(range.start.value, AV_TIME_BASE, range.start.timescale);
    // A non-numeric end leaves b.end at kEndless.
    if (CMTIME_IS_NUMERIC(end))
        b.end = origin + av_rescale(end.value, AV_TIME_BASE, end.timescale);
    return b;
}

void seekTo(AVFormatContext* context, const AVStream* st, int64_t microseconds)
{
    // A position at or before zero needs no seek. reencode asks for one second before the start,
    // which falls here when the start is close to the beginning.
    if (microseconds <= 0)
        return;
    // A failed seek leaves the reader at the beginning, which is slower but still right.
    av_seek_frame(context, st->index, av_rescale_q(microseconds, AV_TIME_BASE_Q, st->time_base), AVSEEK_FLAG_BACKWARD);
}

// Reads packets until every consumer is done, the input ends, or the reader is well past the
// range. Returns false when cancelled.
template <typename Consumers>
bool pump(AVFormatContext* context, const Bounds& bounds, Consumers& consumers, const std::atomic<bool>& cancelled)
{
    // Each pass checks for cancellation, stops once every consumer is done, reads one packet,
    // feeds it to its stream's consumer, and stops once the reader is far enough past the end.
    PacketPtr packet = newPacket();
    int64_t furthest = INT64_MIN;
    for (;;) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        bool allDone = true;
        for (auto* c : consumers)
            allDone = allDone && c->done();
        if (allDone)
            break;
        // End of file and read errors alike end the reading; the coverage check tells a
        // truncated source from a complete one.
        if (av_read_frame(context, packet.get()) < 0)
            break;
        const AVStream* st = context->streams[packet->stream_index];
        // The decode time is preferred because packets arrive roughly in decode order.
        int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (t != AV_NOPTS_VALUE)
            furthest = std::max(furthest, toMicroseconds(t, st->time_base));
        // Only the consumer of the packet's stream gets it, and only while it is not done.
        for (auto* c : consumers)
            if (c->index() == packet->stream_index && !c->done())
                c->feed(packet.get());
        av_packet_unref(packet.get());
        // For example, with an end of 10 s, reading stops after the first packet whose time passes
        // 15 s, even if a consumer never saw its end.
        if (bounds.end != kEndless && furthest > bounds.end + kInterleaveSlack)
            break;
    }
    return true;
}

template <typename Consumers>
void checkCoverage(const Bounds& bounds, const Consumers& consumers)
{
    int64_t origin = bounds.origin;
    if (bounds.end == kEndless)
        return;
    int64_t covered = INT64_MIN;
    // The furthest-reaching stream decides.
    for (auto* c : consumers)
        covered = std::max(covered, c->coveredEnd());
    if (covered == INT64_MIN)
        throw ExportError{"no data could be read from the source in the range"};
    // For example, with the range ending at 10 s, data reaching 9.4 s fails and 9.6 s passes. The
    // message gives times counted from the file's start.
    if (covered < bounds.end - kShortfallTolerance)
        throw ExportError{"the source's data ends at " + secondsText(covered - origin) + ", before the end of the range at "
                          + secondsText(bounds.end - origin) + "; the file may be damaged"};
}

// Adapters giving the pump one interface over both kinds of stream handler.
struct TranscodeConsumer {
    // Lets the same pump and checkCoverage templates drive transcoders and copiers.
    Transcoder* t;
    bool done() const { return t->done(); }
    int index() const { return t->index(); }
    void feed(const AVPacket* p) { t->decode(p); }
    int64_t coveredEnd() const { return t->coveredEnd(); }
};

struct CopyConsumer {
    StreamCopier* c;
    bool done() const { return c->done(); }
    int index() const { return c->index(); }
    // Takes the packet as non-const, because the copier rewrites its timestamps and the writer
    // takes its contents before pump releases it.
    void feed(AVPacket* p) { c->copy(p); }
    int64_t coveredEnd() const { return c->coveredEnd(); }
};

AVMediaExporter::Result reencode(AVMediaInput& input, const std::string& outputPath, const Bounds& bounds, const std::atomic<bool>& cancelled)
{
    // Every encoder is opened before output.open, because the header needs every stream. Video is
    // added first, so it becomes the file's first stream.
    AVFormatContext* context = input.context();
    if (input.videoStream() < 0)
        throw ExportError{"the source has no video stream to re-encode"};
    Output output(outputPath);
    const AVStream* videoIn = context->streams[input.videoStream()];
    VideoTranscoder video(videoIn, output, windowFor(videoIn, bounds));
    std::unique_ptr<AudioTranscoder> audio;
    if (input.audioStream() >= 0) {
        const AVStream* audioIn = context->streams[input.audioStream()];
        audio = std::make_unique<AudioTranscoder>(audioIn, output, windowFor(audioIn, bounds));
    }
    output.open();

    // Seeks one margin earlier than the start, so frames shown at the start can be decoded from
    // their key frame.
    seekTo(context, videoIn, bounds.start - kSeekMargin);
    TranscodeConsumer v{&video}, a{audio.get()};
    std::vector<TranscodeConsumer*> consumers{&v};
    // The audio adapter is used only when an audio transcoder exists.
    if (audio)
        consumers.push_back(&a);
    // On cancellation the flushes are skipped; the transcoders' destructors stop the encoding
    // thread.
    if (!pump(context, bounds, consumers, cancelled))
        return AVMediaExporter::Result::Cancelled;
    video.finish();
    if (audio)
        audio->finish();
    // Checked again, because flushing the encoders can take a while.
    if (cancelled.load())
        return AVMediaExporter::Result::Cancelled;
    if (video.frames() == 0)
        throw ExportError{"no video frame in the range could be decoded"};
    // Checked before the trailer is written, so a short source never produces a finished file.
    checkCoverage(bounds, consumers);
    output.finish();
    return AVMediaExporter::Result::Completed;
}

AVMediaExporter::Result passthrough(AVMediaInput& input, const std::string& outputPath, const Bounds& bounds, const std::atomic<bool>& cancelled)
{
    AVFormatContext* context = input.context();
    Output output(outputPath);
    std::vector<std::unique_ptr<StreamCopier>> copiers;
    for (int index : {input.videoStream(), input.audioStream()})
        if (index >= 0)
            copiers.push_back(std::make_unique<StreamCopier>(context->streams[index], output, windowFor(context->streams[index], bounds)));
    output.open();

    // No margin is needed: copying only needs the key frame at or before the start.
    seekTo(context, context->streams[copiers.front()->index()], bounds.start);
    std::vector<CopyConsumer> adapters;
    // adapters is filled completely before pointers to its elements are taken, so a reallocation
    // cannot move them.
    for (auto& c : copiers)
        adapters.push_back({c.get()});
    std::vector<CopyConsumer*> consumers;
    for (auto& a : adapters)
        consumers.push_back(&a);
    if (!pump(context, bounds, consumers, cancelled))
        return AVMediaExporter::Result::Cancelled;
    checkCoverage(bounds, consumers);
    output.finish();
    return AVMediaExporter::Result::Completed;
}

} // namespace

AVMediaExporter::Result AVMediaExporter::exportRange(const std::string& sourcePath, const std::string& outputPath, CMTimeRange range, Mode mode,
                                                     const std::atomic<bool>& cancelled, std::string* reason)
{
    try {
        std::unique_ptr<AVMediaInput> input = AVMediaInput::open(sourcePath, reason);
        if (!input)
            return Result::Failed;
        Bounds bounds = boundsFor(*input, range);
        // Any mode other than Reencode copies the streams.
        return mode == Mode::Reencode ? reencode(*input, outputPath, bounds, cancelled) : passthrough(*input, outputPath, bounds, cancelled);
    } catch (const ExportError& e) {
        *reason = e.reason;
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
    }
    // Reached by the catch blocks, with *reason set by them.
    return Result::Failed;
}
