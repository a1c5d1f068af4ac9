// Core Image's built-ins and kernels, whole renders through CIContext (device RGB, as the editor's
// filters and adjustments use it), side by side with peers from Debian's packages in the same run:
// FFmpeg's lut3d (libavfilter), OpenCV, and Pillow (through pillow_peers.py). On a 4032 x 3024
// photo and a 1139 x 1519 preview, one thread and all cores. Every side works on warm buffers:
// each operation runs once before it is timed, and the median of the runs is reported.
//   bench_coreimage [runs] [only operations whose name holds this] [path of pillow_peers.py]
#include "coreimage/CIContext.h"
#include "coreimage/CIFilter.h"
#include "coreimage/CIImage.h"
#include "coreimage/CIKernel.h"
#include "foundation/DispatchApply.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Two kernels are compiled from one text, and main expects them in this order: the colour kernel
// `contrast` first, then the warp `pixellateKernel`. The contrast formula is the same one the
// OpenCV peers reproduce: with contrast 0.4, a channel at 0.8 becomes (0.8 - 0.5) * 0.4 + 0.8 =
// 0.92.
const char* const kKernels = R"(
kernel vec4 contrast(__sample pixel, float contrast)
{
    vec4 c = unpremultiply(pixel);
    c.rgb = (c.rgb - 0.5) * contrast + c.rgb;
    return premultiply(c);
}
kernel vec2 pixellateKernel(float radius)
{
    vec2 p = destCoord();
    if (radius > 0.0)
        return vec2(p.x - mod(p.x, radius * 2.0) + radius, p.y - mod(p.y, radius * 2.0) + radius);
    return p;
}
)";

// The edge of the colour cube on every side: 64^3 = 262144 entries, both in the .cube file and in
// the Core Image cube data.
constexpr int kCube = 64;
// Passed to the contrast kernel and to both OpenCV peers. It scales channels by 1 + 0.4 about the
// midpoint.
constexpr float kContrast = 0.4f;
constexpr double kSaturation = 1.5;
// Only the unsharp-mask peer uses these values; the Core Image filter is given no parameters.
constexpr double kSharpness = 0.4, kSharpenRadius = 1.69;
constexpr int kBlurRadius = 12;
// Half the edge of a pixelate cell, so cells are 20 pixels wide. The OpenCV peer divides the
// picture by 20 to match.
constexpr float kPixelateRadius = 10;

// The vector is taken by value so that sorting leaves the caller's copy alone. With an even count
// this picks the upper middle: four times give index 2. Callers always pass at least one time.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds: one warm-up run, then the median of `runs`.
double timeIt(int runs, const std::function<void()>& work)
{
    // The untimed first call warms caches, buffers and lazy setup, so the median reflects
    // steady-state runs only.
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(times);
}

// A warm grading: the same on every side.
void grade(float r, float g, float b, float* out)
{
    // Only red is clamped, because only red can pass 1 on unit input. For white, red is 0.9 + 0.08
    // + 0.05 = 1.03 and becomes 1, green is 0.97 and blue is 0.85.
    out[0] = std::min(1.0f, r * 0.9f + 0.08f + 0.05f * b);
    out[1] = g * 0.95f + 0.02f;
    out[2] = b * 0.8f + 0.05f * r;
}

// A photograph-like opaque picture: gradients and noise. BGRA bytes, top row first.
std::vector<uint8_t> photo(int width, int height)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    // The generator has a fixed seed, so every run and every side sees the same pixels.
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
            // Noise lies in -20..20. Blue adds a 0..31 pattern around 128, green rises from 0 at
            // the top row to 255 at the bottom, and red rises from 0 at the left column to 255 at
            // the right.
            int noise = int(rng() % 41) - 20;
            p[0] = uint8_t(std::clamp(128 + noise + (x ^ y) % 32, 0, 255));
            p[1] = uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = uint8_t(x * 255 / std::max(width - 1, 1));
            p[3] = 255;
        }
    return bytes;
}

