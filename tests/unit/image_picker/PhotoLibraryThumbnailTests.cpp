// Thumbnails of the library's files: upright, filled squares, video first frames and durations,
// bad files that yield none, and the cache that makes them in the background.

#include "PickerTestSupport.h"

#include "foundation/NSRunLoop.h"
#include "imageio/ImageDecodeBudget.h"
#include "photos/PhotoLibraryThumbnailCache.h"
#include "photos/PhotoLibraryThumbnailer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace {

PhotoLibrary::Item itemFor(const PhotoLibraryPtr& library, const std::string& name)
{
    for (const auto& item : library->items())
        if (item.name == name)
            return item;
    ADD_FAILURE() << name << " is not in the library";
    return {};
}

// Runs the main run loop until `done` or a generous time has passed (a bound on a hang, not a
// measure of speed).
bool runMainUntil(const std::function<bool()>& done, double seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        NSRunLoop::mainRunLoop()->runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

// Every quarter of the picture is where it is displayed, whichever way the camera stored it; a
// JPEG comes out of the decoder already shrunk.
TEST(PhotoLibraryThumbnailer, PhotosComeOutUprightAndJpegsShrinkInTheDecoder)
{
    TempFolder folder;
    for (int exif : {1, 3, 6, 8}) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(exif));
        const std::string path = folder / ("photo" + std::to_string(exif) + ".jpg");
        writeQuadrantJPEG(path, 1600, 1200, exif);
        PhotoLibraryThumbnailer::Result result = PhotoLibraryThumbnailer::uprightImage(path, 100);
        ASSERT_TRUE(result.image) << result.error;
        // An eighth of 1600 x 1200 still has 150 pixels on its shorter side.
        EXPECT_EQ(result.image->width(), 200u);
        EXPECT_EQ(result.image->height(), 150u);
        EXPECT_TRUE(showsQuadrant(result.image, 20, 20, Quadrant::TopLeft));
        EXPECT_TRUE(showsQuadrant(result.image, 180, 20, Quadrant::TopRight));
        EXPECT_TRUE(showsQuadrant(result.image, 20, 130, Quadrant::BottomLeft));
        EXPECT_TRUE(showsQuadrant(result.image, 180, 130, Quadrant::BottomRight));
        EXPECT_TRUE(std::isnan(result.duration));
    }
    // A shorter side that an eighth would take below the size asked for: a quarter, then a half.
    writeQuadrantJPEG(folder / "small.jpg", 640, 480, 1);
    for (auto [side, width] : {std::pair<size_t, size_t>{100, 160}, {200, 320}, {1000, 640}}) {
        PhotoLibraryThumbnailer::Result small = PhotoLibraryThumbnailer::uprightImage(folder / "small.jpg", side);
        ASSERT_TRUE(small.image) << small.error;
        EXPECT_EQ(small.image->width(), width) << "at least " << side;
    }
}

TEST(PhotoLibraryThumbnailer, SquareIsFilledByTheMiddleOfThePicture)
{
    TempFolder folder;
    writeQuadrantPNG(folder / "wide.png", 400, 100);
    PhotoLibraryThumbnailer::Result wide = PhotoLibraryThumbnailer::uprightImage(folder / "wide.png", 0);
    ASSERT_TRUE(wide.image);
    CGImageRef square = PhotoLibraryThumbnailer::squareThumbnail(wide.image, 50);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width(), 50u);
    EXPECT_EQ(square->height(), 50u);
    // The middle of the strip, where its left and right halves meet, fills the square.
    EXPECT_TRUE(showsQuadrant(square, 5, 5, Quadrant::TopLeft));
    EXPECT_TRUE(showsQuadrant(square, 45, 5, Quadrant::TopRight));
    EXPECT_TRUE(showsQuadrant(square, 5, 45, Quadrant::BottomLeft));
    EXPECT_TRUE(showsQuadrant(square, 45, 45, Quadrant::BottomRight));
    EXPECT_EQ(square->pixelAt(25, 25).a, 255);
    EXPECT_FALSE(PhotoLibraryThumbnailer::squareThumbnail(nullptr, 50));
    EXPECT_FALSE(PhotoLibraryThumbnailer::squareThumbnail(wide.image, 0));
}

