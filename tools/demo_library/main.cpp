// Makes the demo photo library that the image picker shows when the user's pictures folder holds
// no photo or video: six photos of different sizes and EXIF orientations and two videos, one
// under a minute and one of two and a half minutes, with modification times a day apart so that
// "newest first" has an order to show.
//
//   zym_demo_library <folder>

#include "DemoMovieWriter.h"
#include "DemoPhotoWriter.h"
#include "DemoScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// 1 June 2024, 09:00 UTC: the oldest file; each next one a day and a few hours later.
constexpr time_t kFirstDay = 1717232400;

struct Entry {
    std::string name;
    std::function<std::string(const std::string& path)> write;
};

// Surf: filtered noise swelling with each wave, over a low hum.
DemoMovieWriter::Sound surf()
{
    return [noise = uint32_t(12345), level = 0.0f](double t) mutable {
        noise = noise * 1664525u + 1013904223u;
        const float white = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
        level += 0.06f * (white - level);
        const double swell = 0.35 + 0.65 * std::pow(0.5 + 0.5 * std::sin(2 * M_PI * t / 6.0 - 0.6), 2);
        return float(0.9 * level * swell + 0.02 * std::sin(2 * M_PI * 55 * t));
    };
}

// A slow pad whose chord changes every thirty seconds, fading between chords.
DemoMovieWriter::Sound pad()
{
    return [](double t) {
        static const double chords[][3] = {{220.0, 277.18, 329.63}, {196.0, 246.94, 293.66}, {174.61, 220.0, 261.63},
                                           {164.81, 207.65, 246.94}, {146.83, 185.0, 220.0}};
        const int n = int(std::size(chords));
        const double position = t / 30.0;
        const int index = int(position) % n;
        const double within = position - std::floor(position);
        const double fade = std::clamp((within - 0.9) / 0.1, 0.0, 1.0);
        double value = 0;
        for (int k = 0; k < 3; ++k) {
            value += (1 - fade) * std::sin(2 * M_PI * chords[index][k] * t);
            value += fade * std::sin(2 * M_PI * chords[(index + 1) % n][k] * t);
        }
        const double tremolo = 0.8 + 0.2 * std::sin(2 * M_PI * t / 4.0);
        const double start = std::min(1.0, t / 2.0);
        return float(0.07 * value * tremolo * start);
    };
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zym_demo_library <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code fsError;
    std::filesystem::create_directories(folder, fsError);
    if (fsError) {
        std::fprintf(stderr, "zym_demo_library: cannot make %s: %s\n", folder.c_str(), fsError.message().c_str());
        return 1;
    }

    // Oldest first.
    const std::vector<Entry> entries = {
        {"misty-forest.jpg",
         [](const std::string& p) { return DemoPhotoWriter::writeJPEG(p, 3024, 4032, 1, DemoScenes::mistyForest); }},
        {"dunes.jpg", [](const std::string& p) { return DemoPhotoWriter::writeJPEG(p, 3024, 4032, 8, DemoScenes::dunes); }},
        {"city-at-night.png", [](const std::string& p) { return DemoPhotoWriter::writePNG(p, 800, 600, DemoScenes::cityAtNight); }},
        {"poppies.jpg", [](const std::string& p) { return DemoPhotoWriter::writeJPEG(p, 1200, 1200, 3, DemoScenes::poppies); }},
        {"day-to-night.mp4",
         [](const std::string& p) {
             DemoMovieSettings settings;
             settings.seconds = 150;
             return DemoMovieWriter::write(
                 p, settings, [&](cairo_t* cr, double w, double h, double t) { DemoScenes::dayToNight(cr, w, h, t, settings.seconds); },
                 pad());
         }},
        {"lake-at-sunrise.jpg",
         [](const std::string& p) { return DemoPhotoWriter::writeJPEG(p, 4032, 3024, 1, DemoScenes::lakeAtSunrise); }},
        {"lighthouse.jpg",
         [](const std::string& p) { return DemoPhotoWriter::writeJPEG(p, 3024, 4032, 6, DemoScenes::lighthouseAtDusk); }},
        {"beach-waves.mp4",
         [](const std::string& p) {
             DemoMovieSettings settings;
             settings.seconds = 20;
             return DemoMovieWriter::write(p, settings, DemoScenes::beachWaves, surf());
         }},
    };

    // Each file on a thread of its own: the long video sets the pace.
    std::vector<std::future<std::string>> jobs;
    for (const Entry& entry : entries)
        jobs.push_back(std::async(std::launch::async, entry.write, (folder / entry.name).string()));
    int status = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string error = jobs[i].get();
        if (!error.empty()) {
            std::fprintf(stderr, "zym_demo_library: %s\n", error.c_str());
            status = 1;
            continue;
        }
        const std::string path = (folder / entries[i].name).string();
        const time_t when = kFirstDay + time_t(i) * (26 * 3600 + 17 * 60);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            std::fprintf(stderr, "zym_demo_library: cannot set the time of %s\n", path.c_str());
    }
    return status;
}
