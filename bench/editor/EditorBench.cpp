// Opening the editor on a 12-megapixel photo: from QPPhotoEditorViewController::initWithImage
// with the decoded picture to the editor's first frame on a 390 x 844 point screen at scale 3,
// presented without animation over a root controller on the headless screen. Decoding is not
// timed (the host has the picture already). Two pictures: an upright one, and a phone's portrait
// photo, stored sideways with the EXIF orientation "right", which the editor must redraw upright.
//
// Per picture: the first opening (it also reads the storyboard, the string table and the icons),
// the median of the following ones, and the peak resident memory an opening adds (the kernel's
// high-water mark, reset before each opening), against the goal of 150 ms and three 12-megapixel
// RGBA pictures (145 MB). After the runs: what stays resident once every editor has closed.
//
//   build/bench/editor/bench_editor [repetitions] [screenshot.png]
//
// The optional PNG receives the screen as the last opening first showed it, for looking at.

#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "uikit/UIImageView.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/NSData.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImage.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 4032, kHeight = 3024;
constexpr double kGoalMs = 150;
constexpr double kGoalMB = 4.0 * kWidth * kHeight * 3 / 1e6;

// A kB field of /proc/self/status ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
}

// Starts the high-water mark again from the present resident size.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// A photo-like picture: smooth gradients with fine detail, so that JPEG works as on a real photo.
UIImagePtr makePhoto()
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(kWidth, kHeight), true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (size_t band = 0; band < 64; ++band) {
        const double t = band / 63.0;
        CGContextSetRGBFillColor(ctx, 0.2 + 0.7 * t, 0.5 + 0.3 * (1 - t), 0.9 - 0.6 * t, 1);
        CGContextFillRect(ctx, CGRectMake(0, kHeight * band / 64.0, kWidth, kHeight / 64.0 + 1));
    }
    for (size_t i = 0; i < 4000; ++i) {
        const double x = (i * 7919) % kWidth, y = (i * 104729) % kHeight;
        CGContextSetRGBFillColor(ctx, (i % 7) / 6.0, (i % 5) / 4.0, (i % 3) / 2.0, 1);
        CGContextFillRect(ctx, CGRectMake(x, y, 3 + i % 40, 2 + i % 25));
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

struct Opening {
    double ms = 0;
    double peakGrowthMB = -1; // -1: unknown
};

const char* g_screenshotPath = nullptr;

Opening openOnce(HeadlessScreen& screen, const std::shared_ptr<UIViewController>& root, const UIImagePtr& photo)
{
    const long rssBefore = statusKilobytes("VmRSS");
    const bool peakReset = resetPeak();

    const auto start = std::chrono::steady_clock::now();
    auto editor = QPPhotoEditorViewController::initWithImage(photo, std::nullopt);
    if (!editor) {
        std::fprintf(stderr, "bench_editor: initWithImage gave no editor\n");
        std::exit(1);
    }
    root->presentViewController(editor, false);
    screen.runUntilIdle();
    screen.window()->renderFrame();
    const auto end = std::chrono::steady_clock::now();

    Opening opening;
    opening.ms = std::chrono::duration<double, std::milli>(end - start).count();
    const long peak = statusKilobytes("VmHWM");
    if (peakReset && peak >= 0 && rssBefore >= 0)
        opening.peakGrowthMB = (peak - rssBefore) * 1024.0 / 1e6;

    auto pictureView = editor->qpPhotoEditorImageView.lock();
    if (!editor->isViewLoaded() || editor->view()->window() != screen.window() || !editor->hdBitmap || !pictureView ||
        !pictureView->image()) {
        std::fprintf(stderr, "bench_editor: the editor does not show the photo after its first frame\n");
        std::exit(1);
    }
    if (g_screenshotPath)
        screen.writePNG(g_screenshotPath);
    std::weak_ptr<QPPhotoEditorViewController> weakEditor = editor;
    root->dismissViewControllerAnimated(false);
    screen.runUntilIdle();
    screen.window()->renderFrame();
    editor.reset();
    screen.runUntilIdle();
    if (!weakEditor.expired())
        std::fprintf(stderr, "bench_editor: an editor outlived its dismissal\n");
    return opening;
}

void report(const char* name, HeadlessScreen& screen, const std::shared_ptr<UIViewController>& root,
            const UIImagePtr& photo, int reps)
{
    const Opening first = openOnce(screen, root, photo);
    std::vector<Opening> rest;
    for (int i = 0; i < reps; ++i)
        rest.push_back(openOnce(screen, root, photo));
    std::vector<double> times, peaks;
    for (const Opening& o : rest) {
        times.push_back(o.ms);
        peaks.push_back(o.peakGrowthMB);
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    const double medianMs = times[times.size() / 2];
    const double medianPeak = peaks[peaks.size() / 2];
    std::printf("%-34s first %7.1f ms (peak +%6.1f MB)   median %7.1f ms (peak +%6.1f MB, max +%6.1f MB)   %s\n", name,
                first.ms, first.peakGrowthMB, medianMs, medianPeak, peaks.back(),
                medianMs < kGoalMs && std::max(first.peakGrowthMB, peaks.back()) < kGoalMB ? "within the goal"
                                                                                            : "OUTSIDE the goal");
}

} // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    g_screenshotPath = argc > 2 ? argv[2] : nullptr;
    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    HeadlessScreen screen;
    auto root = std::make_shared<UIViewController>();
    screen.window()->setRootViewController(root);
    screen.runUntilIdle();
    screen.window()->renderFrame();

    // The photos as a host has them: decoded from a JPEG file's bytes.
    UIImagePtr upright;
    {
        NSDataPtr jpeg = UIImageJPEGRepresentation(makePhoto(), 0.9);
        if (!jpeg) {
            std::fprintf(stderr, "bench_editor: could not encode the test photo\n");
            return 1;
        }
        upright = UIImage::imageWithData(jpeg);
    }
    if (!upright) {
        std::fprintf(stderr, "bench_editor: could not decode the test photo\n");
        return 1;
    }
    UIImagePtr sideways = UIImage::imageWithCGImage(upright->CGImage(), 1, UIImageOrientationRight);
    const long baseline = statusKilobytes("VmRSS");

    std::printf("opening the editor on a %zu x %zu photo, screen 390 x 844 @3, %d runs after the first\n", kWidth,
                kHeight, reps);
    std::printf("goal: under %.0f ms and under %.0f MB (three 12-megapixel RGBA pictures)\n", kGoalMs, kGoalMB);
    report("upright photo", screen, root, upright, reps);
    report("portrait photo (EXIF right)", screen, root, sideways, reps);
    const long after = statusKilobytes("VmRSS");
    std::printf("resident after every editor closed: %+.1f MB against before the first opening\n",
                (after - baseline) * 1024.0 / 1e6);
    screen.window()->setRootViewController(nullptr);
    return 0;
}
