/*
 * Opens a media file with libavformat after stat confirms it is a non-empty regular file, and
 * restricts reading to the file protocol. It probes stream info only when asked, or when the
 * container headers leave a codec, frame size or audio format unknown. It then picks one video and
 * one audio stream and records the longer of their two durations. If neither stream has a
 * duration, it falls back to the container's duration. Every failure returns null with a message
 * in *reason, and the destructor closes the context.
 */
#include "avfoundation/AVMediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <climits>
#include <mutex>
#include <sys/stat.h>

namespace {

// Turns a libav error code, including AVERROR(errno) from a failed stat, into the library's
// message text.
std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The library's own chatter would repeat, less clearly, the one line we log per failure.
void quietLibraryLog()
{
    static std::once_flag once;
    // call_once makes the level change happen a single time, even when several threads open inputs
    // at once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// Prefer the stream marked default, then the first one.
int chooseStream(AVFormatContext* context, AVMediaType type)
{
    int chosen = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* st = context->streams[i];
        if (st->codecpar->codec_type != type || st->codecpar->codec_id == AV_CODEC_ID_NONE)
            continue;
        // Cover art and video without a known frame size are never picked, and neither is audio
        // without a rate or channel count.
        if (type == AVMEDIA_TYPE_VIDEO
            && ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->codecpar->width <= 0 || st->codecpar->height <= 0))
            continue;
        if (type == AVMEDIA_TYPE_AUDIO && (st->codecpar->sample_rate <= 0 || st->codecpar->ch_layout.nb_channels <= 0))
            continue;
        // A default-marked stream replaces an earlier unmarked one, but otherwise the first match
        // stays. For audio streams 0 (unmarked), 1 (default) and 2 (default), stream 0 is taken,
        // then 1 replaces it, and 2 does not.
        if (chosen < 0 || ((st->disposition & AV_DISPOSITION_DEFAULT) && !(context->streams[chosen]->disposition & AV_DISPOSITION_DEFAULT)))
            chosen = static_cast<int>(i);
    }
    return chosen;
}

// The stream's duration as value / timescale, when its time base allows a 32-bit timescale.
CMTime streamDuration(const AVStream* st)
{
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return kCMTimeInvalid;
    // Guards the multiplication below against overflow. For example, duration 90000 with time base
    // 1/90000 gives CMTimeMake(90000, 90000), one second.
    if (st->duration > INT64_MAX / st->time_base.num)
        return kCMTimeInvalid;
    return CMTimeMake(st->duration * st->time_base.num, st->time_base.den);
}

} // namespace

namespace {

bool headersSuffice(const AVFormatContext* context)
{
    // A file with no streams always needs probing.
    if (context->nb_streams == 0)
        return false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* par = context->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE)
            return false;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0))
            return false;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<AVMediaInput> AVMediaInput::open(const std::string& path, std::string* reason, bool analyse)
{
    quietLibraryLog();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *reason = "cannot open \"" + path + "\": " + errorText(AVERROR(errno));
        return nullptr;
    }
    // A fifo or a device would block or never end.
    if (!S_ISREG(info.st_mode)) {
        *reason = "\"" + path + "\" is not a regular file";
        return nullptr;
    }
    if (info.st_size == 0) {
        *reason = "\"" + path + "\" is empty";
        return nullptr;
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    // "file:" keeps a colon in the path from being read as a protocol name.
    int ret = avformat_open_input(&context, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {
        *reason = "\"" + path + "\" is not a media file libavformat can read (" + errorText(ret) + ")";
        return nullptr;
    }
    // Owning the context from here means each later null return frees it through the destructor.
    std::unique_ptr<AVMediaInput> input(new AVMediaInput(context));
    // The costly probe is skipped only when analyse is false and every stream's headers are
    // complete.
    ret = analyse || !headersSuffice(context) ? avformat_find_stream_info(context, nullptr) : 0;
    if (ret < 0) {
        *reason = "cannot read the streams of \"" + path + "\" (" + errorText(ret) + ")";
        return nullptr;
    }
    input->m_video = chooseStream(context, AVMEDIA_TYPE_VIDEO);
    input->m_audio = chooseStream(context, AVMEDIA_TYPE_AUDIO);
    if (input->m_video < 0 && input->m_audio < 0) {
        *reason = "\"" + path + "\" has no video or audio stream";
        return nullptr;
    }

    CMTime longest = kCMTimeInvalid;
    for (int index : {input->m_video, input->m_audio}) {
        if (index < 0)
            continue;
        CMTime d = streamDuration(context->streams[index]);
        if (CMTIME_IS_VALID(d) && (CMTIME_IS_INVALID(longest) || CMTimeCompare(d, longest) > 0))
            longest = d;
    }
    // The container duration is in AV_TIME_BASE units (microseconds), and m_duration stays invalid
    // if neither source gives a positive value.
    if (CMTIME_IS_INVALID(longest) && context->duration != AV_NOPTS_VALUE && context->duration > 0)
        longest = CMTimeMake(context->duration, AV_TIME_BASE);
    input->m_duration = longest;
    return input;
}

AVMediaInput::AVMediaInput(AVFormatContext* context)
    : m_context(context), m_duration(kCMTimeInvalid)
{
}

AVMediaInput::~AVMediaInput()
{
    // avformat_close_input frees the context and nulls the pointer.
    avformat_close_input(&m_context);
}
