// Peak memory and time of decoding small hostile pictures, each in a child process of its own
// (the figures are the ones /usr/bin/time -v gives: the kernel's accounting of the child):
//     bench_hostile_images [work folder]
// makes the files into the folder (a fresh one under /tmp by default) and decodes each at full
// size and as a picker thumbnail; a library of twelve huge canvases goes through the picker's
// thumbnail workers. A child can also be run by hand under /usr/bin/time -v:
//     bench_hostile_images --decode <file> [thumbnail side]
//     bench_hostile_images --library <folder>
#include "ImageFixtures.h"

#include "foundation/NSRunLoop.h"
#include "imageio/ImageDecodeBudget.h"
#include "imageio/ImageDecodeLimits.h"
#include "photos/PhotoLibrary.h"
#include "photos/PhotoLibraryThumbnailCache.h"
#include "photos/PhotoLibraryThumbnailer.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageCodec.h"

#include <jpeglib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const Bytes& bytes)
{
    // The buffer is written in binary mode, and the stream closes when it leaves scope.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A grey progressive JPEG of a flat 10000 x 10000 picture; with `cut`, cut short after its first
// scan's header: a few hundred bytes that make libjpeg set up every coefficient of the picture.
Bytes progressiveJPEG(bool cut)
{
    // libjpeg compresses into a buffer that jpeg_mem_dest allocates, and size receives the final
    // length.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = cinfo.image_height = 10000;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // The standard progressive script replaces the single sequential scan, so the file holds
    // several scans.
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Every row has the same flat value, so the compressed file stays small even at 10000 x 10000.
    std::vector<uint8_t> row(10000, 128);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out first, because the caller must free the memory that libjpeg
    // allocated for the buffer.
    Bytes whole(buffer, buffer + size);
    free(buffer);
    // Up to the first scan's data, a little of it, and the end marker.
    for (size_t i = 2; cut && i + 1 < whole.size(); ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            // The segment length is big-endian and counts its own two bytes; the copy keeps the
            // marker, the whole scan header and 16 bytes of scan data, then adds the end-of-image
            // marker.
            const size_t header = size_t(whole[i + 2]) << 8 | whole[i + 3];
            Bytes cut(whole.begin(), whole.begin() + long(i + 2 + header + 16));
            cut.insert(cut.end(), {0xFF, 0xD9});
            return cut;
        }
    }
    // Without cut, or when no scan marker is found, the file is returned whole.
    return whole;
}

