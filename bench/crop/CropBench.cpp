// The crop and orientation tools on a 12-megapixel photo, on a 390 x 844 point screen at scale 3
// (the headless screen; every frame is painted as on a phone):
//
//   done      from the crop screen's done (the cut at full resolution, the editor's new preview)
//             to the end of the first frame that shows it: the left half, a circle, a quarter turn
//   tap       one orientation tap: the full-resolution copy and the shown picture turned or
//             mirrored, and the frame that shows it
//   drag      one touch event of a finger dragging the crop box's right edge, and of two fingers
//             pinching the picture, split into handling the event and painting the frame after it,
//             with the processor time all threads spent on it (which a busy machine does not
//             inflate as it does the wall-clock times)
//
// Beside them, with libvips on the same pixels in memory: the cut of the left half, and a
// quarter turn (each written out to memory, as ours are).
//
//   build/bench/crop/bench_crop [repetitions] [done|tap|touch|vips]
//
// A section name runs that section only.

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "kits/CropViewController.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScreen.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

#ifdef ZYM_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kWidth = 4032, kHeight = 3024;
constexpr double kFrame = 1.0 / 60;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of the whole process (every thread), in ms: what an event costs however busy
// the machine is.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Stats {
    double median = 0, p95 = 0, worst = 0;
};

Stats stats(std::vector<double> t)
{
    if (t.empty())
        return {};
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 95 / 100)], t.back()};
}

struct Timing {
    double wall = 0; // median, ms
    double cpu = 0;  // median processor time over all threads, ms
};

Timing median(int reps, const std::function<void()>& setup, const std::function<void()>& timed)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < reps; ++i) {
        setup();
        const double cpuStart = processCpuMs();
        const auto start = Clock::now();
        timed();
        wall.push_back(msSince(start));
        cpu.push_back(processCpuMs() - cpuStart);
    }
    return {stats(wall).median, stats(cpu).median};
}

