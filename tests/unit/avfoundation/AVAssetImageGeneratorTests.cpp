/*
 * Checks AVAssetImageGenerator against movies that writeTestMovie makes in a TempFolder. It covers
 * which frame comes back for a requested time and which time is reported with it, how rotation and
 * shrinking change the picture size, and the errors given by sources with no readable video. Each
 * painted frame carries its own index as bars, so barCode can tell which frame the generator
 * decoded. generatorFor turns a file path into an NSURL, then an AVURLAsset, then a generator.
 */
#include "MediaTestSupport.h"
#include "TestMovie.h"

#include "avfoundation/AVAssetImageGenerator.h"
#include "avfoundation/AVError.h"
#include "avfoundation/AVURLAsset.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The frame index the test movies paint as 16 bars across their top half, read back from the
// picture when it is upright.
int barCode(const CGImageRef& image)
{
    // Samples the row a quarter of the way down, which is the middle of the top half where
    // paintFrame draws the bars.
    const uint8_t* row = image->data() + image->height() / 4 * image->bytesPerRow();
    int value = 0;
    for (size_t bit = 0; bit < 16; ++bit) {
        // Takes the centre of each bar. At 160 pixels wide each bar is 10 pixels, so bit 0 reads x
        // = 5 and bit 15 reads x = 155.
        const size_t x = (2 * bit + 1) * image->width() / 32;
        // Reads the second byte of each 4-byte pixel and shifts left, so the leftmost bar becomes
        // the highest bit, as paintFrame writes it. The threshold of 128 splits dark bars from
        // bright ones.
        value = (value << 1) | (row[x * 4 + 1] > 128 ? 1 : 0);
    }
    return value;
}

AVAssetImageGeneratorPtr generatorFor(const std::string& path)
{
    return AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::assetWithURL(NSURL::fileURLWithPath(path)));
}

} // namespace

TEST(AVAssetImageGenerator, GivesTheFrameShownAtTheTimeAsked)
{
    TempFolder folder;
    TestMovieSpec spec; // 160 x 120 at 10 frames a second
    // 40 frames at 10 a second run from 0 to 3.9 s. With an interval of 15 and scene cuts off, the
    // key frames are 0, 15 and 30. So 2.3 s needs frame 23, which is reached only by decoding on
    // from key frame 15.
    spec.frames = 40;
    spec.keyFrameInterval = 15;
    ASSERT_EQ(writeTestMovie(folder / "clip.mp4", spec), "");
    AVAssetImageGeneratorPtr generator = generatorFor(folder / "clip.mp4");

    struct Case {
        CMTime requested;
        int frame;
    };
    // Between key frames, on one, and before the start.
    for (const Case& c : {Case{kCMTimeZero, 0}, Case{CMTimeMake(23, 10), 23}, Case{CMTimeMake(3, 2), 15},
                          Case{CMTimeMake(-1, 1), 0}, Case{kCMTimeInvalid, 0}}) {
        // Starts invalid, so the check below proves the generator filled in the time itself.
        CMTime actual = kCMTimeInvalid;
        NSErrorPtr error;
        CGImageRef image = generator->copyCGImageAtTime(c.requested, &actual, &error);
        ASSERT_TRUE(image) << (error ? error->description() : "");
        EXPECT_EQ(image->width(), 160u);
        EXPECT_EQ(image->height(), 120u);
        EXPECT_EQ(barCode(image), c.frame) << c.requested.value << "/" << c.requested.timescale;
        // The reported time must be the start of the frame shown, e.g. 0 s for requests before the
        // start or with an invalid time.
        EXPECT_NEAR(CMTimeGetSeconds(actual), c.frame / 10.0, 1e-9);
    }
    // After the last frame there is nothing to show.
    NSErrorPtr error;
    // The frames end at 4.0 s, so 10 s has no frame: the call returns null with an AVFoundation
    // domain error, and nullptr is accepted for the actual time.
    EXPECT_FALSE(generator->copyCGImageAtTime(CMTimeMake(10, 1), nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
}

TEST(AVAssetImageGenerator, TurnsAndShrinksOnlyWhenAsked)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 5;
    // 90 degrees is stored only as a display matrix, so the coded picture stays 160 x 120 until
    // the generator applies the track transform.
    spec.rotation = 90;
    ASSERT_EQ(writeTestMovie(folder / "turned.mp4", spec), "");
    AVAssetImageGeneratorPtr generator = generatorFor(folder / "turned.mp4");

    CGImageRef stored = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 160u);
    EXPECT_EQ(stored->height(), 120u);

    // With the transform applied the picture is 120 x 160, and a shorter side of 60 halves it to
    // 60 x 80.
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMinimumShorterSide(60);
    CGImageRef shown = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 60u);
    EXPECT_EQ(shown->height(), 80u);

    // Never made larger than the frame.
    generator->setMinimumShorterSide(1000);
    shown = generator->copyCGImageAtTime(kCMTimeZero, nullptr, nullptr);
    ASSERT_TRUE(shown);
    // 1000 exceeds the 120-pixel shorter side, so the turned size 120 x 160 comes back unchanged.
    EXPECT_EQ(shown->width(), 120u);
    EXPECT_EQ(shown->height(), 160u);
}

TEST(AVAssetImageGenerator, FilesWithoutAPictureGiveAnError)
{
    TempFolder folder;
    TestMovieSpec sound;
    sound.video = false;
    ASSERT_EQ(writeTestMovie(folder / "sound.mp4", sound), "");
    std::ofstream(folder / "text.mp4") << "not a movie";

    // Each source must fail the same way: a null image, AVErrorUnknown in the AVFoundation domain,
    // a description containing the reason, and the actual time set to invalid.
    struct Case {
        NSURLPtr URL;
        const char* reason;
    };
    for (const Case& c : {Case{NSURL::fileURLWithPath(folder / "sound.mp4"), "it holds no video"},
                          Case{NSURL::fileURLWithPath(folder / "text.mp4"), "not a media file"},
                          Case{NSURL::fileURLWithPath(folder / "missing.mp4"), "cannot open"},
                          Case{NSURL::URLWithString("https://example.com/clip.mp4"), "only local files"}}) {
        ASSERT_TRUE(c.URL);
        auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::assetWithURL(c.URL));
        NSErrorPtr error;
        // Starting from zero rather than invalid shows that the failing call writes the invalid
        // time itself.
        CMTime actual = kCMTimeZero;
        EXPECT_FALSE(generator->copyCGImageAtTime(kCMTimeZero, &actual, &error)) << c.reason;
        ASSERT_TRUE(error) << c.reason;
        EXPECT_EQ(error->domain(), AVFoundationErrorDomain);
        EXPECT_EQ(error->code(), AVErrorUnknown);
        EXPECT_NE(error->localizedDescription().find(c.reason), std::string::npos) << error->localizedDescription();
        EXPECT_TRUE(CMTIME_IS_INVALID(actual));
    }
    // A null asset gives no generator at all.
    EXPECT_FALSE(AVAssetImageGenerator::assetImageGeneratorWithAsset(nullptr));
}
