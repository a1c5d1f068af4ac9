/*
 * Tests AVAssetExportSession directly on generated movies: HighestQuality re-encodes to the exact
 * frames of the range, and Passthrough copies the streams unchanged. Other tests cover failures
 * that leave the folder as it was and cancelling before and during an export. `makeSession` builds
 * each session with an output URL, the MPEG-4 file type and a time range in thousandths of a
 * second. Each finished file is checked with ffprobe for its streams and duration and decoded to
 * compare frame indices.
 */
#include "MediaTestSupport.h"
#include "TestMovie.h"

#include "avfoundation/AVError.h"
#include "avfoundation/AVURLAsset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

// Without an error_code this throws on a missing folder. The set makes the comparison independent
// of order.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns a null session if it cannot be created. With a timescale of 1000, start and end are
// rounded to thousandths of a second, e.g. 2.5 becomes 2500/1000.
AVAssetExportSessionPtr makeSession(const std::string& source, const char* preset, const std::string& output, double start, double end)
{
    auto session = AVAssetExportSession::initWithAsset(AVURLAsset::assetWithURL(NSURL::fileURLWithPath(source)), preset);
    if (session) {
        session->setOutputURL(NSURL::fileURLWithPath(output));
        session->setOutputFileType(AVFileTypeMPEG4);
        session->setTimeRange(CMTimeRangeFromTimeToTime(CMTimeMakeWithSeconds(start, 1000), CMTimeMakeWithSeconds(end, 1000)));
    }
    return session;
}

std::vector<int> indices(const std::vector<DecodedFrame>& frames)
{
    std::vector<int> out;
    for (const auto& f : frames)
        out.push_back(f.index);
    return out;
}

// Both ends are included; first greater than last gives an empty list.
std::vector<int> sequence(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

} // namespace

TEST(AVAssetExportSession, HighestQualityCutsAtTheExactFramesAndKeepsTheStreams)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 60; // 6 s at 10 fps
    // With key frames at 0 and 4 s, the 2.5 s start lies between two of them, so an exact cut
    // cannot simply copy the stream.
    spec.keyFrameInterval = 40; // the start falls in the middle of a group of pictures
    std::string source = folder / "source.mov";
    spec.container = "mov";
    ASSERT_EQ(writeTestMovie(source, spec), "");
    std::string output = folder / "cut.mp4";

    // At 10 frames per second, 2.5 to 4.0 s covers frames 25 to 39, 15 frames or 1.5 s.
    auto session = makeSession(source, AVAssetExportPresetHighestQuality, output, 2.5, 4.0);
    ASSERT_TRUE(session);
    // Written on the handler's thread and read only after the future is ready, which orders the
    // two accesses.
    std::thread::id handlerThread;
    auto done = std::make_shared<std::promise<void>>();
    session->exportAsynchronouslyWithCompletionHandler([&handlerThread, done] {
        handlerThread = std::this_thread::get_id();
        done->set_value();
    });
    ASSERT_EQ(done->get_future().wait_for(std::chrono::minutes(5)), std::future_status::ready);
    // The error's description is printed only when there is an error.
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << (session->error() ? session->error()->description() : "");
    EXPECT_FALSE(session->error());
    // The handler runs on a thread other than the test's.
    EXPECT_NE(handlerThread, std::this_thread::get_id());

    Probe probe = ffprobe(output);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NE(probe.formatName.find("mp4"), std::string::npos);
    EXPECT_NEAR(probe.duration, 1.5, 0.1);
    const ProbeStream* video = probe.stream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->pixelFormat, "yuv420p");
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 120);
    EXPECT_EQ(video->frameRate, "10/1");
    const ProbeStream* audio = probe.stream("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->sampleRate, 22050);
    EXPECT_NEAR(audio->duration, 1.5, 0.05);

    // Frames 25 to 39 exactly, each at its own time from zero.
    auto frames = decodeFrames(output);
    EXPECT_EQ(indices(frames), sequence(25, 39));
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front().seconds, 0.0, 1e-6);
    // The fifteenth frame starts 14 tenths of a second after the first.
    EXPECT_NEAR(frames.back().seconds, 1.4, 1e-6);
    // The source is untouched and nothing is left beside the result.
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"source.mov", "cut.mp4"}));
}

