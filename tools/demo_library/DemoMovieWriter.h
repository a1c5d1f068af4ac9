#pragma once
// Writes one video of the demo library: H.264 frames drawn with Cairo and AAC sound, in an MPEG-4
// file, encoded with x264's fast settings so that the build stays quick.

#include <cairo.h>

#include <functional>
#include <string>

struct DemoMovieSettings {
    int width = 640;
    int height = 360;
    int framesPerSecond = 25;
    double seconds = 20;
    int sampleRate = 44100;
};

class DemoMovieWriter {
public:
    using Painter = std::function<void(cairo_t* cr, double width, double height, double seconds)>;
    // One mono sample in -1...1, asked for in order of time.
    using Sound = std::function<float(double seconds)>;

    // Empty on success, else what went wrong. The file appears whole or not at all.
    static std::string write(const std::string& path, const DemoMovieSettings& settings, const Painter& paint, const Sound& sound);
};