// A photo-like picture: bands of colour with fine detail.
UIImagePtr makePhoto()
{
    auto pixels = CGPixelBuffer::createUninitialized(kWidth, kHeight);
    for (size_t y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        const uint32_t band = uint32_t(y * 64 / kHeight);
        for (size_t x = 0; x < kWidth; ++x)
            row[x] = 0xFF000000u | (40 + band * 3) << 16 | uint32_t((x * 7 + y * 3) % 200) << 8 | uint32_t(200 - band * 2);
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

class Bench {
public:
    Bench()
    {
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), 3);
        m_screen = std::make_unique<HeadlessScreen>();
        m_root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(m_root);
        settle();
    }
    ~Bench()
    {
        if (m_root->presentedViewController())
            m_root->dismissViewControllerAnimated(false);
        settle();
        m_screen->window()->setRootViewController(nullptr);
    }

    HeadlessScreen& screen() { return *m_screen; }
    void settle() { m_screen->runForSeconds(1.5); }
    void frame() { m_screen->runForSeconds(kFrame); }

    std::shared_ptr<QPPhotoEditorViewController> openEditor(const UIImagePtr& photo)
    {
        if (m_root->presentedViewController()) {
            m_root->dismissViewControllerAnimated(false);
            settle();
        }
        auto editor = QPPhotoEditorViewController::initWithImage(photo, std::nullopt);
        if (!editor) {
            std::fprintf(stderr, "bench_crop: no editor (is the resource bundle beside the library?)\n");
            std::exit(1);
        }
        m_root->presentViewController(editor, false);
        settle();
        return editor;
    }

    // The editor's crop screen, on screen and at rest.
    std::shared_ptr<CropViewController> openCrop(const std::shared_ptr<QPPhotoEditorViewController>& editor, bool circle)
    {
        if (circle)
            editor->qpPhotoEditorCircleCrop(nullptr);
        else
            editor->qpPhotoEditorCrop(nullptr);
        settle();
        return std::dynamic_pointer_cast<CropViewController>(editor->presentedViewController());
    }

    void touches(std::vector<UITouchInput> fingers) { UIEventDispatcher::shared().sendTouches(std::move(fingers), MediaClock::now()); }

private:
    std::unique_ptr<HeadlessScreen> m_screen;
    std::shared_ptr<UIViewController> m_root;
};

} // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string only = argc > 2 ? argv[2] : "";
    auto runs = [&](const char* section) { return only.empty() || only == section; };
    Bench bench;
    const UIImagePtr photo = makePhoto();

    std::printf("bench_crop: %zu x %zu photo, 390 x 844 points at scale 3, %d repetitions (median)\n\n", kWidth, kHeight,
                reps);

    // --- Done on the crop screen ---
    if (runs("done")) {
    std::printf("%-44s %10s %10s\n", "done -> editor shows the new preview", "ms", "cpu ms");
    struct DoneCase {
        const char* name;
        bool circle;
        std::function<void(const std::shared_ptr<CropViewController>&)> prepare;
    };
    const DoneCase doneCases[] = {
        {"left half", false,
         [&](const std::shared_ptr<CropViewController>& crop) {
             // The right edge to the middle, as a finger does it; then the box settles.
             const CGRect box = crop->cropView()->geometry().box();
             const CGPoint from{CGRectGetMaxX(box), CGRectGetMidY(box)};
             bench.touches({{1, UITouchPhaseBegan, from}});
             bench.frame();
             for (int i = 1; i <= 30; ++i) {
                 bench.touches({{1, UITouchPhaseMoved, {from.x - box.size.width / 2 * i / 30, from.y}}});
                 bench.frame();
             }
             bench.touches({{1, UITouchPhaseEnded, {CGRectGetMidX(box), from.y}}});
             bench.settle();
         }},
        {"circle", true, [](const std::shared_ptr<CropViewController>&) {}},
        {"whole picture turned a quarter", false,
         [&](const std::shared_ptr<CropViewController>& crop) {
             crop->rotateButtonTapped();
             bench.settle();
         }},
    };
    for (const DoneCase& c : doneCases) {
        std::shared_ptr<CropViewController> crop;
        std::shared_ptr<QPPhotoEditorViewController> editor;
        std::vector<double> dones, frames, cpus;
        for (int i = 0; i < reps; ++i) {
            editor = bench.openEditor(photo);
            crop = bench.openCrop(editor, c.circle);
            c.prepare(crop);
            const double cpu = processCpuMs();
            const auto start = Clock::now();
            crop->doneButtonTapped();
            dones.push_back(msSince(start));
            const auto paint = Clock::now();
            bench.screen().runUntilIdle(); // the frame that shows it
            frames.push_back(msSince(paint));
            cpus.push_back(processCpuMs() - cpu);
        }
        const double done = stats(dones).median, frame = stats(frames).median;
        std::printf("  %-42s %10.1f %10.1f   (cut and preview %.1f, the frame %.1f; %zu x %zu)\n", c.name, done + frame,
                    stats(cpus).median, done, frame, editor->hdBitmap->CGImage()->width(),
                    editor->hdBitmap->CGImage()->height());
    }
    }

    // --- Orientation taps ---
    if (runs("tap")) {
        std::printf("\n%-44s %10s %10s\n", "orientation tap (both pictures + frame)", "ms", "cpu ms");
        auto editor = bench.openEditor(photo);
        editor->qpPhotoEditorOrientation(nullptr);
        bench.settle();
        const char* names[] = {"turn left", "turn right", "mirror left to right", "mirror top to bottom"};
        for (NSInteger tag = 0; tag < 4; ++tag) {
            auto button = UIButton::buttonWithType(UIButtonTypeCustom);
            button->setTag(tag);
            std::vector<double> taps, frames, cpus;
            for (int i = 0; i < reps; ++i) {
                bench.settle();
                const double cpu = processCpuMs();
                const auto start = Clock::now();
                editor->rotateFlipImage(button);
                taps.push_back(msSince(start));
                const auto paint = Clock::now();
                bench.screen().runUntilIdle();
                frames.push_back(msSince(paint));
                cpus.push_back(processCpuMs() - cpu);
            }
            const double tap = stats(taps).median, frame = stats(frames).median;
            std::printf("  %-42s %10.1f %10.1f   (the two pictures %.1f, the frame %.1f)\n", names[tag], tap + frame,
                        stats(cpus).median, tap, frame);
        }
        bench.settle();
    }

    // --- Touch events on the crop screen ---
    if (runs("touch")) {
        std::printf("\n%-44s %10s %10s %10s %10s\n", "one touch event on the crop screen", "event", "frame", "total",
                    "cpu");
        auto editor = bench.openEditor(photo);
        auto crop = bench.openCrop(editor, false);
        auto measure = [&](const char* name, const std::function<void(int)>& step, int steps) {
            std::vector<double> events, frames, totals, cpus;
            for (int i = 0; i < steps; ++i) {
                const double cpu = processCpuMs();
                const auto start = Clock::now();
                step(i);
                const double event = msSince(start);
                const auto paint = Clock::now();
                bench.frame();
                const double frame = msSince(paint);
                events.push_back(event);
                frames.push_back(frame);
                totals.push_back(event + frame);
                cpus.push_back(processCpuMs() - cpu);
            }
            const Stats e = stats(events), f = stats(frames), t = stats(totals), u = stats(cpus);
            std::printf("  %-42s %10.2f %10.2f %10.2f %10.2f   median\n", name, e.median, f.median, t.median, u.median);
            std::printf("  %-42s %10.2f %10.2f %10.2f %10.2f   95th percentile\n", "", e.p95, f.p95, t.p95, u.p95);
        };

        // The box's right edge, dragged in by a finger, 2 points an event.
        const CGRect box = crop->cropView()->geometry().box();
        const CGPoint edge{CGRectGetMaxX(box), CGRectGetMidY(box)};
        bench.touches({{1, UITouchPhaseBegan, edge}});
        bench.frame();
        measure("drag the box's right edge", [&](int i) { bench.touches({{1, UITouchPhaseMoved, {edge.x - 2.0 * (i + 1), edge.y}}}); },
                60);
        bench.touches({{1, UITouchPhaseEnded, {edge.x - 120, edge.y}}});
        bench.settle();

        // Two fingers spreading about the box's middle, 3 points apart more each event.
        const CGRect now = crop->cropView()->geometry().box();
        const CGPoint c{CGRectGetMidX(now), CGRectGetMidY(now)};
        bench.touches({{2, UITouchPhaseBegan, {c.x - 40, c.y}}, {3, UITouchPhaseBegan, {c.x + 40, c.y}}});
        bench.frame();
        measure("pinch the picture", [&](int i) {
            const double half = 40 + 1.5 * (i + 1);
            bench.touches({{2, UITouchPhaseMoved, {c.x - half, c.y}}, {3, UITouchPhaseMoved, {c.x + half, c.y}}});
        }, 60);
        bench.touches({{2, UITouchPhaseEnded, {c.x - 130, c.y}}, {3, UITouchPhaseEnded, {c.x + 130, c.y}}});
        bench.settle();

        // One finger moving the zoomed picture.
        bench.touches({{4, UITouchPhaseBegan, c}});
        bench.frame();
        measure("move the zoomed picture", [&](int i) { bench.touches({{4, UITouchPhaseMoved, {c.x + 2.0 * (i + 1), c.y + i}}}); },
                60);
        bench.touches({{4, UITouchPhaseEnded, {c.x + 120, c.y + 60}}});
        bench.settle();
    }

