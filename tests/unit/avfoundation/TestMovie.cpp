/*
 * Writes synthetic movies with FFmpeg's libavformat and libavcodec and reads them back.
 * writeTestMovie encodes x264 video and AAC audio as a TestMovieSpec asks, feeding the two
 * encoders in time order. It returns an empty string on success or a message naming the step that
 * failed. Each video frame carries its own index as kBars dark or bright bars across the top half
 * of its luma plane: paintFrame draws them, and readBarCode reads them back inside decodeFrames.
 * videoExtradata returns the video stream's codec setup bytes, and ffprobe runs the ffprobe
 * program through run and parses its JSON into a Probe.
 */
#include "TestMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child started by posix_spawnp gets this process's environment, including the PATH used to
// find the program.
extern char** environ;

namespace {

// 16 bars hold indexes from 0 to 65535. Higher bits of a frame index are not drawn.
constexpr int kBars = 16;

// Turns an FFmpeg return code into readable text for the error messages.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Pairs an encoder with the output stream it writes to. Only the codec context is freed here,
// since streams belong to the format context.
struct Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

// Pulls every packet the encoder has ready and writes it. EAGAIN (more input needed) and EOF (a
// flush is complete) both end the loop with an empty string; any other error returns a message.
std::string drain(AVFormatContext* out, Encoder& e, AVPacket* pkt)
{
    for (;;) {
        int ret = avcodec_receive_packet(e.codec, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0)
            return "encode: " + avError(ret);
        if (pkt->duration == 0 && e.codec->codec_type == AVMEDIA_TYPE_VIDEO)
            pkt->duration = 1; // one frame: the last one counts towards the file's length
        // Packets come out in the encoder's time base, while the muxer may give the stream its own
        // time base when the header is written, so times are converted before writing.
        av_packet_rescale_ts(pkt, e.codec->time_base, e.stream->time_base);
        pkt->stream_index = e.stream->index;
        // av_interleaved_write_frame takes over the packet's data and resets it, so pkt can be
        // reused on the next pass.
        if ((ret = av_interleaved_write_frame(out, pkt)) < 0)
            return "write: " + avError(ret);
    }
}

// Draws the index into the top half as kBars luma bars, most significant bit leftmost, with bar =
// x * kBars / w. At 160 pixels the bars are 10 wide, and index 23 (binary 10111) lights bars 11,
// 13, 14 and 15. 235 and 16 are the video-range white and black levels.
void paintFrame(AVFrame* f, int index, bool yuv444)
{
    int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = f->data[0] + y * f->linesize[0];
        for (int x = 0; x < w; ++x) {
            if (y < h / 2) {
                int bit = (x * kBars) / w;
                row[x] = (index >> (kBars - 1 - bit)) & 1 ? 235 : 16;
            } else {
                // Something that moves, so the encoder has real work.
                row[x] = static_cast<uint8_t>(64 + ((x + y + index * 3) & 127));
            }
        }
    }
    // Chroma planes are full size for 4:4:4, and halved (rounded up) for 4:2:0, e.g. 160 x 120
    // gives 80 x 60.
    int cw = yuv444 ? w : (w + 1) / 2, ch = yuv444 ? h : (h + 1) / 2;
    // U rises and V falls with the low five bits of index, so values stay within 97 to 159 and the
    // colour changes from frame to frame.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(128 + (p == 1 ? (index & 31) : -(index & 31)));
}

// Mirrors paintFrame: samples the middle of each bar on the row a quarter of the way down and
// rebuilds the index leftmost bit first. 128 separates 16 from 235 even after lossy coding.
int readBarCode(const AVFrame* f)
{
    int w = f->width, y = f->height / 4, value = 0;
    const uint8_t* row = f->data[0] + y * f->linesize[0];
    for (int bit = 0; bit < kBars; ++bit) {
        int x = (2 * bit + 1) * w / (2 * kBars);
        value = (value << 1) | (row[x] > 128 ? 1 : 0);
    }
    return value;
}

// Runs a program (no shell); its standard output and standard error are returned.
struct RunResult {
    // Stays -1 when a pipe or the spawn fails. Otherwise it holds the raw wait status from
    // waitpid, which is zero only for a normal exit with code 0.
    int status = -1;
    std::string out;
    std::string err;
};

