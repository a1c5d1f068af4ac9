// The eight adjustments as slider events. One event is what the editor does for one move of the
// thumb: a new adjustment filter with the slider's value, its output rendered through the
// adjustments' render context into a bitmap, and the picture made of it
// (QPPhotoEditorSliderUtils::outputImageWithSliderType). Timed on the 1139 x 1519 preview and on
// a 4032 x 3024 photo, through the editor's own context (all cores) and through a context of one
// thread, with the value changing from event to event as under a dragging finger. The event is
// split into building the filter's recipe and rendering it.
//
// Then apply: what the full-resolution pass does for each adjustment tool on the 12-megapixel
// photo (QPPhotoEditorHdOperation on the photo, a length rescaled from a 1053-pixel-wide preview;
// sharpness stretches the preview-sized result to the photo's size instead).
//
//   build/bench/sliders/bench_sliders [events] [only adjustments whose name holds this]
#include "QPPhotoEditorHdOperation.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSliderFilter.h"
#include "QPPhotoEditorSliderUtils.h"

#include "coregraphics/CGColor.h"
#include "coregraphics/CGPixelBuffer.h"
#include "uikit/CIImage+UIKitAdditions.h"
#include "foundation/DispatchApply.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct Stats {
    double median = 0, p95 = 0;
};

// One warm-up run, then `runs` timed ones.
Stats timeIt(int runs, const std::function<void(int)>& body)
{
    body(0);
    std::vector<double> t;
    for (int i = 1; i <= runs; ++i) {
        const auto start = Clock::now();
        body(i);
        t.push_back(msSince(start));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 95 / 100)]};
}

// A photo-like picture: smooth light, coloured gradients and fine texture, opaque.
CIImagePtr photo(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    uint32_t noise = 12345;
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double fx = double(x) / width, fy = double(y) / height;
            const double light = 0.55 + 0.35 * std::sin(fx * 6.3) * std::cos(fy * 4.1);
            const int n = int(noise >> 28) - 8;
            auto c = [&](double v) { return uint32_t(std::clamp(int(v * 255) + n, 0, 255)); };
            row[x] = 0xFF000000u | c(light * (0.6 + 0.4 * fx)) << 16 | c(light * (0.5 + 0.5 * fy)) << 8 | c(light * 0.8);
        }
    }
    return CIImage::initWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

struct Adjustment {
    const char* name;
    int32_t type, tool;
    float from, to; // the values a drag moves between
};

const Adjustment kAdjustments[] = {
    {"round corners", QP_SLIDER_ROUND_CORNER, TOOL_ROUND, 60, 120},
    {"exposure", QP_SLIDER_EXPOSURE, TOOL_EXPOSURE, 0.1f, 0.3f},
    {"contrast", QP_SLIDER_CONTRAST, TOOL_CONTRAST, 40 / 255.0f, 120 / 255.0f},
    {"vignette", QP_SLIDER_VIGNETTE, TOOL_VIGNETTE, -0.3f, -0.8f},
    {"saturation", QP_SLIDER_SATURATION, TOOL_SATURATION, 0.5f, 1.875f},
    {"sharpen", QP_SLIDER_SHARPNESS, TOOL_SHARPNESS, 0.3f, 0.8f},
    {"blur", QP_SLIDER_SHARPNESS, TOOL_SHARPNESS, -0.3f, -0.8f},
    {"warmth", QP_SLIDER_WARMTH, TOOL_WARMTH, 0.1f, -0.3f},
    {"pixelate", QP_SLIDER_PIXELATE, TOOL_PIXELATE, 8, 20},
};

float valueAt(const Adjustment& a, int event, int events)
{
    return a.from + (a.to - a.from) * float(event % (events + 1)) / float(events);
}

CIImagePtr recipe(const Adjustment& a, float value, const CIImagePtr& input)
{
    auto filter = CIFilter::create<QPPhotoEditorSliderFilter>();
    filter->setInputImage(input);
    filter->setSliderType(a.type);
    const char* keys[] = {"radius", "exposure", "contrast", "strength", "saturation", "sharpness", "warmth", "pixelateRadius"};
    filter->setValue(value, keys[a.type]);
    return filter->outputImage();
}

} // namespace