// FFmpeg's lut3d over BGRA frames, with a .cube file of the grading.
class Lut3d {
public:
    // Any failure returns early with m_ready false, and main then reports the lut3d cell as not
    // run. The destructor copes with every partial state.
    Lut3d(int width, int height, const uint8_t* pixels, int threads)
    {
        char path[] = "/tmp/zym-bench-XXXXXX.cube";
        // The suffix length 5 keeps ".cube" after the random part, so the filter can recognise the
        // file by its extension.
        int fd = mkstemps(path, 5);
        if (fd < 0)
            return;
        m_path = path;
        FILE* f = fdopen(fd, "w");
        std::fprintf(f, "LUT_3D_SIZE %d\n", kCube);
        // Red varies fastest and blue slowest, the order .cube files use. The Core Image cube in
        // main is filled in the same order.
        for (int b = 0; b < kCube; ++b)
            for (int g = 0; g < kCube; ++g)
                for (int r = 0; r < kCube; ++r) {
                    float o[3];
                    grade(r / float(kCube - 1), g / float(kCube - 1), b / float(kCube - 1), o);
                    std::fprintf(f, "%.6f %.6f %.6f\n", o[0], o[1], o[2]);
                }
        std::fclose(f);

        m_graph = avfilter_graph_alloc();
        // The thread count is set before any filter is created, so lut3d runs on the same number
        // of threads as the Core Image context it is compared with.
        m_graph->nb_threads = threads;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=bgra:time_base=1/25:pixel_aspect=1/1", width, height);
        if (avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args, nullptr, m_graph) < 0
            || avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_graph)
                < 0)
            return;
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = m_source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = m_sink;
        std::string description = "lut3d=file=" + m_path + ":interp=trilinear";
        // This links the buffer source's output to lut3d's input, and lut3d's output to the sink.
        // The filter reads the temporary .cube file written above.
        int ok = avfilter_graph_parse_ptr(m_graph, description.c_str(), &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (ok < 0 || avfilter_graph_config(m_graph, nullptr) < 0)
            return;
        m_frame = av_frame_alloc();
        m_frame->format = AV_PIX_FMT_BGRA;
        m_frame->width = width;
        m_frame->height = height;
        // The frame's lines can be padded past width * 4 bytes for alignment, so the copy below
        // goes row by row using linesize.
        av_frame_get_buffer(m_frame, 64);
        for (int y = 0; y < height; ++y)
            std::memcpy(m_frame->data[0] + size_t(y) * m_frame->linesize[0], pixels + size_t(y) * width * 4,
                        size_t(width) * 4);
        m_out = av_frame_alloc();
        m_ready = true;
    }
    ~Lut3d()
    {
        av_frame_free(&m_frame);
        av_frame_free(&m_out);
        avfilter_graph_free(&m_graph);
        // The path is empty only when mkstemps failed, and then no file was created.
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    bool ready() const { return m_ready; }
    void run()
    {
        // KEEP_REF leaves m_frame owned here, so each timed run pushes the same frame again
        // without copying it.
        av_buffersrc_add_frame_flags(m_source, m_frame, AV_BUFFERSRC_FLAG_KEEP_REF);
        if (av_buffersink_get_frame(m_sink, m_out) >= 0)
            av_frame_unref(m_out);
    }

private:
    std::string m_path;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_out = nullptr;
    bool m_ready = false;
};

// Runs the Python peer script, which prints "name milliseconds" pairs, and reads them until a line
// fails to parse. If the script is missing or fails, the map stays empty and those Pillow cells
// show as not run. The script's stderr is discarded.
std::map<std::string, double> pillowTimes(const std::string& script, int width, int height, int runs)
{
    std::map<std::string, double> times;
    std::string command = "/usr/bin/python3 '" + script + "' " + std::to_string(width) + " " + std::to_string(height)
        + " " + std::to_string(runs) + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return times;
    char name[64];
    double ms;
    while (std::fscanf(p, "%63s %lf", name, &ms) == 2)
        times[name] = ms;
    pclose(p);
    return times;
}

struct Row {
    std::string operation;
    double ours;
    // A negative time means the peer was not run: it is left out of the row and out of the fastest
    // comparison.
    std::vector<std::pair<std::string, double>> peers; // name, ms (negative: not run)
};

