/*
 * Renders a clip one frame at a time through the caller's Cairo painter and sound function, and
 * muxes it with FFmpeg as H.264 video and mono AAC audio in an MPEG-4 file. open builds every
 * encoder, stream, frame buffer, the Cairo surface and the BGRA-to-YUV scaler inside one Output.
 * Output's destructor releases whatever was made, so an error return at any step leaks nothing.
 * write then alternates picture frames and blocks of samples, each passed to encode, which drains
 * the finished packets into the muxer. After the loop both encoders are flushed and the trailer is
 * written. All output goes to a .partial file, which is renamed into place only on success and
 * removed on failure.
 */
#include "DemoMovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Turns an FFmpeg error code into the message text that av_strerror gives for it.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns all the FFmpeg and Cairo objects of one write. Each field stays null until open creates it.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    cairo_surface_t* surface = nullptr;
    // Set only once avio_open succeeds, because before that format->pb is not an open file and
    // must not be closed.
    bool opened = false;

    ~Output()
    {
        if (opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&samples);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// Sends a frame (or null to flush) and writes every packet that comes out.
std::string encode(Output& out, AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    // A null frame puts the encoder into flushing mode, so the loop below drains every packet it
    // still holds.
    int ret = avcodec_send_frame(codec, frame);
    if (ret < 0)
        return "encoding failed: " + avError(ret);
    for (;;) {
        ret = avcodec_receive_packet(codec, out.packet);
        // EAGAIN means the encoder wants more input, and EOF means a flush has been fully drained.
        // Both are normal ends of this call.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0)
            return "encoding failed: " + avError(ret);
        // The packet's times are in the codec's units (1/fps or 1/sampleRate), and the muxer may
        // change the stream's time base when it writes the header, so they are converted here.
        av_packet_rescale_ts(out.packet, codec->time_base, stream->time_base);
        out.packet->stream_index = stream->index;
        ret = av_interleaved_write_frame(out.format, out.packet);
        if (ret < 0)
            return "writing failed: " + avError(ret);
    }
}

// Fills out step by step. On the first failure it returns that message and leaves the objects made
// so far for Output's destructor.
std::string open(Output& out, const std::string& path, const DemoMovieSettings& settings)
{
    // The format is forced to mp4, because the path ends in .partial and a format guessed from it
    // would not be MPEG-4.
    int ret = avformat_alloc_output_context2(&out.format, nullptr, "mp4", path.c_str());
    if (ret < 0 || !out.format)
        return "no MPEG-4 writer: " + avError(ret);

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!x264 || !aac)
        return "no H.264 or AAC encoder";
    out.video = avcodec_alloc_context3(x264);
    out.audio = avcodec_alloc_context3(aac);
    out.packet = av_packet_alloc();
    out.picture = av_frame_alloc();
    out.samples = av_frame_alloc();
    if (!out.video || !out.audio || !out.packet || !out.picture || !out.samples)
        return "out of memory";

    AVCodecContext* v = out.video;
    v->width = settings.width;
    v->height = settings.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/fps, a picture's pts is its frame number. At 25 fps, frame 50 is the
    // 2-second mark.
    v->time_base = {1, settings.framesPerSecond};
    v->framerate = {settings.framesPerSecond, 1};
    // A key frame every two seconds, so a cut can start close to where it is asked to.
    v->gop_size = settings.framesPerSecond * 2;
    // When the container wants codec setup data in its header rather than in the stream, the
    // encoder is told to produce it separately.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // These encoder options are consumed by avcodec_open2, and any entries it does not use stay in
    // the dictionary, which is freed right after.
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "crf", "26", 0);
    ret = avcodec_open2(v, x264, &options);
    av_dict_free(&options);
    if (ret < 0)
        return "cannot open the H.264 encoder: " + avError(ret);

    AVCodecContext* a = out.audio;
    // FLTP is planar float. With one channel there is a single plane, which write fills as a plain
    // float array.
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = settings.sampleRate;
    a->bit_rate = 64000;
    // With a time base of 1/sampleRate, an audio frame's pts is the index of its first sample.
    a->time_base = {1, settings.sampleRate};
    av_channel_layout_default(&a->ch_layout, 1);
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ret = avcodec_open2(a, aac, nullptr);
    if (ret < 0)
        return "cannot open the AAC encoder: " + avError(ret);

    out.videoStream = avformat_new_stream(out.format, nullptr);
    out.audioStream = avformat_new_stream(out.format, nullptr);
    if (!out.videoStream || !out.audioStream)
        return "out of memory";
    // Copied after avcodec_open2, so the stream parameters include what opening the encoders
    // produced.
    avcodec_parameters_from_context(out.videoStream->codecpar, v);
    avcodec_parameters_from_context(out.audioStream->codecpar, a);
    out.videoStream->time_base = v->time_base;
    out.audioStream->time_base = a->time_base;

    out.picture->format = v->pix_fmt;
    out.picture->width = v->width;
    out.picture->height = v->height;
    if (av_frame_get_buffer(out.picture, 0) < 0)
        return "out of memory";
    out.samples->format = a->sample_fmt;
    out.samples->sample_rate = a->sample_rate;
    // The AAC encoder reports its frame size once opened, and 1024 is used if it reports none.
    // write keeps every audio frame at exactly this many samples.
    out.samples->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
    av_channel_layout_copy(&out.samples->ch_layout, &a->ch_layout);
    if (av_frame_get_buffer(out.samples, 0) < 0)
        return "out of memory";

    // Cairo's ARGB32 is a native-endian 32-bit pixel, which on a little-endian machine lies in
    // memory as B, G, R, A. That is the order the scaler reads.
    out.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, settings.width, settings.height);
    out.scaler = sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Cairo returns an error surface rather than null when it fails, so the check reads the
    // surface's status.
    if (cairo_surface_status(out.surface) != CAIRO_STATUS_SUCCESS || !out.scaler)
        return "out of memory";

    // The file is opened only after everything else has been made, so an earlier failure creates
    // no file at all.
    ret = avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return "cannot open " + path + ": " + avError(ret);
    out.opened = true;
    ret = avformat_write_header(out.format, nullptr);
    if (ret < 0)
        return "cannot write the header: " + avError(ret);
    return {};
}

} // namespace