int main(int argc, char** argv)
{
    const int events = argc > 1 ? std::max(3, std::atoi(argv[1])) : 40;
    const std::string only = argc > 2 ? argv[2] : "";
    const size_t cores = dispatch_apply_thread_count();
    char load[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(load, sizeof load, f))
            load[0] = 0;
        std::fclose(f);
        load[std::strcspn(load, "\n")] = 0;
    }
    std::printf("Slider events, median (95th percentile) of %d events, milliseconds; %zu cores; load %s\n", events, cores,
                load);
    std::printf("  event: the editor's path (its context, all cores); recipe: the filter and its outputImage;\n"
                "  render: the recipe into a bitmap, all cores and one thread\n");

    auto oneThread = CIContext::contextWithOptions(
        {{kCIContextWorkingColorSpace, CGColorSpaceCreateDeviceRGB()}, {kCIContextThreadCount, int64_t(1)}});
    auto allCores = QPPhotoEditorSliderUtils::getContext();

    for (auto [width, height] : {std::pair<size_t, size_t>{1139, 1519}, {4032, 3024}}) {
        const CIImagePtr input = photo(width, height);
        std::printf("\n%zu x %zu\n%-14s %18s %18s %18s %18s\n", width, height, "", "event", "recipe", "render",
                    "render, 1 thread");
        for (const Adjustment& a : kAdjustments) {
            if (std::string(a.name).find(only) == std::string::npos)
                continue;
            const Stats event = timeIt(events, [&](int i) {
                if (!QPPhotoEditorSliderUtils::outputImageWithSliderType(a.type, valueAt(a, i, events), input))
                    std::abort();
            });
            const Stats build = timeIt(events, [&](int i) {
                if (!recipe(a, valueAt(a, i, events), input))
                    std::abort();
            });
            auto renderWith = [&](const CIContextPtr& context, int runs) {
                return timeIt(runs, [&](int i) {
                    const CIImagePtr out = recipe(a, valueAt(a, i, runs), input);
                    CGImageRef bitmap = context->createCGImage(out, out->extent());
                    if (!bitmap)
                        std::abort();
                    CGImageRelease(bitmap);
                });
            };
            const Stats render = renderWith(allCores, events);
            const Stats single = renderWith(oneThread, std::max(3, events / 4));
            std::printf("%-14s %8.2f (%7.2f) %8.3f (%7.3f) %8.2f (%7.2f) %8.2f (%7.2f)\n", a.name, event.median, event.p95,
                        build.median, build.p95, render.median, render.p95, single.median, single.p95);
        }
    }
    // Apply on the 12-megapixel photo, all cores.
    const CIImagePtr photoImage = photo(4032, 3024);
    CGImageRef photoBitmap = QPPhotoEditorSliderUtils::getContext()->createCGImage(photoImage, photoImage->extent());
    const UIImagePtr hd = UIImage::imageWithCGImage(photoBitmap);
    CGImageRelease(photoBitmap);
    const UIImagePtr preview = QPPhotoEditorImageUtils::scaleImage(hd, CGRectMake(0, 0, 1053, 790));
    const int applies = std::max(3, events / 4);
    std::printf("\nApply on 4032 x 3024, all cores, median (95th percentile) of %d\n", applies);
    for (const Adjustment& a : kAdjustments) {
        if (std::string(a.name).find(only) == std::string::npos)
            continue;
        const bool isLength = a.tool == TOOL_ROUND || a.tool == TOOL_PIXELATE;
        const Stats apply = timeIt(applies, [&](int i) {
            float value = valueAt(a, i, applies);
            if (a.tool == TOOL_SHARPNESS) {
                // The shown result, stretched: the render of the preview is already on screen.
                const UIImagePtr shown = QPPhotoEditorSliderUtils::outputImageWithSliderType(a.type, value,
                                                                                            CIImage::initWithImage(preview));
                if (!QPPhotoEditorImageUtils::scaleImage(shown, CGRectMake(0, 0, 4032, 3024)))
                    std::abort();
                return;
            }
            if (isLength)
                value = static_cast<float>(4032.0 * value / 1053);
            if (!QPPhotoEditorHdOperation::applyHdOperationOnImage(hd, a.tool, -1, -1, value))
                std::abort();
        });
        std::printf("%-14s %8.2f (%7.2f)%s\n", a.name, apply.median, apply.p95,
                    a.tool == TOOL_SHARPNESS ? "  (the preview's render and the stretch)" : "");
    }
    return 0;
}
