#pragma once
// Small synthetic movies for the media tests, written and read back with FFmpeg's libraries,
// and ffprobe's view of a file (a player other than ours).
//
// Every video frame shows its own index as a row of 16 black or white bars, so a test can tell
// exactly which source frames an export kept.

#include <cstdint>
#include <string>
#include <vector>

struct TestMovieSpec {
    bool video = true;
    int width = 160;
    int height = 120;
    int frameRateNum = 10; // frames per second as a fraction: 30000/1001 for NTSC
    int frameRateDen = 1;
    int frames = 30;
    int keyFrameInterval = 0; // 0: x264's default (250)
    bool yuv444 = false; // 4:4:4 allows odd sides
    int rotation = 0; // degrees, stored as the display matrix

    bool audio = true;
    int sampleRate = 22050;
    int channels = 1;
    double audioSeconds = -1; // < 0: as long as the video (or 3 s without video)

    std::string container = "mp4"; // or "mov"
    // Sample tables at the front, so a truncated copy can still be opened.
    bool fastStart = false;
};

// Empty on success, else what went wrong.
std::string writeTestMovie(const std::string& path, const TestMovieSpec& spec);

struct DecodedFrame {
    int index = -1; // the bar code read back
    double seconds = 0; // presentation time
};
// Every frame as a player shows it (edit lists applied), in order. Empty if unreadable.
std::vector<DecodedFrame> decodeFrames(const std::string& path);

// The first bytes of the codec's set-up record (SPS/PPS for H.264): equal records mean the
// bitstream was copied, not encoded again.
std::string videoExtradata(const std::string& path);

struct ProbeStream {
    std::string type; // "video" or "audio"
    std::string codec;
    int width = 0;
    int height = 0;
    std::string pixelFormat;
    std::string frameRate; // "30000/1001"
    double rotation = 0;
    double duration = 0;
    int sampleRate = 0;
    int channels = 0;
    int frames = 0; // decoded video frames or audio packets
};

struct Probe {
    bool ok = false; // ffprobe read the file without errors
    std::string error; // what ffprobe said when it did not
    std::string formatName;
    double duration = 0;
    std::vector<ProbeStream> streams;
    const ProbeStream* stream(const std::string& type) const;
};
Probe ffprobe(const std::string& path);