TEST(AVAssetExportSession, HighestQualityKeepsOddRatesRotationAndFixesOddSizes)
{
    struct Case {
        const char* name;
        TestMovieSpec spec;
        double start, end;
        int firstFrame, lastFrame;
        int width, height;
        const char* frameRate;
    };
    // At 30000/1001 frames per second a frame lasts about 0.0334 s, so frame 59 starts at about
    // 1.969 s and frame 60 at about 2.002 s, after the end.
    TestMovieSpec ntsc;
    ntsc.frameRateNum = 30000;
    ntsc.frameRateDen = 1001;
    ntsc.frames = 90;
    ntsc.rotation = 90;
    ntsc.sampleRate = 44100;
    ntsc.channels = 2;
    TestMovieSpec odd;
    // One pixel is dropped from each odd side, giving 160 by 120.
    odd.width = 161;
    odd.height = 121;
    odd.yuv444 = true;
    odd.audio = false;
    odd.frames = 30;
    const Case cases[] = {
        // 1.0 s falls inside frame 29 (0.968 to 1.001 s): it is shown from the start.
        {"ntsc-rotated", ntsc, 1.0, 2.0, 29, 59, 160, 120, "30000/1001"},
        // 4:4:4 with odd sides becomes 4:2:0 one pixel smaller; the whole clip by default.
        {"odd-444", odd, 0, 3.0, 0, 29, 160, 120, "10/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::string source = folder / "source.mp4";
        ASSERT_EQ(writeTestMovie(source, c.spec), "");
        std::string output = folder / "cut.mp4";
        auto session = makeSession(source, AVAssetExportPresetHighestQuality, output, c.start, c.end);
        ASSERT_TRUE(session);
        // Not a check on the error before printing it: the message assumes a failed export has an
        // error.
        ASSERT_EQ(exportAndWait(session), AVAssetExportSessionStatusCompleted) << session->error()->description();

        Probe in = ffprobe(source), out = ffprobe(output);
        ASSERT_TRUE(out.ok) << out.error;
        const ProbeStream* video = out.stream("video");
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width, c.width);
        EXPECT_EQ(video->height, c.height);
        EXPECT_EQ(video->pixelFormat, "yuv420p");
        EXPECT_EQ(video->frameRate, c.frameRate);
        // The rotation is compared with the source's own probe, not a fixed value.
        EXPECT_EQ(video->rotation, in.stream("video")->rotation);
        // The allowed duration error is one frame: about 0.0334 s for NTSC and 0.1 s for 10/1.
        double frame = static_cast<double>(c.spec.frameRateDen) / c.spec.frameRateNum;
        EXPECT_NEAR(out.duration, c.end - c.start, frame);
        // The audio stream must be there exactly when the source has one.
        ASSERT_EQ(out.stream("audio") != nullptr, c.spec.audio);
        if (c.spec.audio) {
            EXPECT_EQ(out.stream("audio")->channels, c.spec.channels);
            EXPECT_EQ(out.stream("audio")->sampleRate, c.spec.sampleRate);
        }
        EXPECT_EQ(indices(decodeFrames(output)), sequence(c.firstFrame, c.lastFrame));
    }
}

TEST(AVAssetExportSession, PassthroughCopiesTheStreamsFromTheKeyFrameBeforeTheStart)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 60;
    // One key frame per second, so the key frame before the 1.5 s start is at 1.0 s.
    spec.keyFrameInterval = 10;
    std::string source = folder / "source.mp4";
    ASSERT_EQ(writeTestMovie(source, spec), "");
    std::string output = folder / "copy.mp4";

    // 1.5 to 4.0 s is 2.5 s; frame 39 is the last one shown, since frame 40 starts at the end.
    auto session = makeSession(source, AVAssetExportPresetPassthrough, output, 1.5, 4.0);
    ASSERT_EQ(exportAndWait(session), AVAssetExportSessionStatusCompleted) << session->error()->description();
    Probe probe = ffprobe(output);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_NEAR(probe.duration, 2.5, 0.1);
    ASSERT_TRUE(probe.stream("audio"));
    EXPECT_NEAR(probe.stream("audio")->duration, 2.5, 0.05);
    // The very same bitstream: the encoder's set-up record is the source's.
    EXPECT_EQ(videoExtradata(output), videoExtradata(source));
    // Decoding starts at the key frame of 1.0 s; playback starts at 1.5 s.
    auto frames = decodeFrames(output);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().index, 15);
    EXPECT_EQ(frames.back().index, 39);

    // Sound alone is copied too.
    TestMovieSpec soundSpec;
    soundSpec.video = false;
    std::string sound = folder / "sound.m4a";
    ASSERT_EQ(writeTestMovie(sound, soundSpec), "");
    // The output URL is built from the folder and passed as a path string.
    auto soundSession = makeSession(sound, AVAssetExportPresetPassthrough, folder / "sound-cut.mp4", 1.0, 2.0);
    ASSERT_EQ(exportAndWait(soundSession), AVAssetExportSessionStatusCompleted);
    Probe soundProbe = ffprobe(folder / "sound-cut.mp4");
    ASSERT_TRUE(soundProbe.ok) << soundProbe.error;
    EXPECT_FALSE(soundProbe.stream("video"));
    EXPECT_NEAR(soundProbe.duration, 1.0, 0.05);
}

