// Decoding, encoding, the upright redraw of a photo stored turned and the editor's preview
// scaling, on a 12-megapixel photo-like picture, beside the same operations in libvips, Pillow and
// OpenCV, in one run. Prints the median of interleaved runs (ours, then each peer, repeated) and
// the ratio of ours to the fastest peer.
//
//   build/bench/images/bench_images [repetitions] [--cpus N] [--png-settings]
//
// Both sides work under the same conditions:
//   - Threads: each table is run in a process bound to N CPUs (by default two tables: one CPU,
//     then up to eight); libvips gets VIPS_CONCURRENCY=N and OpenCV N threads, Pillow works on
//     one thread as it always does, and our worker threads share the same N CPUs.
//   - Memory: our pictures come from mmap with transparent huge pages, each result fresh. The
//     peers allocate with glibc's malloc, started with GLIBC_TUNABLES=glibc.malloc.hugetlb=1 so
//     that its memory gets huge pages as well: both sides pay the same first touches. Freeing a
//     result is not timed on either side.
//   - Layouts: each library works on its own in-memory form of the decoded photo (ours and
//     Pillow's keep 4 bytes a pixel, libvips 3 bands); OpenCV decodes and encodes its 3-channel
//     BGR and turns and scales 4-channel BGRA, its faster form for those.
//   - Orientations are EXIF numbers: 3 a half turn, 6 the phone's portrait photo (stored turned
//     left, shown turned right), 8 the other way, 5 a transpose.
//
// --png-settings prints, instead, the size and time of PNG encoding at each zlib level and row
// filter on the photo-like pictures: the measurement behind the encoder's choice.

#include "BenchPictures.h"
#include "PillowPeer.h"
#include "QPPhotoEditorImageUtils.h"
#include "QPPhotoEditorSDK/UIImage+fixOrientation.h"
#include "uikit/UIImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// What one run made, kept alive until the clock has stopped.
struct Result {
    std::shared_ptr<const void> keep;
    size_t bytes = 0; // for encoders
};
using Run = std::function<Result()>;

Result keepData(const NSDataPtr& data) { return {data, data ? data->length() : 0}; }
Result keepBuffer(void* buffer, size_t bytes) { return {std::shared_ptr<const void>(buffer, g_free), bytes}; }
template<class T> Result keepValue(T&& value, size_t bytes = 0)
{
    return {std::make_shared<const std::decay_t<T>>(std::forward<T>(value)), bytes};
}

