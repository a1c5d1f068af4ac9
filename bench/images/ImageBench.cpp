// Image decode/encode, upright redraw and preview scaling on a 12-megapixel photo, each beside
// the same operation in libvips, in one run. Prints median times and the ratio ours / peer.
//
//   build/bench/images/bench_images [repetitions]
//
// libvips runs with one worker thread (VIPS_CONCURRENCY=1) unless the environment says
// otherwise, so both sides are measured on the same footing; set VIPS_CONCURRENCY to compare
// against its threaded form.

#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"
#include "uikit/UIImage.h"

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

double medianMs(int reps, const std::function<void()>& op)
{
    op(); // warm-up: first-touch page faults and caches are not what we measure
    std::vector<double> t;
    for (int i = 0; i < reps; ++i) {
        auto a = std::chrono::steady_clock::now();
        op();
        auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void report(const char* name, double ours, double peer)
{
    std::printf("%-34s ours %8.2f ms   libvips %8.2f ms   ratio %5.2f %s\n", name, ours, peer, ours / peer,
                ours <= peer ? "" : "(slower)");
}

// A photo-like test picture: smooth gradients with fine detail, so codecs do real work.
VipsImage* makePicture()
{
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int noise = int(seed >> 28) - 8;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(x * 0.003) + noise), 0, 255));
            p[1] = uint8_t(std::clamp(int(128 + 100 * std::cos(y * 0.004) + noise), 0, 255));
            p[2] = uint8_t(std::clamp(int((x + y) * 255 / (kWidth + kHeight)) + noise, 0, 255));
        }
    VipsImage* mem = vips_image_new_from_memory_copy(rgb.data(), rgb.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR);
    return mem;
}

void force(VipsImage* image)
{
    size_t size = 0;
    void* out = vips_image_write_to_memory(image, &size);
    g_free(out);
}

} // namespace

int main(int argc, char** argv)
{
    int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    setenv("VIPS_CONCURRENCY", "1", 0);
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_cache_set_max(0);

    VipsImage* picture = makePicture();
    void* jpegBuf = nullptr;
    size_t jpegLen = 0;
    void* pngBuf = nullptr;
    size_t pngLen = 0;
    vips_jpegsave_buffer(picture, &jpegBuf, &jpegLen, "Q", 90, nullptr);
    vips_pngsave_buffer(picture, &pngBuf, &pngLen, "compression", 6, nullptr);
    auto jpeg = NSData::dataWithBytes(jpegBuf, jpegLen);
    auto png = NSData::dataWithBytes(pngBuf, pngLen);
    std::printf("picture %d x %d; JPEG q90 %zu bytes, PNG level 6 %zu bytes; %d repetitions, median\n", kWidth, kHeight,
                jpegLen, pngLen, reps);

    UIImagePtr image = UIImage::imageWithData(jpeg);
    if (!image) {
        std::fprintf(stderr, "cannot decode the test JPEG\n");
        return 1;
    }

    report("decode JPEG", medianMs(reps, [&] { UIImage::imageWithData(jpeg); }), medianMs(reps, [&] {
               VipsImage* v = vips_image_new_from_buffer(jpegBuf, jpegLen, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
               force(v);
               g_object_unref(v);
           }));
    report("decode PNG", medianMs(reps, [&] { UIImage::imageWithData(png); }), medianMs(reps, [&] {
               VipsImage* v = vips_image_new_from_buffer(pngBuf, pngLen, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
               force(v);
               g_object_unref(v);
           }));
    report("encode JPEG q90", medianMs(reps, [&] { UIImageJPEGRepresentation(image, 0.9); }), medianMs(reps, [&] {
               void* b = nullptr;
               size_t n = 0;
               vips_jpegsave_buffer(picture, &b, &n, "Q", 90, nullptr);
               g_free(b);
           }));
    if (auto ours = UIImagePNGRepresentation(image))
        std::printf("our PNG %zu bytes\n", ours->length());
    report("encode PNG level 6", medianMs(reps, [&] { UIImagePNGRepresentation(image); }), medianMs(reps, [&] {
               void* b = nullptr;
               size_t n = 0;
               vips_pngsave_buffer(picture, &b, &n, "compression", 6, nullptr);
               g_free(b);
           }));

    // Flag 6 (left mirrored) is a transpose: vips does it as a quarter turn and a flip.
    auto flagged = UIImage::imageWithCGImage(image->CGImage(), 1, UIImageOrientationLeftMirrored);
    report("fixOrientation flag 6", medianMs(reps, [&] { fixOrientation(flagged); }), medianMs(reps, [&] {
               VipsImage *r = nullptr, *f = nullptr;
               vips_rot(picture, &r, VIPS_ANGLE_D90, nullptr);
               vips_flip(r, &f, VIPS_DIRECTION_HORIZONTAL, nullptr);
               force(f);
               g_object_unref(f);
               g_object_unref(r);
           }));

    const double scale = 1053.0 / kWidth;
    report("downscaleHdImage -> 1053 x 789", medianMs(reps, [&] { QPPhotoEditorImageUtils::downscaleHdImage(image); }),
           medianMs(reps, [&] {
               VipsImage* r = nullptr;
               vips_resize(picture, &r, scale, "kernel", VIPS_KERNEL_LINEAR, nullptr);
               force(r);
               g_object_unref(r);
           }));

    g_free(jpegBuf);
    g_free(pngBuf);
    g_object_unref(picture);
    vips_shutdown();
    return 0;
}