// Connects the child's standard output and error to two pipes, reads both to end of file, then
// waits for the child. If a pipe or the spawn fails, nothing is read and status stays -1.
RunResult run(const std::vector<std::string>& args)
{
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    // If the second pipe fails, the first pipe's ends are closed before giving up.
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The child keeps only the write ends, duplicated onto descriptors 1 and 2.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // The pointers borrow the strings in args, which outlive the spawn; the list ends with
    // nullptr, as exec-style calls require.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or read would never see end of file while a writer is
    // still open.
    close(outPipe[1]);
    close(errPipe[1]);
    // ffprobe's error output is a few lines at most, so reading one pipe after the other is safe.
    char buffer[4096];
    ssize_t n;
    while (rc == 0 && (n = read(outPipe[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<size_t>(n));
    while (rc == 0 && (n = read(errPipe[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<size_t>(n));
    close(outPipe[0]);
    close(errPipe[0]);
    // waitpid runs only when a child was started, and reaps it so no zombie remains.
    if (rc == 0)
        waitpid(pid, &result.status, 0);
    return result;
}

// Reads a number that ffprobe may print either as a JSON number or as a string such as "2.500000".
// A missing key gives 0, and so does a string atof cannot parse.
double number(const nlohmann::json& j, const char* key)
{
    if (!j.contains(key))
        return 0;
    if (j[key].is_number())
        return j[key].get<double>();
    return std::atof(j[key].get<std::string>().c_str());
}

} // namespace

// Builds the output context for spec.container, then opens the wanted encoders and adds their
// streams. It writes the header, feeds frames, flushes both encoders and writes the trailer. Each
// early return names the step that failed, and the guard below closes the file and frees the
// context on every path.
std::string writeTestMovie(const std::string& path, const TestMovieSpec& spec)
{
    av_log_set_level(AV_LOG_ERROR); // no encoder statistics in the test output
    AVFormatContext* out = nullptr;
    int ret = avformat_alloc_output_context2(&out, nullptr, spec.container.c_str(), path.c_str());
    if (ret < 0)
        return "output: " + avError(ret);
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outGuard(out, [](AVFormatContext* c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    Encoder video, audio;
    if (spec.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            return "no libx264";
        video.codec = avcodec_alloc_context3(codec);
        video.codec->width = spec.width;
        video.codec->height = spec.height;
        video.codec->pix_fmt = spec.yuv444 ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
        // The time base is one frame long, e.g. 1/10 at 10 frames a second, so a frame's pts is
        // simply its index.
        video.codec->time_base = {spec.frameRateDen, spec.frameRateNum};
        video.codec->framerate = {spec.frameRateNum, spec.frameRateDen};
        if (spec.keyFrameInterval > 0)
            video.codec->gop_size = spec.keyFrameInterval;
        // The codec setup goes into extradata instead of the bitstream, as mp4 keeps it in the
        // header; videoExtradata reads it back.
        video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0); // keeps B-frames, so decode order differs
        av_dict_set(&options, "threads", "1", 0);
        // With scene-cut detection off, key frames fall only every keyFrameInterval frames: 40
        // frames at 15 give key frames 0, 15 and 30.
        if (spec.keyFrameInterval > 0)
            av_dict_set(&options, "x264-params", "scenecut=0", 0);
        ret = avcodec_open2(video.codec, codec, &options);
        av_dict_free(&options);
        if (ret < 0)
            return "open x264: " + avError(ret);
        // The stream is made after the encoder is opened, so its parameters, extradata included,
        // come from the opened encoder.
        video.stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(video.stream->codecpar, video.codec);
        video.stream->time_base = video.codec->time_base;
        // Rotation is stored only as a display matrix on the stream, so the coded picture keeps
        // its size; ffprobe reports it in side_data_list.
        if (spec.rotation != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            av_display_rotation_set(matrix, spec.rotation);
        }
    }
    if (spec.audio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio.codec = avcodec_alloc_context3(codec);
        audio.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio.codec->sample_rate = spec.sampleRate;
        av_channel_layout_default(&audio.codec->ch_layout, spec.channels);
        // 32 kb/s per channel, e.g. 64000 for two channels.
        audio.codec->bit_rate = 32000 * spec.channels;
        // Audio pts values count samples.
        audio.codec->time_base = {1, spec.sampleRate};
        audio.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((ret = avcodec_open2(audio.codec, codec, nullptr)) < 0)
            return "open aac: " + avError(ret);
        audio.stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(audio.stream->codecpar, audio.codec);
        audio.stream->time_base = audio.codec->time_base;
    }
    // The file is opened only once every stream is set up, just before the header.
    if ((ret = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return "open file: " + avError(ret);
    AVDictionary* muxOptions = nullptr;
    // faststart moves the index in front of the media when the trailer is written. Without it the
    // index stays at the end of the file.
    if (spec.fastStart)
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    ret = avformat_write_header(out, &muxOptions);
    av_dict_free(&muxOptions);
    if (ret < 0)
        return "header: " + avError(ret);

    // For example, 40 frames at 10/1 frames a second last 4.0 s.
    double videoSeconds = spec.video ? static_cast<double>(spec.frames) * spec.frameRateDen / spec.frameRateNum : 0;
    // A negative audioSeconds means: match the video, or use 3 s when there is no video.
    double audioSeconds = spec.audioSeconds >= 0 ? spec.audioSeconds : (spec.video ? videoSeconds : 3.0);
    // At 44100 Hz, 3 s is 132300 samples.
    int64_t totalSamples = spec.audio ? static_cast<int64_t>(std::llround(audioSeconds * spec.sampleRate)) : 0;
    int64_t nextFrame = 0, nextSample = 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::string failure;
    // Each pass encodes the stream whose next frame starts earlier, video on a tie, so packets
    // reach the muxer in rough time order. The loop ends when both streams are done or a step
    // fails.
    while (failure.empty()) {
        bool videoLeft = spec.video && nextFrame < spec.frames;
        bool audioLeft = spec.audio && nextSample < totalSamples;
        if (!videoLeft && !audioLeft)
            break;
        // 1e300 marks a stream with nothing left, so it never wins the comparison.
        double vt = videoLeft ? static_cast<double>(nextFrame) * spec.frameRateDen / spec.frameRateNum : 1e300;
        double at = audioLeft ? static_cast<double>(nextSample) / spec.sampleRate : 1e300;
        // Clears the previous frame's buffers and settings before the frame is filled again.
        av_frame_unref(frame);
        if (vt <= at) {
            frame->width = spec.width;
            frame->height = spec.height;
            frame->format = video.codec->pix_fmt;
            av_frame_get_buffer(frame, 0);
            paintFrame(frame, static_cast<int>(nextFrame), spec.yuv444);
            frame->pts = nextFrame++;
            if (avcodec_send_frame(video.codec, frame) < 0)
                failure = "send video";
            else
                failure = drain(out, video, pkt);
        } else {
            // Each audio frame holds the encoder's frame_size samples; the last holds only what
            // remains.
            int n = static_cast<int>(std::min<int64_t>(audio.codec->frame_size, totalSamples - nextSample));
            frame->nb_samples = n;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = spec.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
            av_frame_get_buffer(frame, 0);
            // A 440 Hz sine at 0.3 amplitude. The phase uses the absolute sample number, so the
            // wave runs on across frames.
            for (int c = 0; c < spec.channels; ++c) {
                auto* samples = reinterpret_cast<float*>(frame->extended_data[c]);
                for (int i = 0; i < n; ++i)
                    samples[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(nextSample + i) / spec.sampleRate));
            }
            frame->pts = nextSample;
            nextSample += n;
            if (avcodec_send_frame(audio.codec, frame) < 0)
                failure = "send audio";
            else
                failure = drain(out, audio, pkt);
        }
    }
    // Sending nullptr switches an encoder to flushing, and drain then writes the packets it was
    // holding back until EOF. Only opened encoders are flushed, and only if nothing has failed.
    for (Encoder* e : {&video, &audio})
        if (failure.empty() && e->codec) {
            avcodec_send_frame(e->codec, nullptr);
            failure = drain(out, *e, pkt);
        }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    // The trailer, which completes the file's index, is written only when every earlier step
    // succeeded.
    if (failure.empty() && (ret = av_write_trailer(out)) < 0)
        failure = "trailer: " + avError(ret);
    return failure;
}

// Returns one DecodedFrame per decoded picture of the best video stream, with its bar-code index
// and its time in seconds (best-effort timestamp times the stream time base). The list follows the
// decoder's output, so frames stored out of order for B-frames come back in display order. A file
// that cannot be opened, probed or decoded gives an empty list.
std::vector<DecodedFrame> decodeFrames(const std::string& path)
{
    std::vector<DecodedFrame> frames;
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> inGuard(in, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(in, nullptr) < 0)
        return frames;
    int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return frames;
    AVStream* st = in->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(avcodec_alloc_context3(codec),
                                                                    [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    // Tells the decoder which time base the packet timestamps use.
    dec->pkt_timebase = st->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return frames;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame) >= 0) {
            frames.push_back({readBarCode(frame), static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base)});
            av_frame_unref(frame);
        }
    };
    // Packets from other streams are skipped. Each video packet is decoded, and whatever frames it
    // completes are collected at once.
    while (av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == index) {
            avcodec_send_packet(dec.get(), pkt);
            receive();
        }
        av_packet_unref(pkt);
    }
    // A null packet flushes the decoder, so frames it still holds come out.
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return frames;
}

// Returns the best video stream's codec setup bytes as stored in the container header. The result
// is empty when the file cannot be opened or has no video.
std::string videoExtradata(const std::string& path)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return {};
    std::string data;
    int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters* par = in->streams[index]->codecpar;
        data.assign(reinterpret_cast<const char*>(par->extradata), static_cast<size_t>(par->extradata_size));
    }
    avformat_close_input(&in);
    return data;
}

// Returns the first stream whose codec_type matches, e.g. "video" or "audio", or nullptr when
// there is none.
const ProbeStream* Probe::stream(const std::string& type) const
{
    for (const auto& s : streams)
        if (s.type == type)
            return &s;
    return nullptr;
}

// Runs ffprobe on the file and returns its container and per-stream fields. ok is set only when
// ffprobe exits cleanly, prints nothing on standard error and produces JSON with a format section;
// otherwise error says why.
Probe ffprobe(const std::string& path)
{
    Probe probe;
    // -count_frames decodes every frame, so damage anywhere in the file shows up as an error.
    RunResult r = run({"ffprobe", "-v", "error", "-count_frames", "-print_format", "json", "-show_format", "-show_streams", "file:" + path});
    // With -v error, ffprobe writes to standard error only on errors, so any text there counts as
    // failure, as does a nonzero wait status.
    if (r.status != 0 || !r.err.empty()) {
        probe.error = "ffprobe status " + std::to_string(r.status) + ": " + r.err;
        return probe;
    }
    // Parsing without exceptions yields a discarded value for bad JSON instead of throwing.
    auto json = nlohmann::json::parse(r.out, nullptr, false);
    if (json.is_discarded() || !json.contains("format")) {
        probe.error = "ffprobe printed no format";
        return probe;
    }
    probe.ok = true;
    probe.formatName = json["format"].value("format_name", "");
    probe.duration = number(json["format"], "duration");
    for (const auto& s : json.value("streams", nlohmann::json::array())) {
        ProbeStream ps;
        ps.type = s.value("codec_type", "");
        ps.codec = s.value("codec_name", "");
        ps.width = s.value("width", 0);
        ps.height = s.value("height", 0);
        ps.pixelFormat = s.value("pix_fmt", "");
        ps.frameRate = s.value("r_frame_rate", "");
        ps.duration = number(s, "duration");
        ps.sampleRate = static_cast<int>(number(s, "sample_rate"));
        ps.channels = s.value("channels", 0);
        // nb_read_frames is the count that -count_frames produces by decoding every frame.
        ps.frames = static_cast<int>(number(s, "nb_read_frames"));
        // Rotation comes from display-matrix side data; if several entries carry one, the last
        // wins.
        for (const auto& side : s.value("side_data_list", nlohmann::json::array()))
            if (side.contains("rotation"))
                ps.rotation = number(side, "rotation");
        probe.streams.push_back(ps);
    }
    return probe;
}