std::string DemoMovieWriter::write(const std::string& path, const DemoMovieSettings& settings, const Painter& paint, const Sound& sound)
{
    // The encoders' statistics would only clutter the build's output.
    av_log_set_level(AV_LOG_ERROR);
    // Writing to a side file keeps a half-written movie from ever appearing at path.
    const std::string partial = path + ".partial";
    std::string error;
    {
        // Scoped so that Output's destructor closes the file before it is renamed or removed
        // below.
        Output out;
        error = open(out, partial, settings);
        // Rounded totals: 20 s at 25 fps gives 500 frames, and 20 s at 44100 Hz gives 882000
        // samples.
        const int64_t frames = int64_t(std::llround(settings.seconds * settings.framesPerSecond));
        const int64_t sampleCount = int64_t(std::llround(settings.seconds * settings.sampleRate));
        int64_t frame = 0, sample = 0;
        // The loop runs until both streams have reached their totals or any step has failed.
        while (error.empty() && (frame < frames || sample < sampleCount)) {
            // Whichever stream is behind in time goes next, so the file interleaves evenly.
            const bool pictureNext = frame < frames
                && (sample >= sampleCount || double(frame) / settings.framesPerSecond <= double(sample) / settings.sampleRate);
            if (pictureNext) {
                // A fresh context is made for each frame, while the surface keeps the previous
                // frame's pixels and the painter draws over them. Frame 30 at 25 fps is painted
                // for time 1.2 s.
                cairo_t* cr = cairo_create(out.surface);
                paint(cr, settings.width, settings.height, double(frame) / settings.framesPerSecond);
                cairo_destroy(cr);
                // Makes Cairo finish its drawing before the scaler reads the raw pixel bytes.
                cairo_surface_flush(out.surface);
                // The encoder may still hold a reference to the buffer sent last time. If so, this
                // gives the frame a buffer of its own before the new data is written.
                if (av_frame_make_writable(out.picture) < 0) {
                    error = "out of memory";
                    break;
                }
                // Cairo's surface is one packed plane, with its own stride per row.
                const uint8_t* planes[1] = {cairo_image_surface_get_data(out.surface)};
                const int strides[1] = {cairo_image_surface_get_stride(out.surface)};
                sws_scale(out.scaler, planes, strides, 0, settings.height, out.picture->data, out.picture->linesize);
                out.picture->pts = frame++;
                error = encode(out, out.video, out.videoStream, out.picture);
            } else {
                if (av_frame_make_writable(out.samples) < 0) {
                    error = "out of memory";
                    break;
                }
                auto* data = reinterpret_cast<float*>(out.samples->data[0]);
                // Only the last block can be short. With 882000 samples in blocks of 1024, 861
                // full blocks cover 881664 samples, and the final block has 336 real samples, with
                // the rest filled by silence.
                const int count = int(std::min<int64_t>(out.samples->nb_samples, sampleCount - sample));
                for (int i = 0; i < out.samples->nb_samples; ++i)
                    data[i] = i < count ? std::clamp(sound(double(sample + i) / settings.sampleRate), -1.0f, 1.0f) : 0.0f;
                out.samples->pts = sample;
                // The sample count always advances by a whole block, so the padded last block
                // takes the count past sampleCount and audio ends.
                sample += out.samples->nb_samples;
                error = encode(out, out.audio, out.audioStream, out.samples);
            }
        }
        // Video is flushed first and then audio, each with a null frame, so no packets held inside
        // an encoder are lost.
        if (error.empty())
            error = encode(out, out.video, out.videoStream, nullptr);
        if (error.empty())
            error = encode(out, out.audio, out.audioStream, nullptr);
        if (error.empty()) {
            // The trailer completes the container. Without it, the file is not a finished MPEG-4
            // file.
            const int ret = av_write_trailer(out.format);
            if (ret < 0)
                error = "cannot finish the file: " + avError(ret);
        }
    }
    // The error_code overloads report failure through fsError instead of throwing.
    std::error_code fsError;
    if (!error.empty()) {
        // On failure the side file is deleted, and the message is prefixed with the intended path.
        std::filesystem::remove(partial, fsError);
        return path + ": " + error;
    }
    // rename puts the finished file in place, replacing any older file at path.
    std::filesystem::rename(partial, path, fsError);
    return fsError ? "cannot write " + path + ": " + fsError.message() : std::string();
}
