// Cutting 60 s out of a 150-second 1920 x 1080 30 fps H.264 + AAC video, ours beside the ffmpeg
// command-line tool doing the same cut with the same encoder settings, in one run. Every run is
// a child process of its own, so its wall time, CPU time and peak memory are its alone.
//
//   build/bench/video/bench_video [repetitions] [work folder]
//
// The source is made once with ffmpeg and kept in the work folder (default
// ${TMPDIR:-/tmp}/zym-bench-video). Prints medians and the ratio ours / ffmpeg.

#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The encoder settings of the HighestQuality preset, for the ffmpeg side.
const std::vector<std::string> kSameEncoding = {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
                                                "-c:a", "aac", "-b:a", "192k"};

struct Run {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKilobytes = 0;
    bool ok = false;
};

Run spawnAndMeasure(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakKilobytes = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok)
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    return run;
}

Run median(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.wallSeconds < b.wallSeconds; });
    Run m = runs[runs.size() / 2];
    for (const Run& r : runs) {
        m.ok = m.ok && r.ok;
        m.peakKilobytes = std::max(m.peakKilobytes, r.peakKilobytes);
    }
    return m;
}

void report(const char* name, const Run& ours, const Run& peer)
{
    std::printf("%-30s ours %7.2f s (cpu %6.1f s, peak %5ld MB)   ffmpeg %7.2f s (cpu %6.1f s, peak %5ld MB)   ratio %5.2f %s\n", name,
                ours.wallSeconds, ours.cpuSeconds, ours.peakKilobytes / 1024, peer.wallSeconds, peer.cpuSeconds, peer.peakKilobytes / 1024,
                ours.wallSeconds / peer.wallSeconds, !ours.ok || !peer.ok ? "(a run failed)" : (ours.wallSeconds <= peer.wallSeconds ? "" : "(slower)"));
}

// The child side: one export with our session, then exit.
int exportOnce(const std::string& preset, const std::string& source, const std::string& output, double start, double end)
{
    auto session = AVAssetExportSession::initWithAsset(AVURLAsset::assetWithURL(NSURL::fileURLWithPath(source)), preset);
    if (!session)
        return 2;
    session->setOutputURL(NSURL::fileURLWithPath(output));
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setTimeRange(CMTimeRangeFromTimeToTime(CMTimeMakeWithSeconds(start, 1000), CMTimeMakeWithSeconds(end, 1000)));
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    session->exportAsynchronouslyWithCompletionHandler([&] {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_one();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
    if (session->status() != AVAssetExportSessionStatusCompleted) {
        std::fprintf(stderr, "%s\n", session->error() ? session->error()->description().c_str() : "export did not complete");
        return 1;
    }
    return 0;
}

std::vector<std::string> ffmpegCut(const std::string& source, const std::string& output, double start, double length,
                                   const std::vector<std::string>& coding)
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(start), "-i", source, "-t", std::to_string(length),
                                     "-map", "0:v:0", "-map", "0:a:0"};
    args.insert(args.end(), coding.begin(), coding.end());
    args.push_back(output);
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::string(argv[1]) == "--export")
        return exportOnce(argv[2], argv[3], argv[4], std::atof(argv[5]), std::atof(argv[6]));

    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path work = argc > 2 ? argv[2] : std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "zym-bench-video";
    std::filesystem::create_directories(work);
    std::string source = (work / "source-1080p30-150s.mp4").string();
    std::string self = std::filesystem::canonical("/proc/self/exe").string();

    if (!std::filesystem::exists(source)) {
        std::printf("making the 150 s 1080p30 source (once) ...\n");
        std::fflush(stdout);
        // Moving test pattern with sensor-like noise, key frame every 2 s, stereo AAC.
        Run made = spawnAndMeasure({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000", "-t", "150", "-vf", "noise=alls=6:allf=t", "-c:v", "libx264",
                                    "-preset", "veryfast", "-crf", "20", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                                    "-ac", "2", source + ".part.mp4"});
        if (!made.ok)
            return 1;
        std::filesystem::rename(source + ".part.mp4", source);
    }

    std::string ours = (work / "ours.mp4").string(), theirs = (work / "ffmpeg.mp4").string();
    // Outputs are removed before the clock starts, on both sides.
    auto oursCut = [&](const char* preset, double start, double end) {
        std::filesystem::remove(ours);
        return spawnAndMeasure({self, "--export", preset, source, ours, std::to_string(start), std::to_string(end)});
    };

    std::vector<Run> hqOurs, hqPeer, copyOurs, copyPeer;
    for (int i = 0; i < repetitions; ++i) {
        // Interleaved, so that a slow spell of the machine falls on both sides.
        hqOurs.push_back(oursCut(AVAssetExportPresetHighestQuality, 60, 120));
        std::filesystem::remove(theirs);
        hqPeer.push_back(spawnAndMeasure(ffmpegCut(source, theirs, 60, 60, kSameEncoding)));
        // Copies take half a second: more of them steady the median.
        for (int j = 0; j < 5; ++j) {
            copyOurs.push_back(oursCut(AVAssetExportPresetPassthrough, 60, 120));
            std::filesystem::remove(theirs);
            copyPeer.push_back(spawnAndMeasure(ffmpegCut(source, theirs, 60, 60, {"-c", "copy"})));
        }
    }
    std::printf("cut 60-120 s of a 150 s 1920x1080 30 fps H.264 + AAC video, median of %d (copies: of %d)\n", repetitions, 5 * repetitions);
    report("HighestQuality vs x264/aac", median(hqOurs), median(hqPeer));
    report("Passthrough vs -c copy", median(copyOurs), median(copyPeer));

    // Memory must not follow the length of the range.
    Run shortCut = oursCut(AVAssetExportPresetHighestQuality, 60, 70);
    std::printf("peak memory, HighestQuality: 10 s range %ld MB, 60 s range %ld MB\n", shortCut.peakKilobytes / 1024,
                median(hqOurs).peakKilobytes / 1024);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return 0;
}
