/*
 * Checks AVAsset durations and AVAssetExportSession creation, using movies from writeTestMovie and
 * broken sources built by writeFile and truncatedCopy. A readable movie must report its exact
 * length as a rational time. Any source that cannot be read must still give an asset, but its
 * duration is invalid and no export session can be made from it. Presets are accepted only when
 * the asset holds the streams they need.
 */
#include "MediaTestSupport.h"
#include "TestMovie.h"

#include "avfoundation/AVURLAsset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Returns the path it wrote, so calls can sit directly in a list of sources.
std::string writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string truncatedCopy(const std::string& source, const std::string& path, double fraction)
{
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the leading fraction of the bytes, cut down to a whole byte count: 0.6 of a 10000-byte
    // file keeps the first 6000.
    return writeFile(path, bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * fraction)));
}

} // namespace

TEST(AVAsset, DurationIsTheContainersExactValueOverItsTimescale)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 25; // 2.5 s at 10 fps
    spec.audio = false;
    std::string path = folder / "clip.mp4";
    ASSERT_EQ(writeTestMovie(path, spec), "");

    CMTime d = AVAsset::assetWithURL(NSURL::fileURLWithPath(path))->duration();
    ASSERT_TRUE(CMTIME_IS_NUMERIC(d));
    EXPECT_GT(d.timescale, 0);
    // CMTimeCompare is exact, so any timescale passes as long as the value is exactly 2.5 s, e.g.
    // 25/10 or 2500/1000.
    EXPECT_EQ(CMTimeCompare(d, CMTimeMake(5, 2)), 0) << d.value << "/" << d.timescale;

    // The same file opened as an AVURLAsset keeps the path it was given.
    AVURLAssetPtr asset = AVURLAsset::assetWithURL(NSURL::fileURLWithPath(path));
    EXPECT_EQ(asset->URL()->path(), path);
}

TEST(AVAsset, UnreadableSourcesHaveAnInvalidDurationAndNoExportSession)
{
    TempFolder folder;
    TestMovieSpec spec;
    spec.frames = 20;
    std::string movie = folder / "movie.mp4";
    ASSERT_EQ(writeTestMovie(movie, spec), "");

    // Covers text under a movie's name, an empty file, a cut-off movie, a path that does not exist
    // and a folder. Each of them still yields an asset object.
    const std::string sources[] = {
        writeFile(folder / "notes.mp4", "These are not the frames you are looking for.\n"),
        writeFile(folder / "empty.mov", ""),
        // Without its sample tables (written last) the file cannot be read at all.
        truncatedCopy(movie, folder / "truncated.mp4", 0.6),
        folder / "missing.mp4",
        folder.path(), // a folder
    };
    for (const std::string& source : sources) {
        AVAssetPtr asset = AVAsset::assetWithURL(NSURL::fileURLWithPath(source));
        ASSERT_TRUE(asset) << source;
        CMTime d = asset->duration();
        EXPECT_FALSE(CMTIME_IS_VALID(d)) << source;
        // An invalid duration reads as NaN seconds, not zero.
        EXPECT_TRUE(std::isnan(CMTimeGetSeconds(d))) << source;
        EXPECT_FALSE(AVAssetExportSession::initWithAsset(asset, AVAssetExportPresetHighestQuality)) << source;
        EXPECT_FALSE(AVAssetExportSession::initWithAsset(asset, AVAssetExportPresetPassthrough)) << source;
    }
    // A remote URL is not read either, so its duration has no finite length in seconds.
    EXPECT_FALSE(std::isfinite(CMTimeGetSeconds(AVAsset::assetWithURL(NSURL::URLWithString("https://example.com/a.mp4"))->duration())));
    EXPECT_FALSE(AVAsset::assetWithURL(nullptr));
}

TEST(AVAssetExportSession, PresetsNeedTheStreamsTheyExport)
{
    TempFolder folder;
    TestMovieSpec audioOnly;
    audioOnly.video = false;
    std::string sound = folder / "sound.m4a";
    // writeTestMovie passes container to avformat_alloc_output_context2 as the format name, so
    // this file is written as mp4 whatever its extension.
    audioOnly.container = "mp4";
    ASSERT_EQ(writeTestMovie(sound, audioOnly), "");
    TestMovieSpec silent;
    silent.audio = false;
    std::string movie = folder / "silent.mp4";
    ASSERT_EQ(writeTestMovie(movie, silent), "");

    AVAssetPtr soundAsset = AVAsset::assetWithURL(NSURL::fileURLWithPath(sound));
    // 3 s is the sound length writeTestMovie uses when there is no video and audioSeconds is
    // negative.
    EXPECT_NEAR(CMTimeGetSeconds(soundAsset->duration()), 3.0, 0.05);
    // Re-encoding makes a video: sound alone is not enough. Copying it is.
    EXPECT_FALSE(AVAssetExportSession::initWithAsset(soundAsset, AVAssetExportPresetHighestQuality));
    EXPECT_TRUE(AVAssetExportSession::initWithAsset(soundAsset, AVAssetExportPresetPassthrough));

    AVAssetPtr movieAsset = AVAsset::assetWithURL(NSURL::fileURLWithPath(movie));
    // A new session is idle (status Unknown), and its time range ends at positive infinity,
    // covering the whole asset.
    auto session = AVAssetExportSession::initWithAsset(movieAsset, AVAssetExportPresetHighestQuality);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->presetName(), AVAssetExportPresetHighestQuality);
    EXPECT_EQ(session->asset(), movieAsset);
    EXPECT_EQ(session->status(), AVAssetExportSessionStatusUnknown);
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(session->timeRange().duration));
    // A preset name the session does not know gives no session, and so does a null asset.
    EXPECT_FALSE(AVAssetExportSession::initWithAsset(movieAsset, "AVAssetExportPresetLowQuality"));
    EXPECT_FALSE(AVAssetExportSession::initWithAsset(nullptr, AVAssetExportPresetPassthrough));
}