TEST(AVAssetExportSession, FailuresLeaveNoFileAndSayWhy)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 30;
    spec.fastStart = true;
    std::string source = folder / "source.mp4";
    ASSERT_EQ(writeTestMovie(source, spec), "");
    // With its tables at the front a cut-off copy still opens, and claims the full 3 s.
    std::string truncated = folder / "truncated.mp4";
    {
        // The scope frees the bytes once the half copy is written.
        std::string bytes = readAll(source);
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::string existing = folder / "existing.mp4";
    std::ofstream(existing) << "keep me";

    struct Case {
        const char* name;
        std::function<void(AVAssetExportSession&)> configure;
        std::string source;
        long code;
        const char* reason;
    };
    // Returns a configurator that captures start and end by value, for use as a case's
    // `configure`.
    auto range = [](double start, double end) {
        return [=](AVAssetExportSession& s) { s.setTimeRange(CMTimeRangeFromTimeToTime(CMTimeMakeWithSeconds(start, 1000), CMTimeMakeWithSeconds(end, 1000))); };
    };
    // Each case changes one thing on an otherwise valid session and names the error code and a
    // piece of the reason it expects.
    const Case cases[] = {
        {"range past the end", range(5, 8), source, AVErrorUnknown, "at or after the end"},
        {"negative start", range(-1, 1), source, AVErrorUnknown, "before the beginning"},
        {"empty range", range(1, 1), source, AVErrorUnknown, "empty"},
        {"output exists", [&](AVAssetExportSession& s) { s.setOutputURL(NSURL::fileURLWithPath(existing)); }, source, AVErrorFileAlreadyExists,
         "already"},
        {"output folder missing", [&](AVAssetExportSession& s) { s.setOutputURL(NSURL::fileURLWithPath(folder / "no/such/folder/out.mp4")); },
         source, AVErrorUnknown, "cannot create a file"},
        {"no output URL", [](AVAssetExportSession& s) { s.setOutputURL(nullptr); }, source, AVErrorUnknown, "no output URL"},
        {"web output URL", [](AVAssetExportSession& s) { s.setOutputURL(NSURL::URLWithString("https://example.com/out.mp4")); }, source,
         AVErrorUnknown, "not a file URL"},
        {"unknown file type", [](AVAssetExportSession& s) { s.setOutputFileType("com.apple.quicktime-movie"); }, source, AVErrorUnknown,
         "not supported"},
        {"truncated source", range(0, 3), truncated, AVErrorUnknown, "damaged"},
    };
    // Taken after every input exists, so any file a failed export leaves behind shows as a
    // difference.
    std::set<std::string> before = namesIn(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same session, 0 to 2 s into out.mp4, before its own change.
        auto session = makeSession(c.source, AVAssetExportPresetHighestQuality, folder / "out.mp4", 0, 2);
        ASSERT_TRUE(session);
        c.configure(*session);
        ASSERT_EQ(exportAndWait(session), AVAssetExportSessionStatusFailed);
        NSErrorPtr error = session->error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_NE(error->localizedDescription().find(c.reason), std::string::npos) << error->localizedDescription();
        // A failure must not add or remove any file, including out.mp4 or a partial one.
        EXPECT_EQ(namesIn(folder.path()), before);
    }
    // The existing file's content must be intact, not only its name.
    EXPECT_EQ(readAll(existing), "keep me");
}

TEST(AVAssetExportSession, CancelEndsAsCancelledAndRemovesThePartialFile)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frameRateNum = 5;
    spec.frames = 750; // 150 s: far longer than the moment it takes to cancel
    std::string source = folder / "long.mp4";
    ASSERT_EQ(writeTestMovie(source, spec), "");

    auto early = makeSession(source, AVAssetExportPresetHighestQuality, folder / "early.mp4", 0, 150);
    // Cancelled before the export starts, it must still end as cancelled with an error.
    early->cancelExport();
    EXPECT_EQ(exportAndWait(early), AVAssetExportSessionStatusCancelled);
    ASSERT_TRUE(early->error());

    auto running = makeSession(source, AVAssetExportPresetHighestQuality, folder / "running.mp4", 0, 150);
    auto done = std::make_shared<std::promise<void>>();
    running->exportAsynchronouslyWithCompletionHandler([done] { done->set_value(); });
    // Cancelled straight after starting, while a 150 s export is certainly still running.
    running->cancelExport();
    ASSERT_EQ(done->get_future().wait_for(std::chrono::minutes(5)), std::future_status::ready);
    EXPECT_EQ(running->status(), AVAssetExportSessionStatusCancelled);
    ASSERT_TRUE(running->error());
    EXPECT_NE(running->error()->localizedDescription().find("cancelled"), std::string::npos);
    // Only the source is left: neither cancelled export keeps a file.
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"long.mp4"});
}