// A video's thumbnail is its first frame turned as the video says, with the video's length.
TEST(PhotoLibraryThumbnailer, MoviesGiveTheirFirstFrameAndDuration)
{
    TempFolder folder;
    writeMovie(folder / "turned.mp4", 3, 90);
    PhotoLibraryThumbnailer::Result turned = PhotoLibraryThumbnailer::firstFrameOfMovie(folder / "turned.mp4", 60);
    ASSERT_TRUE(turned.image) << turned.error;
    // 160 x 120 stored, shown a quarter turn round: taller than wide, shorter side 60.
    EXPECT_EQ(turned.image->width(), 60u);
    EXPECT_EQ(turned.image->height(), 80u);
    EXPECT_NEAR(turned.duration, 3.0, 0.1);

    writeMovie(folder / "plain.mp4", 2);
    PhotoLibraryThumbnailer::Result plain = PhotoLibraryThumbnailer::firstFrameOfMovie(folder / "plain.mp4", 1000);
    ASSERT_TRUE(plain.image) << plain.error;
    EXPECT_EQ(plain.image->width(), 160u) << "never made larger than the frame";
    EXPECT_EQ(plain.image->height(), 120u);
}

TEST(PhotoLibraryThumbnailer, BadFilesGiveNoThumbnailAndSayWhy)
{
    TempFolder folder;
    writeQuadrantJPEG(folder / "good.jpg", 64, 48, 1);
    std::vector<uint8_t> truncated = readBytes(folder / "good.jpg");
    truncated.resize(truncated.size() / 2);
    writeBytes(folder / "truncated.jpg", truncated);
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xDB};
    garbage.resize(4096, 0x5A);
    writeBytes(folder / "garbage.jpg", garbage);
    writeBytes(folder / "empty.mp4", {});
    writeBytes(folder / "noise.mp4", std::vector<uint8_t>(4096, 0xA5));
    writeQuadrantPNG(folder / "picture.mov", 32, 32);

    for (const char* name : {"truncated.jpg", "garbage.jpg"}) {
        PhotoLibraryThumbnailer::Result r = PhotoLibraryThumbnailer::uprightImage(folder / name, 64);
        EXPECT_FALSE(r.image) << name;
        EXPECT_FALSE(r.error.empty()) << name;
    }
    for (const char* name : {"empty.mp4", "noise.mp4", "missing.mp4"}) {
        PhotoLibraryThumbnailer::Result r = PhotoLibraryThumbnailer::firstFrameOfMovie(folder / name, 64);
        EXPECT_FALSE(r.image) << name;
        EXPECT_FALSE(r.error.empty()) << name;
    }
    // Through the library, each file is taken for what its contents are.
    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());
    PhotoLibrary::Item picture = itemFor(library, "picture.mov");
    EXPECT_EQ(picture.kind, PhotoLibrary::MediaKind::Image);
    EXPECT_TRUE(PhotoLibraryThumbnailer::thumbnailForItem(picture, 32).image);
    for (const char* name : {"truncated.jpg", "garbage.jpg", "empty.mp4"})
        EXPECT_FALSE(PhotoLibraryThumbnailer::thumbnailForItem(itemFor(library, name), 32).image) << name;
}