void print(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        double fastest = -1;
        std::string peers;
        for (const auto& [name, ms] : r.peers) {
            if (ms < 0)
                continue;
            char cell[96];
            std::snprintf(cell, sizeof cell, "  %s %.1f", name.c_str(), ms);
            peers += cell;
            if (fastest < 0 || ms < fastest)
                fastest = ms;
        }
        std::printf("  %-22s ours %7.2f ms |%s", r.operation.c_str(), r.ours, peers.c_str());
        // The ratio exceeds 1 when ours is faster. For example, a fastest peer at 30 ms against
        // ours at 12 ms prints 2.50x. When no peer ran, fastest stays -1 and the ratio is not
        // printed.
        if (fastest > 0)
            std::printf("  | fastest peer / ours %.2fx", fastest / r.ours);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Runs never fall below 1, so every median has at least one time.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    std::string script = argc > 3 ? argv[3] : std::string(ZYM_BENCH_SOURCE_DIR) + "/pillow_peers.py";
    // An operation runs when its name contains the filter string. An empty filter runs every
    // operation.
    auto wanted = [&](const char* name) { return only.empty() || std::string(name).find(only) != std::string::npos; };
    // Keeps FFmpeg's warnings out of the table; only errors are printed.
    av_log_set_level(AV_LOG_ERROR);

    auto kernels = CIKernel::kernelsWithString(kKernels);
    // The static casts below depend on this count and on the order the kernels appear in the text.
    if (kernels.size() != 2) {
        std::fprintf(stderr, "the kernels did not compile\n");
        return 1;
    }
    auto contrastKernel = std::static_pointer_cast<const CIColorKernel>(kernels[0]);
    auto pixelateKernel = std::static_pointer_cast<const CIWarpKernel>(kernels[1]);

    std::vector<float> cube(size_t(kCube) * kCube * kCube * 4);
    for (int b = 0, i = 0; b < kCube; ++b)
        for (int g = 0; g < kCube; ++g)
            for (int r = 0; r < kCube; ++r, ++i) {
                grade(r / float(kCube - 1), g / float(kCube - 1), b / float(kCube - 1), &cube[size_t(i) * 4]);
                // The fourth float of each entry is alpha, fixed at 1. The data holds 262144 * 4
                // floats, which is 4 MiB.
                cube[size_t(i) * 4 + 3] = 1.0f;
            }
    NSDataPtr cubeData = NSData::dataWithBytes(cube.data(), cube.size() * sizeof(float));

    const size_t cores = dispatch_apply_thread_count();
    std::printf("Core Image against peers, median of %d runs, milliseconds; %zu cores; load %s\n", runs, cores,
                [] {
                    // The buffer is static so the pointer returned from the lambda stays valid for
                    // printf. It stays "?" when /proc/loadavg cannot be opened, and only the first
                    // line is kept, without its newline.
                    static char load[64] = "?";
                    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(load, sizeof load, f))
                            load[0] = 0;
                        std::fclose(f);
                        load[std::strcspn(load, "\n")] = 0;
                    }
                    return load;
                }());

    const std::pair<int, int> sizes[] = {{4032, 3024}, {1139, 1519}};
    for (auto [width, height] : sizes) {
        std::vector<uint8_t> pixels = photo(width, height);
        auto buffer = CGPixelBuffer::createUninitialized(size_t(width), size_t(height));
        std::memcpy(buffer->data(), pixels.data(), pixels.size());
        CIImagePtr image = CIImage::initWithCGImage(CGImage::createWithPixels(buffer));
        const CGRect rect = image->extent();
        // src wraps the same BGRA bytes without copying them, so the OpenCV peers read exactly the
        // pixels behind the CGImage.
        cv::Mat src(height, width, CV_8UC4, pixels.data()), dst(height, width, CV_8UC4), tmp, small;
        // Pillow runs once per picture size, with half the runs, and only when one of its two
        // operations is selected. Its times are shown in the one-thread pass only.
        auto pillow = wanted("colour cube") || wanted("pixelate") ? pillowTimes(script, width, height, std::max(1, runs / 2))
                                                                   : std::map<std::string, double>{};
        auto pillowMs = [&](const char* name) { return pillow.count(name) ? pillow[name] : -1.0; };

        // Each size is measured twice, on one thread and then on all cores. The context, the
        // OpenCV thread count and lut3d's graph are all rebuilt for each pass.
        for (size_t threads : {size_t(1), cores}) {
            std::printf("\n%d x %d, %s\n", width, height, threads == 1 ? "one thread" : "all cores");
            auto context = CIContext::contextWithOptions(
                {{kCIContextWorkingColorSpace, CGColorSpaceCreateDeviceRGB()}, {kCIContextThreadCount, int64_t(threads)}});
            auto ours = [&](const CIImagePtr& out) {
                return timeIt(runs, [&] {
                    // Aborting on a failed render keeps a render that produced nothing from being
                    // timed as a fast one.
                    if (!context->createCGImage(out, rect))
                        std::abort();
                });
            };
            cv::setNumThreads(threads == 1 ? 1 : int(cores));
            std::unique_ptr<Lut3d> lut3d;
            if (wanted("colour cube"))
                lut3d = std::make_unique<Lut3d>(width, height, pixels.data(), int(threads));

            std::vector<Row> rows;
            auto cubeImage = CIFilter::filterWithName(
                                 "CIColorCube", {{kCIInputImageKey, image}, {"inputCubeDimension", kCube}, {"inputCubeData", cubeData}})
                                 ->outputImage();
            if (wanted("colour cube 64"))
                rows.push_back({"colour cube 64", ours(cubeImage),
                            {{"lut3d", lut3d->ready() ? timeIt(runs, [&] { lut3d->run(); }) : -1.0},
                             {"Pillow", threads == 1 ? pillowMs("colour_cube") : -1.0}}});

            cv::Mat lut(1, 256, CV_8UC1);
            for (int i = 0; i < 256; ++i)
                lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>((i - 127.5f) * kContrast + i);
            if (wanted("contrast kernel"))
                rows.push_back({"contrast kernel", ours(contrastKernel->applyWithExtent(rect, {image, double(kContrast)})),
                            {{"convertScaleAbs", timeIt(runs, [&] {
                                  cv::convertScaleAbs(src, dst, 1 + kContrast, -127.5 * kContrast);
                              })},
                             {"LUT", timeIt(runs, [&] { cv::LUT(src, lut, dst); })}}});

            auto saturated = CIFilter::filterWithName("CIColorControls",
                                                      {{kCIInputImageKey, image}, {"inputSaturation", kSaturation}})
                                 ->outputImage();
            // With s = 1.5, t = -0.5. A gray pixel keeps its value because the three weights sum
            // to 1: v * t + v * s = v.
            const float s = float(kSaturation), t = 1 - s;
            // BGRA: out = gray * (1 - s) + c * s, gray with Rec. 709 weights.
            cv::Matx44f m(0.0722f * t + s, 0.7152f * t, 0.2126f * t, 0, 0.0722f * t, 0.7152f * t + s, 0.2126f * t, 0,
                          0.0722f * t, 0.7152f * t, 0.2126f * t + s, 0, 0, 0, 0, 1);
            if (wanted("saturation"))
                rows.push_back({"saturation", ours(saturated),
                            {{"transform", timeIt(runs, [&] { cv::transform(src, dst, m); })}}});

            auto blurred = CIFilter::filterWithName("CIBoxBlur", {{kCIInputImageKey, image}, {"inputRadius", kBlurRadius}})
                               ->outputImage();
            if (wanted("box blur r12"))
                rows.push_back({"box blur r12", ours(blurred),
                            {{"blur", timeIt(runs, [&] {
                                  // The kernel is 2 * 12 + 1 = 25 pixels wide, the full span of
                                  // radius 12.
                                  cv::blur(src, dst, cv::Size(2 * kBlurRadius + 1, 2 * kBlurRadius + 1));
                              })}}});

            auto sharpened = CIFilter::filterWithName("CISharpenLuminance", {{kCIInputImageKey, image}})->outputImage();
            if (wanted("sharpen luminance"))
                rows.push_back({"sharpen luminance", ours(sharpened),
                            {{"unsharp mask", timeIt(runs, [&] {
                                  cv::GaussianBlur(src, tmp, cv::Size(0, 0), kSharpenRadius);
                                  // The unsharp mask computes dst = 1.4 * src - 0.4 * blurred.
                                  cv::addWeighted(src, 1 + kSharpness, tmp, -kSharpness, 0, dst);
                              })}}});

            // The region callback returns the requested rectangle unchanged. The kernel moves each
            // point to the centre of its 20-pixel cell: x = 37 goes to 37 - 17 + 10 = 30.
            auto pixelated = pixelateKernel->applyWithExtent(rect, [](int, CGRect r) { return r; }, image,
                                                             {double(kPixelateRadius)});
            // 4032 / 20 gives 201 cells across. The peer averages each cell, then enlarges it back
            // with nearest-neighbour sampling.
            const cv::Size cells(std::max(1, width / 20), std::max(1, height / 20));
            if (wanted("pixelate warp r10"))
                rows.push_back({"pixelate warp r10", ours(pixelated),
                            {{"resize", timeIt(runs, [&] {
                                  cv::resize(src, small, cells, 0, 0, cv::INTER_AREA);
                                  cv::resize(small, dst, src.size(), 0, 0, cv::INTER_NEAREST);
                              })},
                             {"Pillow", threads == 1 ? pillowMs("pixelate") : -1.0}}});
            // Rows are printed once per pass. Operations excluded by the filter add no rows.
            print(rows);
        }
    }
    return 0;
}
