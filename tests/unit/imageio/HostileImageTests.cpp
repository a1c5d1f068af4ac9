// Small files that ask a decoder for far more than their size, and the shared decode budget that
// bounds what decodes in flight hold together: each hostile kind costs what it shows, waits for
// its turn or is refused, and is never read further than its picture.

#include "ImageFixtures.h"

#include "imageio/ImageCodecs.h"
#include "imageio/ImageDecodeBudget.h"
#include "imageio/ImageDecodeLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

#include <jpeglib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using imagecodec::DecodeOptions;
using imagecodec::DecodeReservation;

constexpr size_t MB = size_t(1) << 20;

// Sets the process's decode budget for one test.
class BudgetOf {
public:
    explicit BudgetOf(size_t bytes) { imagecodec::setDecodeMemoryBudget(bytes); }
    ~BudgetOf() { imagecodec::setDecodeMemoryBudget(0); }
};

imagecodec::DecodedImage decode(const Bytes& bytes, size_t minimumSide = 0)
{
    DecodeOptions options;
    options.minimumSide = minimumSide;
    return imagecodec::decodeImage(bytes.data(), bytes.size(), options);
}

Bytes greyPixels(int width, int height)
{
    Bytes pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 / 7);
    return pixels;
}

bool refusedByTheBudget(const imagecodec::DecodedImage& decoded)
{
    return !decoded.image && decoded.error.find("more than the decode budget") != std::string::npos;
}

} // namespace