TEST(PhotoLibraryThumbnailCache, MakesInTheBackgroundKeepsAndHandsOverOnTheMainQueue)
{
    TempFolder folder;
    writeQuadrantJPEG(folder / "photo.jpg", 320, 240, 6);
    writeMovie(folder / "clip.mp4", 2);
    writeBytes(folder / "broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01});
    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());

    PhotoLibraryThumbnailCache cache;
    std::vector<std::string> delivered;
    std::map<std::string, PhotoLibraryThumbnailCache::Thumbnail> results;
    std::thread::id deliveredOn;
    for (const char* name : {"photo.jpg", "clip.mp4", "broken.jpg"}) {
        const std::string key = name;
        EXPECT_FALSE(cache.cachedThumbnail(itemFor(library, name), 48, 2));
        cache.requestThumbnail(itemFor(library, name), 48, 2, [&, key](const PhotoLibraryThumbnailCache::Thumbnail& t) {
            delivered.push_back(key);
            results[key] = t;
            deliveredOn = std::this_thread::get_id();
        });
    }
    EXPECT_TRUE(delivered.empty()) << "never handed over within the request";
    ASSERT_TRUE(runMainUntil([&] { return delivered.size() == 3; }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    ASSERT_TRUE(results["photo.jpg"].image);
    EXPECT_EQ(results["photo.jpg"].scale, 2);
    EXPECT_EQ(results["photo.jpg"].image->width(), 48u);
    EXPECT_EQ(results["photo.jpg"].image->height(), 48u);
    EXPECT_TRUE(results["broken.jpg"].unreadable());
    EXPECT_NEAR(results["clip.mp4"].duration, 2.0, 0.1);

    // Kept: unreadable files too, so they are not decoded again.
    auto again = cache.cachedThumbnail(itemFor(library, "photo.jpg"), 48, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->image, results["photo.jpg"].image);
    EXPECT_EQ(again->scale, 3);
    auto broken = cache.cachedThumbnail(itemFor(library, "broken.jpg"), 48, 2);
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->unreadable());
    // Another size, or the file changed since: made again.
    EXPECT_FALSE(cache.cachedThumbnail(itemFor(library, "photo.jpg"), 96, 2));
    PhotoLibrary::Item edited = itemFor(library, "photo.jpg");
    edited.modificationTime += 1;
    EXPECT_FALSE(cache.cachedThumbnail(edited, 48, 2));
}

TEST(PhotoLibraryThumbnailCache, CancelledRequestsAreDroppedAndMemoryStaysWithinItsLimit)
{
    TempFolder folder;
    for (int i = 0; i < 40; ++i)
        writeQuadrantPNG(folder / ("p" + std::to_string(i) + ".png"), 64, 64);
    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());
    ASSERT_EQ(library->items().size(), 40u);

    // 32 x 32 pixels take 4 KiB: room for ten.
    const size_t limit = 10 * (32 * 32 * 4 + 256);
    PhotoLibraryThumbnailCache cache(limit, 1);
    int delivered = 0;
    std::vector<uint64_t> requests;
    for (const auto& item : library->items())
        requests.push_back(cache.requestThumbnail(item, 32, 1, [&](const PhotoLibraryThumbnailCache::Thumbnail&) { ++delivered; }));
    // The newest requests are served first: the oldest half scrolled away before their turn.
    for (size_t i = 0; i < 20; ++i)
        cache.cancelRequest(requests[i]);
    ASSERT_TRUE(runMainUntil([&] { return cache.pendingRequests() == 0 && delivered >= 20; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    NSRunLoop::mainRunLoop()->runUntilIdle();
    EXPECT_GE(delivered, 20);
    EXPECT_LT(delivered, 40) << "cancelled requests were made anyway";
    EXPECT_LE(cache.memoryUsage(), limit);
    // The most recently made are the ones kept.
    EXPECT_TRUE(cache.cachedThumbnail(library->items()[20], 32, 1));
    cache.removeAllThumbnails();
    EXPECT_EQ(cache.memoryUsage(), 0u);
}

// Twelve 92-byte animations that each declare a 10000 x 10000 canvas (400 MB of pixels), made into
// thumbnails by the cache's workers at once under a decode budget of 64 MB for all of them
// together: each thumbnail is decoded shrunk, so every one is made and none waits for memory.
TEST(PhotoLibraryThumbnailCache, HugeCanvasesMakeTheirThumbnailsWithinASmallSharedBudget)
{
    // A 2 x 2 red frame at (5000, 5000) on the canvas.
    const std::vector<uint8_t> hugeCanvas = {
        0x52, 0x49, 0x46, 0x46, 0x54, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x58,
        0x0A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0F, 0x27, 0x00, 0x0F, 0x27, 0x00, 0x41, 0x4E,
        0x49, 0x4D, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x41, 0x4E, 0x4D, 0x46,
        0x28, 0x00, 0x00, 0x00, 0xC4, 0x09, 0x00, 0xC4, 0x09, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x64, 0x00, 0x00, 0x02, 0x56, 0x50, 0x38, 0x4C, 0x0F, 0x00, 0x00, 0x00, 0x2F, 0x01, 0x40, 0x00,
        0x00, 0x07, 0x10, 0xFD, 0x8F, 0xFE, 0x07, 0x22, 0xA2, 0xFF, 0x01, 0x00,
    };
    TempFolder folder;
    for (int i = 0; i < 12; ++i)
        writeBytes(folder / ("huge-" + std::to_string(i) + ".webp"), hugeCanvas);
    PhotoLibraryPtr library = PhotoLibrary::libraryAtPath(folder.path());
    ASSERT_EQ(library->items().size(), 12u);

    imagecodec::setDecodeMemoryBudget(64 << 20);
    PhotoLibraryThumbnailCache cache(PhotoLibraryThumbnailCache::defaultMemoryLimit, 3);
    std::vector<PhotoLibraryThumbnailCache::Thumbnail> made;
    for (const auto& item : library->items())
        cache.requestThumbnail(item, 96, 1, [&](const PhotoLibraryThumbnailCache::Thumbnail& t) { made.push_back(t); });
    const bool done = runMainUntil([&] { return made.size() == 12; });
    imagecodec::setDecodeMemoryBudget(0);
    ASSERT_TRUE(done);
    for (const auto& thumbnail : made) {
        ASSERT_FALSE(thumbnail.unreadable());
        EXPECT_EQ(thumbnail.image->width(), 96u);
        EXPECT_EQ(thumbnail.image->pixelAt(48, 48).r, 255) << "the frame in the middle of the canvas";
        EXPECT_EQ(thumbnail.image->pixelAt(10, 10).a, 0);
    }
}
