// The filter tool on a 3024 x 4032 photo in the editor, on a 390 x 844 point screen at scale 3,
// so the preview is 1139 x 1519 pixels:
//
// 1. Opening the tool: 40 thumbnails, each from its own lookup image, cube and filter (goal:
//    under 40 ms).
// 2. One tap: the preview rendered through the tapped lookup and shown (goal: under 10 ms).
// 3. Where one thumbnail's time goes: the lookup image's RGBA bitmap, the cube made from it, and
//    the 64 x 64 render.
//
//   build/bench/filters/program/bench_filters [reps] [screenshot.png] [photo]
//
// The screenshot shows the tool open with thumbnail 7 tapped, for looking at; a photo file (a
// demo library picture, say) takes the place of the drawn 3024 x 4032 one.

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorLUTFilters.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorSDKClasses.h"

#include "backends/headless/HeadlessScreen.h"
#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIButton.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Time and fresh memory pages touched (each costs a page fault, which on some machines costs
// more than the work itself).
struct Summary {
    double median, min, max, faults;
};
Summary timeIt(int reps, const std::function<void()>& work)
{
    std::vector<double> v;
    const long faults = minorFaults();
    for (int i = 0; i < reps; ++i) {
        const auto t0 = Clock::now();
        work();
        v.push_back(ms(t0, Clock::now()));
    }
    const double perRun = double(minorFaults() - faults) / reps;
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back(), perRun};
}
void report(const char* what, const Summary& s, const char* goal = "")
{
    std::printf("  %-40s median %8.3f ms   min %8.3f   max %8.3f   %7.1f page faults %s\n", what, s.median, s.min, s.max,
                s.faults, goal);
}

UIImagePtr makePhoto(size_t width, size_t height)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(double(width), double(height)), true, 1);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (size_t band = 0; band < 64; ++band) {
        const double t = band / 63.0;
        CGContextSetRGBFillColor(ctx, 0.2 + 0.7 * t, 0.5 + 0.3 * (1 - t), 0.9 - 0.6 * t, 1);
        CGContextFillRect(ctx, CGRectMake(0, height * band / 64.0, double(width), height / 64.0 + 1));
    }
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    const char* screenshotPath = argc > 2 ? argv[2] : nullptr;
    const UIImagePtr photo = argc > 3 ? UIImage::imageWithContentsOfFile(argv[3]) : makePhoto(3024, 4032);
    if (!photo) {
        std::fprintf(stderr, "bench_filters: cannot read %s\n", argv[3]);
        return 1;
    }

    UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
    HeadlessScreen screen;
    auto root = std::make_shared<UIViewController>();
    screen.window()->setRootViewController(root);
    auto editor = QPPhotoEditorViewController::initWithImage(photo, std::nullopt);
    if (!editor) {
        std::fprintf(stderr, "bench_filters: initWithImage gave no editor\n");
        return 1;
    }
    root->presentViewController(editor, false);
    screen.runForSeconds(1);
    const UIImagePtr preview = editor->preview;
    std::printf("filter tool on a %.0f x %.0f preview, %u hardware threads\n", preview->size().width,
                preview->size().height, std::thread::hardware_concurrency());

    // Lookup images are cached by name after their first load, as on the phone; warm them.
    editor->qpPhotoEditorFilter(nullptr);
    editor->qpPhotoEditorCancel(nullptr);

    report("opening the tool (40 thumbnails)", timeIt(reps, [&] {
               editor->qpPhotoEditorFilter(nullptr);
               editor->qpPhotoEditorCancel(nullptr);
           }),
           "(goal 40 ms)");

    editor->qpPhotoEditorFilter(nullptr);
    auto button = std::dynamic_pointer_cast<UIButton>(editor->qpBottomContentView.lock()->viewWithTag(7));
    report("one tap (thumbnail 7 on the preview)", timeIt(reps, [&] { editor->filterImage(button); }), "(goal 10 ms)");
    if (screenshotPath) {
        screen.runForSeconds(0.1);
        screen.writePNG(screenshotPath);
    }
    editor->qpPhotoEditorCancel(nullptr);

    std::printf("one thumbnail, step by step:\n");
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    const UIImagePtr lookup = UIImage::imageNamed("qp_lut_7", bundle, nullptr);
    report("centerCropImage of the preview", timeIt(reps, [&] { QPPhotoEditorFilterUtils::centerCropImage(preview); }));
    report("resource bundle located", timeIt(reps, [&] { QPPhotoEditorSDKResourceBundle(); }));
    report("lookup image by name (cached)", timeIt(reps, [&] { UIImage::imageNamed("qp_lut_7", bundle, nullptr); }));
    report("RGBA bitmap of the lookup image", timeIt(reps, [&] {
               QPPhotoEditorLUTFilters::createRGBABitmapFromImage(lookup->CGImage());
           }));
    report("filterWithLUT (bitmap, cube, filter)", timeIt(reps, [&] { QPPhotoEditorLUTFilters::filterWithLUT(lookup, 64); }));
    const UIImagePtr thumbnail = QPPhotoEditorFilterUtils::centerCropImage(preview);
    CIFilterPtr filter = QPPhotoEditorLUTFilters::filterWithLUT(lookup, 64);
    filter->setValue(CIImage::initWithImage(thumbnail), kCIInputImageKey);
    report("64 x 64 render of the filter", timeIt(reps, [&] {
               CIImagePtr out = filter->outputImage();
               QPPhotoEditorFilterUtils::getContext()->createCGImage(out, out->extent());
           }));
    report("outputImageWithFilterName, 64 x 64", timeIt(reps, [&] {
               QPPhotoEditorFilterUtils::outputImageWithFilterName(7, thumbnail);
           }));

    root->dismissViewControllerAnimated(false);
    screen.runForSeconds(1);
    return 0;
}