TEST(DecodeBudget, ReservationsWaitTheirTurnAndOneThatCanNeverFitIsRefused)
{
    BudgetOf budget(100 * MB);
    EXPECT_EQ(imagecodec::decodeMemoryBudget(), 100 * MB);

    auto first = std::make_unique<DecodeReservation>(60 * MB);
    ASSERT_TRUE(first->ok());
    EXPECT_EQ(imagecodec::decodeMemoryInUse(), 60 * MB);

    // 50 more do not fit beside the 60: the second waits.
    std::atomic<bool> granted{false};
    auto second = std::async(std::launch::async, [&] {
        DecodeReservation reservation(50 * MB);
        granted = reservation.ok();
        return reservation.ok();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(granted) << "granted beside a reservation that leaves too little";

    // More than the whole budget: refused at once, whatever waits.
    DecodeReservation tooLarge(101 * MB);
    EXPECT_FALSE(tooLarge.ok());
    EXPECT_NE(tooLarge.error().find("more than the decode budget of 105 MB"), std::string::npos) << tooLarge.error();

    first.reset();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(imagecodec::decodeMemoryInUse(), 0u);

    // A waiting decode that is cancelled stops waiting; those after it still get their turn.
    auto holder = std::make_unique<DecodeReservation>(90 * MB);
    std::atomic<bool> cancel{false};
    auto cancelled = std::async(std::launch::async, [&] { return DecodeReservation(20 * MB, &cancel).error(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto later = std::async(std::launch::async, [&] { return DecodeReservation(20 * MB).ok(); });
    cancel = true;
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), "cancelled");
    holder.reset();
    ASSERT_EQ(later.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(later.get());
}

// About a hundred bytes that declare a 10000 x 10000 canvas with one small frame in it. A
// thumbnail costs the thumbnail; the full picture is one canvas, never two, reserved before it
// is made: too much for a small budget.
TEST(HostileImages, AnAnimationOnAHugeCanvasCostsWhatIsShown)
{
    const Bytes huge = animatedWebPOnCanvas(10000, 10000, 5000, 5000, {255, 0, 0, 255});
    EXPECT_LT(huge.size(), 200u);
    BudgetOf budget(64 * MB);
    auto thumbnail = decode(huge, 100);
    ASSERT_TRUE(thumbnail.image) << thumbnail.error;
    EXPECT_EQ(thumbnail.image->width(), 100u);
    EXPECT_EQ(thumbnail.image->height(), 100u);
    EXPECT_EQ(thumbnail.image->pixelAt(50, 50), (CGImage::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(thumbnail.image->pixelAt(10, 10), (CGImage::RGBA{0, 0, 0, 0}));
    EXPECT_TRUE(refusedByTheBudget(decode(huge)));

    // At full size the frame lands where it stands, on a transparent canvas.
    auto small = decode(animatedWebPOnCanvas(8, 6, 4, 2, {0, 0, 255, 255}));
    ASSERT_TRUE(small.image) << small.error;
    EXPECT_EQ(small.image->width(), 8u);
    EXPECT_EQ(small.image->height(), 6u);
    for (size_t y = 0; y < 6; ++y)
        for (size_t x = 0; x < 8; ++x)
            EXPECT_EQ(small.image->pixelAt(x, y), (x >= 4 && x < 6 && y >= 2 && y < 4 ? CGImage::RGBA{0, 0, 255, 255}
                                                                                     : CGImage::RGBA{0, 0, 0, 0}))
                << x << "," << y;
}

// A progressive JPEG keeps every coefficient of the picture while it decodes, even for a small
// thumbnail: that memory is reserved too, so it counts against the budget like the pixels do.
TEST(HostileImages, AProgressiveJPEGReservesItsCoefficients)
{
    const Bytes pixels = greyPixels(2048, 2048);
    const Bytes baseline = jpegBytes(2048, 2048, 1, JCS_GRAYSCALE, pixels, false);
    const Bytes progressive = jpegBytes(2048, 2048, 1, JCS_GRAYSCALE, pixels, true);
    {
        // 65536 blocks of 128 bytes: 8 MB of coefficients, where the thumbnail itself is 1 MB.
        BudgetOf budget(6 * MB);
        auto fromBaseline = decode(baseline, 256);
        ASSERT_TRUE(fromBaseline.image) << fromBaseline.error;
        EXPECT_EQ(fromBaseline.image->width(), 256u);
        EXPECT_TRUE(refusedByTheBudget(decode(progressive, 256)));
    }
    auto fromProgressive = decode(progressive, 256);
    ASSERT_TRUE(fromProgressive.image) << fromProgressive.error;
    EXPECT_EQ(fromProgressive.image->width(), 256u);
}

// Each scan walks every block of the picture however little it carries; a file of 128 scans is
// stopped as they arrive, not after the five hundredth. A real progressive file decodes.
TEST(HostileImages, AJPEGOfCountlessScansIsStoppedAsTheyArrive)
{
    const Bytes manyScans = jpegWithManyScans(1024, 1024);
    auto refused = decode(manyScans);
    EXPECT_FALSE(refused.image);
    EXPECT_NE(refused.error.find("progressive scans walk the picture far more often"), std::string::npos) << refused.error;

    auto real = decode(jpegBytes(1024, 1024, 1, JCS_GRAYSCALE, greyPixels(1024, 1024), true));
    ASSERT_TRUE(real.image) << real.error;
    // A small picture of many scans costs little and still decodes.
    auto small = decode(jpegWithManyScans(64, 64));
    EXPECT_TRUE(small.image) << small.error;
}

// A 1 x 1 PNG whose image data goes on for megabytes after its one row: the decoder stops at the
// row. The bytes after the first page are unreadable memory here, so a decoder that went on
// reading would die; it runs in a child process so that the test survives to say so.
TEST(HostileImages, APNGIsNotReadPastItsLastRow)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t tail = 4 * MB;
    uint8_t* memory = static_cast<uint8_t*>(
        mmap(nullptr, page + tail, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);

    // The one row (filter byte, grey 200), then data that does not compress, all in one stream
    // that goes on past the first page.
    Bytes raw(page * 4, 0);
    raw[1] = 200;
    std::mt19937 noise(7);
    for (size_t i = 2; i < raw.size(); ++i)
        raw[i] = uint8_t(noise());
    Bytes deflated(compressBound(uLong(raw.size())));
    uLongf deflatedSize = uLongf(deflated.size());
    ASSERT_EQ(compress2(deflated.data(), &deflatedSize, raw.data(), uLong(raw.size()), 1), Z_OK);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const Bytes& data, uint32_t declared) {
        const size_t at = png.size();
        png.resize(at + 8);
        putBigEndian(png, at, declared, 4);
        std::memcpy(png.data() + at + 4, type, 4);
        png.insert(png.end(), data.begin(), data.end());
    };
    Bytes header(13, 0);
    putBigEndian(header, 0, 1, 4);
    putBigEndian(header, 4, 1, 4);
    header[8] = 8; // grey, 8 bits
    chunk("IHDR", header, 13);
    png.insert(png.end(), 4, 0);
    fixPngChunkCrc(png, 8);
    // The image data chunk says it runs on through the whole tail.
    const size_t room = page - png.size() - 8;
    ASSERT_GT(deflatedSize, room);
    chunk("IDAT", Bytes(deflated.begin(), deflated.begin() + room), uint32_t(room + tail));
    ASSERT_EQ(png.size(), page);
    std::memcpy(memory, png.data(), page);
    ASSERT_EQ(mprotect(memory + page, tail, PROT_NONE), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto decoded = imagecodec::decodePNG(memory, page + tail);
        _exit(!decoded.image ? 3 : decoded.image->pixelAt(0, 0) == CGImage::RGBA{200, 200, 200, 255} ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    munmap(memory, page + tail);
    EXPECT_TRUE(WIFEXITED(status)) << "the decoder read past the last row (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Thumbnails shrink inside the decoder where the format allows: a WebP to any size, a HEIF file
// by the thumbnail it carries (when that is large enough).
TEST(HostileImages, ThumbnailsShrinkInTheDecoder)
{
    Bytes rgba(400 * 200 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const size_t x = (i / 4) % 400;
        rgba[i] = x < 200 ? 255 : 0, rgba[i + 1] = 0, rgba[i + 2] = x < 200 ? 0 : 255, rgba[i + 3] = 255;
    }
    for (bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless WebP" : "lossy WebP");
        auto shrunk = decode(webpBytes(400, 200, rgba, lossless), 50);
        ASSERT_TRUE(shrunk.image) << shrunk.error;
        EXPECT_EQ(shrunk.image->width(), 100u);
        EXPECT_EQ(shrunk.image->height(), 50u);
        EXPECT_GT(shrunk.image->pixelAt(20, 25).r, 200);
        EXPECT_GT(shrunk.image->pixelAt(80, 25).b, 200);
        auto whole = decode(webpBytes(400, 200, rgba, lossless), 500);
        ASSERT_TRUE(whole.image);
        EXPECT_EQ(whole.image->width(), 400u) << "never smaller than asked, nor larger than it is";
    }

    const Bytes heic = heicBytes(512, 256, Bytes(512 * 256 * 4, 180), 128);
    if (heic.empty())
        GTEST_SKIP() << "no HEVC encoder to make a HEIF file with";
    auto fromThumbnail = decode(heic, 60);
    ASSERT_TRUE(fromThumbnail.image) << fromThumbnail.error;
    EXPECT_EQ(fromThumbnail.image->width(), 128u);
    EXPECT_EQ(fromThumbnail.image->height(), 64u);
    auto tooSmall = decode(heic, 100);
    ASSERT_TRUE(tooSmall.image) << tooSmall.error;
    EXPECT_EQ(tooSmall.image->width(), 512u);
}