// Evaluates a libvips pipeline into memory, as the other libraries' calls do.
Result force(VipsImage* image)
{
    size_t size = 0;
    void* out = image ? vips_image_write_to_memory(image, &size) : nullptr;
    if (image)
        g_object_unref(image);
    return keepBuffer(out, 0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Operation {
    std::string name;
    Run ours, vips, opencv;
    std::string pillow; // the operation's name in pillow_peer.py; empty: none
};

struct Sides {
    double ours = -1, vips = -1, pillow = -1, opencv = -1;
    size_t oursBytes = 0, vipsBytes = 0, opencvBytes = 0;
    long pillowBytes = 0;
};

Sides measure(const Operation& op, PillowPeer& pillow, int reps)
{
    std::vector<double> ours, vips, pil, cv;
    Sides s;
    auto timed = [](const Run& run, std::vector<double>* into, size_t* bytes) {
        auto start = Clock::now();
        Result r = run();
        double ms = msSince(start);
        if (bytes)
            *bytes = r.bytes;
        if (into)
            into->push_back(ms);
    };
    const bool withPillow = !op.pillow.empty() && pillow.usable();
    // A warm-up run each: code and caches, not first touches of a new process, are measured.
    timed(op.ours, nullptr, nullptr);
    if (op.vips)
        timed(op.vips, nullptr, nullptr);
    if (op.opencv)
        timed(op.opencv, nullptr, nullptr);
    if (withPillow)
        pillow.run(op.pillow);
    for (int i = 0; i < reps; ++i) {
        timed(op.ours, &ours, &s.oursBytes);
        if (op.vips)
            timed(op.vips, &vips, &s.vipsBytes);
        if (withPillow) {
            double ms = pillow.run(op.pillow);
            if (ms >= 0)
                pil.push_back(ms);
        }
        if (op.opencv)
            timed(op.opencv, &cv, &s.opencvBytes);
    }
    s.ours = median(ours);
    s.vips = median(vips);
    s.pillow = median(pil);
    s.opencv = median(cv);
    if (withPillow)
        s.pillowBytes = pillow.size(op.pillow);
    return s;
}

void printRow(const Operation& op, const Sides& s)
{
    auto cell = [](double ms) {
        char text[32];
        if (ms < 0)
            std::snprintf(text, sizeof text, "%9s", "-");
        else
            std::snprintf(text, sizeof text, "%9.2f", ms);
        return std::string(text);
    };
    const char* fastestName = "-";
    double fastest = -1;
    for (auto [name, ms] : {std::pair<const char*, double>{"libvips", s.vips}, {"Pillow", s.pillow}, {"OpenCV", s.opencv}}) {
        if (ms >= 0 && (fastest < 0 || ms < fastest)) {
            fastest = ms;
            fastestName = name;
        }
    }
    std::printf("%-44s %s %s %s %s   %-8s %5.2f%s\n", op.name.c_str(), cell(s.ours).c_str(), cell(s.vips).c_str(),
                cell(s.pillow).c_str(), cell(s.opencv).c_str(), fastestName, fastest > 0 ? s.ours / fastest : 0.0,
                fastest > 0 && s.ours > fastest ? "  (slower)" : "");
    if (s.oursBytes) {
        auto mb = [](double bytes) { return bytes / 1e6; };
        std::printf("%-44s %9.2f %9.2f %9.2f %9.2f   (MB written)\n", "", mb(s.oursBytes), mb(s.vipsBytes),
                    mb(double(s.pillowBytes)), mb(s.opencvBytes));
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// Our bitmap of an R,G,B picture (opaque: premultiplied is the same).
UIImagePtr toImage(const uint8_t* rgb, int width, int height)
{
    auto pixels = CGPixelBuffer::createUninitialized(size_t(width), size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rgb + size_t(y) * size_t(width) * 3;
        uint8_t* d = pixels->row(size_t(y));
        for (int x = 0; x < width; ++x, s += 3, d += 4)
            d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// R,G,B rows of one of our opaque bitmaps.
std::vector<uint8_t> toRGB(const CGImage& image)
{
    std::vector<uint8_t> rgb(image.width() * image.height() * 3);
    for (size_t y = 0; y < image.height(); ++y) {
        const uint8_t* s = image.row(y);
        uint8_t* d = &rgb[y * image.width() * 3];
        for (size_t x = 0; x < image.width(); ++x, s += 4, d += 3)
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
    return rgb;
}

// The photo as a phone hands it over: the scene stored as a JPEG at quality 90, and its decoding.
struct Photo {
    std::string jpeg;
    std::vector<uint8_t> rgb;
};
Photo photoOf(const RGBPicture& scene)
{
    NSDataPtr jpeg = UIImageJPEGRepresentation(toImage(scene.rgb.data(), scene.width, scene.height), 0.9);
    Photo photo;
    photo.jpeg.assign(reinterpret_cast<const char*>(jpeg->bytes()), jpeg->length());
    UIImagePtr decoded = UIImage::imageWithData(jpeg);
    photo.rgb = toRGB(*decoded->CGImage());
    return photo;
}

// --- the size and time of each PNG setting ---

struct PngSink {
    std::vector<uint8_t> bytes;
};

size_t encodePng(const std::vector<uint8_t>& rgb, int width, int height, int level, int filters)
{
    PngSink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(
        png, &sink,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* s = static_cast<PngSink*>(png_get_io_ptr(p));
            s->bytes.insert(s->bytes.end(), data, data + n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * size_t(width) * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return sink.bytes.size();
}

int pngSettings(int reps)
{
    struct Filter {
        const char* name;
        int mask;
    };
    const Filter filters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},     {"up", PNG_FILTER_UP},
                              {"avg", PNG_FILTER_AVG},   {"paeth", PNG_FILTER_PAETH}, {"all", PNG_ALL_FILTERS}};
    struct Picture {
        const char* name;
        RGBPicture scene;
    };
    std::printf("PNG encoding of %d x %d R,G,B photos (decoded from JPEG q90), one thread, median of %d\n", kWidth,
                kHeight, reps);
    for (const Picture& p : {Picture{"landscape", makeLandscape(kWidth, kHeight)}, Picture{"grainy", makeGrainy(kWidth, kHeight)}}) {
        const Photo photo = photoOf(p.scene);
        std::printf("\n%s (JPEG q90 %.2f MB)\n%-7s", p.name, photo.jpeg.size() / 1e6, "level");
        for (const Filter& f : filters)
            std::printf(" %19s", f.name);
        std::printf("\n");
        for (int level : {1, 2, 3, 4, 5, 6, 9}) {
            std::printf("%-7d", level);
            for (const Filter& f : filters) {
                std::vector<double> t;
                size_t bytes = 0;
                for (int i = 0; i < reps; ++i) {
                    auto start = Clock::now();
                    bytes = encodePng(photo.rgb, kWidth, kHeight, level, f.mask);
                    t.push_back(msSince(start));
                }
                std::printf("  %6.2f MB %6.0f ms", bytes / 1e6, median(t));
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

// --- one table at a given number of CPUs ---

void bindToCpus(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    sched_setaffinity(0, sizeof chosen, &chosen);
}

int leg(const char* program, int reps, int cpus, const std::string& folder)
{
    bindToCpus(cpus); // before any thread exists, so that every later one inherits it
    setenv("VIPS_CONCURRENCY", std::to_string(cpus).c_str(), 1);
    if (VIPS_INIT(program))
        return 1;
    vips_cache_set_max(0);
    cv::setNumThreads(cpus);

    const std::string jpegBytes = readFile(folder + "/picture.jpg");
    const std::string pngBytes = readFile(folder + "/picture.png");
    const std::string rgb = readFile(folder + "/picture.rgb");
    if (rgb.size() != size_t(kWidth) * kHeight * 3 || jpegBytes.empty() || pngBytes.empty()) {
        std::fprintf(stderr, "bench_images: the pictures in %s are missing\n", folder.c_str());
        return 1;
    }
    const auto* rgbBytes = reinterpret_cast<const uint8_t*>(rgb.data());
    const NSDataPtr jpeg = NSData::dataWithBytes(jpegBytes.data(), jpegBytes.size());
    const NSDataPtr png = NSData::dataWithBytes(pngBytes.data(), pngBytes.size());
    const UIImagePtr image = toImage(rgbBytes, kWidth, kHeight);
    const CGImageRef bitmap = image->CGImage();

    VipsImage* picture = vips_image_new_from_memory_copy(rgb.data(), rgb.size(), kWidth, kHeight, 3, VIPS_FORMAT_UCHAR);
    cv::Mat bgr(kHeight, kWidth, CV_8UC3), bgra(kHeight, kWidth, CV_8UC4);
    std::memcpy(bgra.data, bitmap->data(), bitmap->bytesPerRow() * bitmap->height());
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);

    PillowPeer pillow;
    if (pillow.usable())
        pillow.load(folder, kWidth, kHeight);

    auto vipsDecode = [](const std::string& bytes) {
        return [&bytes] {
            return force(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
        };
    };
    auto cvDecode = [](const std::string& bytes) {
        return [&bytes] {
            cv::Mat in(1, int(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
            return keepValue(cv::imdecode(in, cv::IMREAD_COLOR));
        };
    };
    auto oursTurned = [&](UIImageOrientation flag) {
        UIImagePtr stored = UIImage::imageWithCGImage(bitmap, 1, flag);
        return [stored] { return Result{fixOrientation(stored)}; };
    };
    auto vipsTurned = [&](VipsAngle angle, bool mirror) {
        return [=] {
            VipsImage *turned = nullptr, *flipped = nullptr;
            vips_rot(picture, &turned, angle, nullptr);
            if (!mirror)
                return force(turned);
            vips_flip(turned, &flipped, VIPS_DIRECTION_HORIZONTAL, nullptr);
            g_object_unref(turned);
            return force(flipped);
        };
    };
    auto cvTurned = [&](int code) {
        return [&bgra, code] {
            cv::Mat out;
            if (code < 0)
                cv::transpose(bgra, out);
            else
                cv::rotate(bgra, out, code);
            return keepValue(std::move(out));
        };
    };
    const UIImagePtr sideways = UIImage::imageWithCGImage(bitmap, 1, UIImageOrientationRight);

    const std::vector<Operation> operations = {
        {"decode JPEG q90", [&] { return Result{UIImage::imageWithData(jpeg)}; }, vipsDecode(jpegBytes),
         cvDecode(jpegBytes), "decode_jpeg"},
        {"decode PNG", [&] { return Result{UIImage::imageWithData(png)}; }, vipsDecode(pngBytes), cvDecode(pngBytes),
         "decode_png"},
        {"encode JPEG q90", [&] { return keepData(UIImageJPEGRepresentation(image, 0.9)); },
         [&] {
             void* b = nullptr;
             size_t n = 0;
             vips_jpegsave_buffer(picture, &b, &n, "Q", 90, nullptr);
             return keepBuffer(b, n);
         },
         [&] {
             std::vector<uint8_t> out;
             cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, 90});
             const size_t n = out.size();
             return keepValue(std::move(out), n);
         },
         "encode_jpeg"},
        {"encode PNG (peers' defaults)", [&] { return keepData(UIImagePNGRepresentation(image)); },
         [&] {
             void* b = nullptr;
             size_t n = 0;
             vips_pngsave_buffer(picture, &b, &n, nullptr);
             return keepBuffer(b, n);
         },
         [&] {
             std::vector<uint8_t> out;
             cv::imencode(".png", bgr, out);
             const size_t n = out.size();
             return keepValue(std::move(out), n);
         },
         "encode_png"},
        {"encode PNG (peers at zlib level 1)", [&] { return keepData(UIImagePNGRepresentation(image)); },
         [&] {
             void* b = nullptr;
             size_t n = 0;
             vips_pngsave_buffer(picture, &b, &n, "compression", 1, nullptr);
             return keepBuffer(b, n);
         },
         [&] {
             std::vector<uint8_t> out;
             cv::imencode(".png", bgr, out, {cv::IMWRITE_PNG_COMPRESSION, 1});
             const size_t n = out.size();
             return keepValue(std::move(out), n);
         },
         "encode_png_1"},
        {"upright redraw, EXIF 3 (half turn)", oursTurned(UIImageOrientationDown), vipsTurned(VIPS_ANGLE_D180, false),
         cvTurned(cv::ROTATE_180), "exif3"},
        {"upright redraw, EXIF 6 (phone portrait)", oursTurned(UIImageOrientationRight), vipsTurned(VIPS_ANGLE_D90, false),
         cvTurned(cv::ROTATE_90_CLOCKWISE), "exif6"},
        {"upright redraw, EXIF 8", oursTurned(UIImageOrientationLeft), vipsTurned(VIPS_ANGLE_D270, false),
         cvTurned(cv::ROTATE_90_COUNTERCLOCKWISE), "exif8"},
        {"upright redraw, EXIF 5 (transpose)", oursTurned(UIImageOrientationLeftMirrored), vipsTurned(VIPS_ANGLE_D90, true),
         cvTurned(-1), "exif5"},
        {"preview 4032x3024 -> 1053x789",
         [&] { return Result{QPPhotoEditorImageUtils::downscaleHdImage(image)}; },
         [&] {
             VipsImage* out = nullptr;
             vips_resize(picture, &out, 1053.0 / kWidth, "kernel", VIPS_KERNEL_LINEAR, nullptr);
             return force(out);
         },
         [&] {
             cv::Mat out;
             cv::resize(bgra, out, cv::Size(1053, 789), 0, 0, cv::INTER_AREA);
             return keepValue(std::move(out));
         },
         "preview"},
        {"EXIF 6 redraw + preview -> 1139x1519",
         [&] { return Result{QPPhotoEditorImageUtils::downscaleHdImage(fixOrientation(sideways))}; },
         [&] {
             VipsImage *turned = nullptr, *out = nullptr;
             vips_rot(picture, &turned, VIPS_ANGLE_D90, nullptr);
             vips_resize(turned, &out, 1519.0 / kWidth, "kernel", VIPS_KERNEL_LINEAR, nullptr);
             g_object_unref(turned);
             return force(out);
         },
         [&] {
             cv::Mat turned, out;
             cv::rotate(bgra, turned, cv::ROTATE_90_CLOCKWISE);
             cv::resize(turned, out, cv::Size(1139, 1519), 0, 0, cv::INTER_AREA);
             return keepValue(std::move(out));
         },
         "exif6_preview"},
    };

    std::printf("\n== %d CPU%s: medians of %d interleaved runs, ms%s\n", cpus, cpus == 1 ? "" : "s", reps,
                pillow.usable() ? "" : ("; no Pillow: " + pillow.error()).c_str());
    std::printf("%-44s %9s %9s %9s %9s   %-8s %5s\n", "operation", "ours", "libvips", "Pillow", "OpenCV", "fastest",
                "ratio");
    for (const Operation& op : operations) {
        printRow(op, measure(op, pillow, reps));
        std::fflush(stdout);
    }
    g_object_unref(picture);
    vips_shutdown();
    return 0;
}

// Runs one table in a fresh process, with the peers' allocator set as ours is.
int runLeg(int reps, int cpus, const std::string& folder)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0)
            env.emplace_back(*e);
    env.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string repsArg = std::to_string(reps), cpusArg = std::to_string(cpus);
    char* argv[] = {const_cast<char*>("bench_images"), repsArg.data(), const_cast<char*>("--leg"), cpusArg.data(),
                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0)
        return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // a peer that dies is reported, not fatal
    int reps = 7, cpus = 0;
    bool settings = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--leg" && i + 2 < argc)
            return leg(argv[0], std::max(1, std::atoi(argv[1])), std::atoi(argv[i + 1]), argv[i + 2]);
        if (a == "--cpus" && i + 1 < argc)
            cpus = std::max(1, std::atoi(argv[++i]));
        else if (a == "--png-settings")
            settings = true;
        else if (std::atoi(a.c_str()) > 0)
            reps = std::atoi(a.c_str());
        else {
            std::fprintf(stderr, "usage: bench_images [repetitions] [--cpus N] [--png-settings]\n");
            return 2;
        }
    }
    if (settings)
        return pngSettings(std::min(reps, 3));

    // The pictures, made once and shared with the tables' processes and Pillow through files.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_images.XXXXXX";
    std::vector<char> folderName(pattern.begin(), pattern.end());
    folderName.push_back('\0');
    if (!mkdtemp(folderName.data())) {
        std::perror("bench_images: mkdtemp");
        return 1;
    }
    const std::string folder = folderName.data();
    const Photo photo = photoOf(makeLandscape(kWidth, kHeight));
    NSDataPtr pngData = UIImagePNGRepresentation(toImage(photo.rgb.data(), kWidth, kHeight));
    bool written = pngData && writeFile(folder + "/picture.jpg", photo.jpeg.data(), photo.jpeg.size())
        && writeFile(folder + "/picture.png", pngData->bytes(), pngData->length())
        && writeFile(folder + "/picture.rgb", photo.rgb.data(), photo.rgb.size());
    std::printf("photo-like picture %d x %d; JPEG q90 %.2f MB, our PNG %.2f MB; Pillow, OpenCV %s, libvips %s\n", kWidth,
                kHeight, photo.jpeg.size() / 1e6, pngData ? pngData->length() / 1e6 : 0.0, CV_VERSION,
                vips_version_string());
    std::fflush(stdout);
    int rc = 1;
    if (written) {
        const int all = std::min(8, int(std::max(1u, std::thread::hardware_concurrency())));
        rc = 0;
        for (int n : cpus ? std::vector<int>{cpus} : std::vector<int>{1, all})
            rc |= runLeg(reps, n, folder);
    }
    for (const char* name : {"picture.jpg", "picture.png", "picture.rgb"})
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
    return rc;
}
