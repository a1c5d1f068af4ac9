#pragma once
// A media file opened for reading with libavformat: its chosen video and audio streams and its
// duration. Used by the asset (to probe) and by the exporter (to read); not a public interface.

#include "avfoundation/CMTime.h"

#include <memory>
#include <string>

struct AVFormatContext;

class AVMediaInput {
public:
    // Null with the reason in *reason when `path` is not a regular file that libavformat can
    // read. Only the local file protocol is allowed: a playlist cannot reach the network.
    // `analyse` reads into the streams to complete what the headers leave out (pixel formats,
    // say); without it that happens only when the headers do not name each stream's codec,
    // size and sound format, which is enough to know what a file holds and how long it is.
    static std::unique_ptr<AVMediaInput> open(const std::string& path, std::string* reason, bool analyse = true);
    ~AVMediaInput();
    AVMediaInput(const AVMediaInput&) = delete;
    AVMediaInput& operator=(const AVMediaInput&) = delete;

    AVFormatContext* context() const { return m_context; }
    // Stream indexes, -1 when there is none. Cover pictures of audio files are not video.
    int videoStream() const { return m_video; }
    int audioStream() const { return m_audio; }
    // The longest chosen stream's duration in that stream's own timescale, as the container
    // states it; the container's total otherwise; invalid when nothing states one.
    CMTime duration() const { return m_duration; }

private:
    explicit AVMediaInput(AVFormatContext* context);

    AVFormatContext* m_context = nullptr;
    int m_video = -1;
    int m_audio = -1;
    CMTime m_duration;
};
