// The frame overlay and the full-resolution apply of the filter and frame tools on a 4032 x 3024
// photo, all cores:
//
// 1. The overlay alone: frameKernel laying a 4032 x 3024 frame picture over the photo and the
//    render into a bitmap, beside libvips compositing the same frame over the same photo (alpha
//    "over", written to memory) in the same run. Goal: at least as fast as the peer.
// 2. Apply end to end, as the editor's apply runs it: outputImageWithFrameId (the frame loaded,
//    stretched by the kernel, rendered) and outputImageWithFilterName (lookup image, cube, render).
//    Goal: no apply over 150 ms.
//
//   build/bench/frames/program/bench_frames [reps] [sheet.png]
//
// The sheet shows frames 1 to 19 over the photo as outputImageWithFrameId renders them, for
// looking at.

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorFrameFilters.h"
#include "QPPhotoEditorFrameUtils.h"
#include "QPPhotoEditorSDKClasses.h"

#include "coregraphics/CGPixelBuffer.h"
#include "uikit/CIImage+UIKitAdditions.h"
#include "uikit/UIGraphics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#ifdef ZYM_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Summary {
    double median, min, max;
};

Summary timeIt(int reps, const std::function<void()>& work)
{
    std::vector<double> v;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = Clock::now();
        work();
        v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void report(const char* what, const Summary& s, const char* goal = "")
{
    std::printf("  %-44s median %8.2f ms   min %8.2f   max %8.2f  %s\n", what, s.median, s.min, s.max, goal);
}

// A photo-like 4032 x 3024 picture: smooth colour with some texture.
UIImagePtr photo(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x) {
            const uint32_t r = uint32_t(x * 255 / (width - 1)), g = uint32_t(y * 255 / (height - 1));
            const uint32_t b = uint32_t(128 + 100 * std::sin(double(x + y) / 40));
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// The picture redrawn to exactly w x h at scale 1, as the frame tool redraws a larger frame.
UIImagePtr redrawn(const UIImagePtr& image, double w, double h)
{
    UIGraphicsBeginImageContext(CGSizeMake(w, h));
    image->drawInRect(CGRectMake(0, 0, w, h));
    UIImagePtr result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    constexpr size_t kWidth = 4032, kHeight = 3024;
    std::printf("frames and filters on a %zu x %zu photo, %u hardware threads, %d runs each\n", kWidth, kHeight,
                std::thread::hardware_concurrency(), reps);
    const UIImagePtr picture = photo(kWidth, kHeight);
    NSBundlePtr bundle = QPPhotoEditorSDKResourceBundle();
    if (!bundle) {
        std::fprintf(stderr, "bench_frames: no resource bundle beside the program\n");
        return 1;
    }

    // 1. The overlay alone, with frame 9 (gold, corner ornaments) at the photo's size.
    const UIImagePtr frame = redrawn(UIImage::imageNamed("qp_frame_landscape_9", bundle, nullptr), kWidth, kHeight);
    const CIImagePtr photoImage = CIImage::initWithImage(picture), frameImage = CIImage::initWithImage(frame);
    const CIContextPtr context = QPPhotoEditorFrameUtils::getContext();
    std::printf("the overlay alone (frame already at the photo's size, both in memory):\n");
    report("frameKernel, rendered into a bitmap", timeIt(reps, [&] {
               auto filter = CIFilter::create<QPPhotoEditorFrameFilters>();
               filter->setInputImage(photoImage);
               filter->setFrameImage(frameImage);
               CIImagePtr output = filter->outputImage();
               CGImageRef bitmap = context->createCGImage(output, output->extent());
               CGImageRelease(bitmap);
           }));
#ifdef ZYM_HAVE_VIPS
    if (VIPS_INIT(argv[0]) == 0) {
        // Every run computes: libvips would otherwise hand back a cached result for inputs that
        // happen to land at the same addresses.
        vips_cache_set_max(0);
        // libvips takes straight (unpremultiplied) RGBA bytes; the conversion is left out of the
        // timing, as are the loads.
        auto straight = [](const UIImagePtr& image) {
            const CGImageRef& bitmap = image->CGImage();
            std::vector<uint8_t> bytes(bitmap->width() * bitmap->height() * 4);
            for (size_t y = 0; y < bitmap->height(); ++y)
                for (size_t x = 0; x < bitmap->width(); ++x) {
                    const CGImage::RGBA p = bitmap->pixelAt(x, y);
                    uint8_t* o = &bytes[(y * bitmap->width() + x) * 4];
                    o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = p.a;
                }
            return bytes;
        };
        const std::vector<uint8_t> base = straight(picture), over = straight(frame);
        bool peerFailed = false;
        report("libvips composite2 \"over\", into memory", timeIt(reps, [&] {
                   VipsImage* a = vips_image_new_from_memory(base.data(), base.size(), int(kWidth), int(kHeight), 4,
                                                            VIPS_FORMAT_UCHAR);
                   VipsImage* b = vips_image_new_from_memory(over.data(), over.size(), int(kWidth), int(kHeight), 4,
                                                            VIPS_FORMAT_UCHAR);
                   // Four plain bands would be "multiband", which libvips cannot composite.
                   for (VipsImage* image : {a, b})
                       if (image)
                           image->Type = VIPS_INTERPRETATION_sRGB;
                   VipsImage *out = nullptr, *bytes = nullptr;
                   void* result = nullptr;
                   size_t size = 0;
                   if (a && b && vips_composite2(a, b, &out, VIPS_BLEND_MODE_OVER, nullptr) == 0 &&
                       vips_cast(out, &bytes, VIPS_FORMAT_UCHAR, nullptr) == 0)
                       result = vips_image_write_to_memory(bytes, &size);
                   peerFailed = peerFailed || !result || size != kWidth * kHeight * 4;
                   g_free(result);
                   if (bytes)
                       g_object_unref(bytes);
                   if (out)
                       g_object_unref(out);
                   if (a)
                       g_object_unref(a);
                   if (b)
                       g_object_unref(b);
               }));
        if (peerFailed)
            std::printf("  libvips failed: %s\n", vips_error_buffer());
        vips_shutdown();
    }
#else
    std::printf("  (libvips not found at build time: no peer figure)\n");
#endif

    // 2. Apply end to end on the full-resolution picture.
    std::printf("apply at full resolution, end to end:\n");
    report("frame 9: outputImageWithFrameId", timeIt(reps, [&] { QPPhotoEditorFrameUtils::outputImageWithFrameId(9, picture); }),
           "(goal 150 ms)");
    report("frame 5: outputImageWithFrameId", timeIt(reps, [&] { QPPhotoEditorFrameUtils::outputImageWithFrameId(5, picture); }),
           "(goal 150 ms)");
    report("filter 7: outputImageWithFilterName", timeIt(reps, [&] { QPPhotoEditorFilterUtils::outputImageWithFilterName(7, picture); }),
           "(goal 150 ms)");

    if (argc > 2) {
        // Frames 1 to 19 over a 1080 x 810 picture in a 5 x 4 grid, the plain photo first.
        const UIImagePtr small = redrawn(picture, 540, 405);
        const double cellW = 540, cellH = 405, gap = 10;
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(5 * (cellW + gap) + gap, 4 * (cellH + gap) + gap), true, 1);
        for (int i = 0; i <= 19; ++i) {
            const UIImagePtr cell = i == 0 ? small : QPPhotoEditorFrameUtils::outputImageWithFrameId(i, small);
            cell->drawInRect(CGRectMake(gap + (i % 5) * (cellW + gap), gap + (i / 5) * (cellH + gap), cellW, cellH));
        }
        UIImagePtr sheet = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        NSDataPtr png = sheet ? UIImagePNGRepresentation(sheet) : nullptr;
        if (!png || !png->writeToFile(argv[2], true))
            std::fprintf(stderr, "bench_frames: cannot write %s\n", argv[2]);
    }
    return 0;
}