// A 1 x 1 grey PNG whose one image data stream goes on with 4 GB of zeros after its row.
Bytes pngWithAHugeTail()
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each chunk gets its big-endian length, its type, its data and four zero bytes in the CRC's
    // place, and fixPngChunkCrc is then called with the chunk's start offset.
    auto chunk = [&](const char* type, const Bytes& data) {
        const size_t at = png.size();
        png.resize(at + 8);
        putBigEndian(png, at, uint32_t(data.size()), 4);
        std::memcpy(png.data() + at + 4, type, 4);
        png.insert(png.end(), data.begin(), data.end());
        png.insert(png.end(), 4, 0);
        fixPngChunkCrc(png, at);
    };
    // The header gives width 1, height 1 and bit depth 8; the zero bytes give colour type 0 (grey)
    // and the default methods with no interlace.
    Bytes header(13, 0);
    putBigEndian(header, 0, 1, 4);
    putBigEndian(header, 4, 1, 4);
    header[8] = 8;
    chunk("IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    Bytes compressed;
    // 4096 blocks of 1 MiB feed 4 GiB into deflate, while a 1 x 1 grey row needs only 2 bytes:
    // filter type 0 and the pixel value 200.
    std::vector<uint8_t> zeros(size_t(1) << 20, 0), out(size_t(1) << 20);
    zeros[1] = 200;
    for (int block = 0; block < 4096; ++block) {
        z.next_in = zeros.data();
        z.avail_in = uInt(zeros.size());
        // deflate is called again for as long as it fills the whole output buffer, so no pending
        // output is lost; Z_FINISH on the last block closes the stream.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, block == 4095 ? Z_FINISH : Z_NO_FLUSH);
            compressed.insert(compressed.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        // Only the first block carries the pixel, and every byte after it is zero.
        zeros[1] = 0;
    }
    deflateEnd(&z);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return png;
}

// A side of 0 decodes at full size through UIImage, and any other side goes through the
// thumbnailer. The last printed line is what run shows as the result, and the return is 0 even
// when no image comes back.
int decodeOne(const std::string& path, size_t side)
{
    const auto start = std::chrono::steady_clock::now();
    std::string what;
    if (side == 0) {
        UIImagePtr image = UIImage::imageWithContentsOfFile(path);
        what = image ? std::to_string(image->CGImage()->width()) + " x " + std::to_string(image->CGImage()->height())
                     : std::string("no image");
    } else {
        PhotoLibraryThumbnailer::Result result = PhotoLibraryThumbnailer::uprightImage(path, side);
        what = result.image ? std::to_string(result.image->width()) + " x " + std::to_string(result.image->height())
                            : "no image: " + result.error;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s (%.2f s)\n", what.c_str(), seconds);
    return 0;
}

// A thumbnail is requested for every library item, and the callbacks count them.
int thumbnailLibrary(const std::string& folder)
{
    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder);
    PhotoLibraryThumbnailCache cache;
    size_t made = 0, readable = 0;
    for (const auto& item : library->items())
        cache.requestThumbnail(item, 288, 3, [&](const PhotoLibraryThumbnailCache::Thumbnail& t) {
            ++made;
            readable += t.unreadable() ? 0 : 1;
        });
    // The main run loop is pumped so that callbacks queued there can run; the loop ends only once
    // every item has called back.
    while (made < library->items().size()) {
        NSRunLoop::mainRunLoop()->runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("%zu thumbnails, %zu readable\n", made, readable);
    return 0;
}

// arguments follow the program name in the child's argv.
struct Case {
    std::string what;
    std::vector<std::string> arguments;
};

void run(const char* self, const Case& c)
{
    // Flushing before fork keeps buffered output from being printed twice, once by each process.
    std::fflush(stdout);
    int output[2];
    if (pipe(output) != 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The child's stdout and stderr both go into the pipe.
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const auto& a : c.arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The program re-runs its own binary, so the child's main takes the --decode or --library
        // branch with fresh memory; _exit skips the copied parent's exit handlers if exec fails.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end-of-file once the child exits.
    close(output[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(n));
    close(output[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of that one child; on Linux ru_maxrss is in kilobytes, hence the
    // division by 1024.
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Searching from size − 2 skips the trailing newline, so "a\nb (0.1 s)\n" gives "b (0.1 s)\n";
    // with no earlier newline the whole output is kept, and empty output prints a bare newline.
    const std::string last = said.substr(said.rfind('\n', said.size() - 2) + 1);
    std::printf("%-46s %9.1f MB %8.2f s %8.2f s  %s", c.what.c_str(), double(usage.ru_maxrss) / 1024.0, wall, cpu,
                last.empty() ? "\n" : last.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // The child modes are checked first, so a re-run child never makes any files.
    if (argc >= 3 && std::string(argv[1]) == "--decode")
        return decodeOne(argv[2], argc >= 4 ? size_t(std::strtoul(argv[3], nullptr, 10)) : 0);
    if (argc == 3 && std::string(argv[1]) == "--library")
        return thumbnailLibrary(argv[2]);

    fs::path folder;
    if (argc >= 2) {
        folder = argv[1];
        fs::create_directories(folder);
    } else {
        // mkdtemp replaces the XXXXXX with a unique name in place and creates the folder.
        char pattern[] = "/tmp/bench-hostile-XXXXXX";
        folder = mkdtemp(pattern);
    }
    std::printf("making the files in %s\n", folder.c_str());
    // The same canvas bytes are written thirteen times: once on their own and twelve times into
    // the library folder.
    const Bytes canvas = animatedWebPOnCanvas(10000, 10000, 5000, 5000, {255, 0, 0, 255});
    writeFile(folder / "huge-canvas.webp", canvas);
    fs::create_directories(folder / "library");
    for (int i = 0; i < 12; ++i)
        writeFile(folder / "library" / ("huge-canvas-" + std::to_string(i) + ".webp"), canvas);
    writeFile(folder / "progressive-cut.jpg", progressiveJPEG(true));
    writeFile(folder / "progressive.jpg", progressiveJPEG(false));
    writeFile(folder / "many-scans.jpg", jpegWithManyScans(4000, 4000, 7));
    writeFile(folder / "png-tail.png", pngWithAHugeTail());

    std::printf("pixel limit %zu, decode budget %.0f MB\n\n", imagecodec::maximumDecodedPixels(),
                double(imagecodec::decodeMemoryBudget()) / 1e6);
    std::printf("%-46s %12s %10s %10s  %s\n", "decode", "peak RSS", "wall", "CPU", "result");
    // Each label carries the file's name and its size in bytes.
    auto sized = [&](const char* name) {
        return std::string(name) + " (" + std::to_string(fs::file_size(folder / name)) + " B)";
    };
    const std::string webp = sized("huge-canvas.webp"), jpeg = sized("progressive-cut.jpg"), whole = sized("progressive.jpg"),
                      scans = sized("many-scans.jpg"), png = sized("png-tail.png");
    const Case cases[] = {
        {"nothing (the program itself)", {"--decode", "/dev/null"}},
        {(webp + ", full"), {"--decode", folder / "huge-canvas.webp"}},
        {(webp + ", thumbnail"), {"--decode", folder / "huge-canvas.webp", "288"}},
        {"12 of them through the thumbnail workers", {"--library", folder / "library"}},
        {(jpeg + ", full"), {"--decode", folder / "progressive-cut.jpg"}},
        {(jpeg + ", thumbnail"), {"--decode", folder / "progressive-cut.jpg", "288"}},
        {(whole + ", full"), {"--decode", folder / "progressive.jpg"}},
        {(whole + ", thumbnail"), {"--decode", folder / "progressive.jpg", "288"}},
        {(scans + ", full"), {"--decode", folder / "many-scans.jpg"}},
        {(png + ", full"), {"--decode", folder / "png-tail.png"}},
    };
    // Each case runs in a child of its own, one after another, so every peak-memory figure belongs
    // to that case alone.
    for (const Case& c : cases)
        run(argv[0], c);
    return 0;
}