#ifdef ZYM_HAVE_VIPS
    // --- libvips on the same pixels ---
    if (runs("vips") && VIPS_INIT("bench_crop") == 0) {
        vips_concurrency_set(0);
        std::printf("\n%-44s %10s %10s\n", "libvips, same pixels in memory", "ms", "cpu ms");
        const CGImageRef pixels = photo->CGImage();
        VipsImage* source = vips_image_new_from_memory(pixels->data(), pixels->bytesPerRow() * kHeight, kWidth, kHeight, 4,
                                                       VIPS_FORMAT_UCHAR);
        auto toMemory = [](VipsImage* image) {
            size_t size = 0;
            void* out = vips_image_write_to_memory(image, &size);
            g_free(out);
        };
        const Timing cut = median(reps, [] {}, [&] {
            VipsImage* half = nullptr;
            vips_extract_area(source, &half, 0, 0, kWidth / 2, kHeight, nullptr);
            toMemory(half);
            g_object_unref(half);
        });
        std::printf("  %-42s %10.1f %10.1f\n", "cut the left half", cut.wall, cut.cpu);
        const Timing turn = median(reps, [] {}, [&] {
            VipsImage* turned = nullptr;
            vips_rot(source, &turned, VIPS_ANGLE_D90, nullptr);
            toMemory(turned);
            g_object_unref(turned);
        });
        std::printf("  %-42s %10.1f %10.1f\n", "quarter turn", turn.wall, turn.cpu);
        g_object_unref(source);
        vips_shutdown();
    }
#endif
    return 0;
}
