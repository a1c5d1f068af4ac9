/*
 * Tests the headless backend's drawing, its frame scheduling, PNG round trips and tolerant image
 * comparison, and exact pixel placement under magnification. Each test runs under SmallScreen,
 * which switches the main screen to 200 x 160 points at scale 2 (400 x 320 pixels) and restores
 * the previous size and scale afterwards. A test builds views on a HeadlessScreen's window and
 * runs the screen so that frames are painted. It then reads screenshot() pixels directly or passes
 * them to HeadlessImageFile::compare. expectMatchesReference either compares the screen with a
 * stored PNG or, on request, rewrites that PNG.
 */
#include "backends/headless/HeadlessImageFile.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "uikit/CALayer.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Reference PNGs are read from this folder, and rewritten here when references are updated.
const std::string kReferenceDir = std::string(ZYM_FIXTURES_DIR) + "/reference";
// Diff images and round-trip files go here, so a run never touches the references.
const std::string kOutputDir = ZYM_TEST_OUTPUT_DIR;

// A small phone screen, so that reference images stay small; the default comes back afterwards.
class SmallScreen : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the change so that TearDown can restore exactly what the previous test had.
        saved = UIScreen::mainScreen()->bounds().size;
        savedScale = UIScreen::mainScreen()->scale();
        // At scale 2 a screenshot is 400 pixels wide, which AnIdleScreenPaintsNoFrames checks.
        UIScreen::setMainScreenSize(CGSizeMake(200, 160), 2);
    }
    void TearDown() override { UIScreen::setMainScreenSize(saved, savedScale); }

    CGSize saved;
    CGFloat savedScale = 1;
};

// Compares with tests/fixtures/reference/<name>.png; ZYM_UPDATE_REFERENCES=1 writes it instead.
void expectMatchesReference(const HeadlessScreen& screen, const std::string& name, int tolerance)
{
    const std::string reference = kReferenceDir + "/" + name + ".png";
    // Only the exact value "1" switches to update mode; any other value, or none, compares as
    // usual.
    if (const char* update = std::getenv("ZYM_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        // ASSERT_TRUE here returns only from this helper; GTEST_SKIP then marks the calling test
        // as skipped rather than passed.
        ASSERT_TRUE(screen.writePNG(reference));
        GTEST_SKIP() << "wrote " << reference;
    }
    // A missing reference makes readPNG return nothing, which compare reports as a mismatch. On a
    // mismatch the differences can be inspected in <name>_err.png in the output folder.
    const auto result = HeadlessImageFile::compare(screen.screenshot(), HeadlessImageFile::readPNG(reference),
                                                   tolerance, kOutputDir + "/" + name + "_err.png");
    EXPECT_TRUE(result.matches) << name << ": " << result.message;
}

// A 40 x 30 point picture: a horizontal red-to-blue ramp over a dark band.
UIImagePtr rampImage()
{
    // Opaque at scale 2, so the bitmap is 80 x 60 pixels.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 30), true, 2);
    CGContextRef ctx = UIGraphicsGetCurrentContext();
    for (int x = 0; x < 40; ++x) {
        // Red falls and blue rises across the 40 one-point columns: column 0 is (1, 0.2, 0) and
        // column 39 is (0, 0.2, 1).
        CGContextSetRGBFillColor(ctx, 1 - x / 39.0, 0.2, x / 39.0, 1);
        CGContextFillRect(ctx, CGRectMake(x, 0, 1, 30));
    }
    CGContextSetRGBFillColor(ctx, 0.1, 0.1, 0.1, 1);
    // Painted after the ramp, so the band covers rows 20 to 23 in every column.
    CGContextFillRect(ctx, CGRectMake(0, 20, 40, 4));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

std::shared_ptr<UILabel> label(CGRect frame, const std::string& text, const UIFontPtr& font)
{
    auto l = UIView::make<UILabel>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(UIColor::blackColor());
    return l;
}

TEST_F(SmallScreen, AScreenOfViewsMatchesItsReference)
{
    HeadlessScreen screen;
    auto root = screen.window();
    root->setBackgroundColor(UIColor::colorWithWhite(0.93, 1));

    auto rounded = UIView::make(CGRectMake(10, 10, 50, 40));
    rounded->setBackgroundColor(UIColor::systemBlueColor());
    rounded->layer()->setCornerRadius(12);
    root->addSubview(rounded);

    auto bordered = UIView::make(CGRectMake(70, 10, 50, 40));
    bordered->setBackgroundColor(UIColor::whiteColor());
    bordered->layer()->setCornerRadius(10);
    bordered->layer()->setBorderWidth(2);
    bordered->layer()->setBorderColor(UIColor::darkGrayColor());
    root->addSubview(bordered);

    auto turned = UIView::make(CGRectMake(135, 15, 50, 30));
    turned->setBackgroundColor(UIColor::orangeColor());
    // A turn of 30 degrees, so the view's edges are antialiased against the background.
    turned->setTransform(CGAffineTransformMakeRotation(M_PI / 6));
    root->addSubview(turned);

    // Half transparent, over the rounded and the bordered views.
    auto veil = UIView::make(CGRectMake(40, 30, 50, 30));
    veil->setBackgroundColor(UIColor::redColor());
    // At alpha 0.5 the red blends with whatever lies under it.
    veil->setAlpha(0.5);
    root->addSubview(veil);

    auto picture = UIImageView::initWithImage(rampImage());
    // The 40 x 30 point image fills a 60 x 45 frame, which scales it by 1.5 in both directions.
    picture->setFrame(CGRectMake(10, 70, 60, 45));
    picture->layer()->setCornerRadius(6);
    // Without clipping, the corner radius would round only the layer's background and not the
    // picture drawn inside it.
    picture->setClipsToBounds(true);
    root->addSubview(picture);

    root->addSubview(label(CGRectMake(80, 65, 115, 24), "Zym Editor", UIFont::boldSystemFontOfSize(18)));
    root->addSubview(label(CGRectMake(80, 90, 115, 20), "serif text", UIFont::fontWithName("Times New Roman", 14)));
    root->addSubview(label(CGRectMake(80, 115, 115, 40), "\xF0\x9F\x98\x80\xF0\x9F\x8E\xA8", UIFont::systemFontOfSize(28)));

    // Lets the screen paint the new views before the screenshot is taken.
    screen.runForSeconds(0.1);
    // Antialiased edges and glyphs may move by a shade between library builds.
    expectMatchesReference(screen, "views_screen", 24);
}

TEST_F(SmallScreen, AnIdleScreenPaintsNoFrames)
{
    HeadlessScreen screen;
    // A green square whose centre will be moved to (100, 80). At scale 2 that is pixel (200, 160),
    // which is checked below.
    auto view = UIView::make(CGRectMake(10, 10, 20, 20));
    view->setBackgroundColor(UIColor::greenColor());
    screen.window()->addSubview(view);
    screen.runForSeconds(0.1);
    const uint64_t frames = screen.framesRendered();
    EXPECT_GE(frames, 1u);

    // Nothing has changed, so five more seconds must add no frames.
    screen.runForSeconds(5);
    EXPECT_EQ(screen.framesRendered(), frames);

    // One change: one frame, then idle again.
    view->setCenter(CGPointMake(100, 80));
    screen.runForSeconds(1);
    EXPECT_EQ(screen.framesRendered(), frames + 1);
    const auto shot = screen.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 400u);
    EXPECT_EQ(shot->pixelAt(200, 160), (CGImage::RGBA{0, 255, 0, 255}));

    // An animation paints while it runs and stops when it ends.
    UIView::animateWithDuration(0.5, [&] { view->setAlpha(0.2); });
    screen.runForSeconds(1);
    const uint64_t afterAnimation = screen.framesRendered();
    // The half-second fade must paint more than ten frames beyond the earlier count.
    EXPECT_GT(afterAnimation, frames + 10);
    screen.runForSeconds(3);
    // Once the animation ends the count stays fixed, which shows the screen is idle again.
    EXPECT_EQ(screen.framesRendered(), afterAnimation);
}

TEST_F(SmallScreen, ScreenshotsRoundTripThroughPNGAndCompareWithTolerance)
{
    HeadlessScreen screen;
    screen.window()->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.6, 1));
    screen.runForSeconds(0.1);
    const std::string path = kOutputDir + "/roundtrip.png";
    ASSERT_TRUE(screen.writePNG(path));
    const auto back = HeadlessImageFile::readPNG(path);
    ASSERT_TRUE(back);
    // A tolerance of 0 requires every pixel to survive the PNG write and read unchanged.
    EXPECT_TRUE(HeadlessImageFile::compare(screen.screenshot(), back, 0).matches);

    // A small change within the tolerance matches; beyond it, it does not, and the image is kept.
    auto spot = UIView::make(CGRectMake(0, 0, 1, 1));
    // Blue 0.62 against 0.6 is about 158 against 153 out of 255, a step of 5 that lies inside the
    // tolerance of 8.
    spot->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.62, 1));
    screen.window()->addSubview(spot);
    screen.runForSeconds(0.1);
    EXPECT_TRUE(HeadlessImageFile::compare(screen.screenshot(), back, 8).matches);
    // White differs from the background by far more than 8, so the comparison below fails.
    spot->setBackgroundColor(UIColor::whiteColor());
    screen.runForSeconds(0.1);
    const std::string err = kOutputDir + "/roundtrip_err.png";
    // Removed first, so that the exists check below proves this compare wrote the file.
    std::filesystem::remove(err);
    const auto result = HeadlessImageFile::compare(screen.screenshot(), back, 8, err);
    EXPECT_FALSE(result.matches);
    EXPECT_EQ(result.differingPixels, 4u); // one point at scale 2
    EXPECT_TRUE(std::filesystem::exists(err));

    // Bad input gives an answer, not a crash.
    EXPECT_FALSE(HeadlessImageFile::compare(nullptr, back, 0).matches);
    EXPECT_FALSE(HeadlessImageFile::readPNG(kOutputDir + "/missing.png"));
    EXPECT_FALSE(HeadlessImageFile::writePNG(back, "/nonexistent-dir/x.png"));
    EXPECT_FALSE(HeadlessImageFile::writePNG(nullptr, path));
    // A 2 x 2 image against a 400 x 320 one must fail, and the message must mention the size.
    auto small = HeadlessImageFile::compare(back, CGImage::createWithPixels(CGPixelBuffer::create(2, 2)), 0);
    EXPECT_FALSE(small.matches);
    EXPECT_NE(small.message.find("size"), std::string::npos);
}

// A 16 x 16-pixel picture of distinct colours, pixel (i, j) = (16 i, 16 j, 200), with pixel `odd`
// white.
UIImagePtr blockPicture(int odd = -1)
{
    auto pixels = CGPixelBuffer::createUninitialized(16, 16);
    for (size_t y = 0; y < 16; ++y)
        for (size_t x = 0; x < 16; ++x) {
            // Pixel index y * 16 + x equal to `odd` turns that pixel white. With odd = 5 * 16 + 9
            // this is x = 9, y = 5. The word is copied in native byte order, and expectBlocks
            // reads the x * 16 part back as red and 200 as blue.
            const uint32_t word = int(y * 16 + x) == odd ? 0xFFFFFFFFu : 0xFF0000C8u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8;
            std::memcpy(pixels->row(y) + x * 4, &word, 4);
        }
    // At scale 1 the 16 pixels are 16 points wide, so fitting them into a 4-point frame packs four
    // pixels into each point.
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)), 1, UIImageOrientationUp);
}

TEST_F(SmallScreen, APictureMagnifiedPastTheScreenShowsEachPixelInPlaceAndItsChanges)
{
    // 16 pixels on 4 points (4 per point, twice the screen's), magnified ten times: each pixel
    // covers 2.5 points, 5 screen pixels.
    HeadlessScreen screen;
    auto zoomed = UIView::make(CGRectMake(0, 0, 4, 4));
    // The 4-point view becomes 40 x 40 points. Centred at (60, 60), its corner lies at (40, 40).
    zoomed->setTransform(CGAffineTransformMakeScale(10, 10));
    zoomed->setCenter(CGPointMake(60, 60));
    auto picture = UIImageView::initWithImage(blockPicture());
    picture->setFrame(CGRectMake(0, 0, 4, 4));
    zoomed->addSubview(picture);
    screen.window()->addSubview(zoomed);

    const auto expectBlocks = [&](int odd) {
        // Runs before each screenshot, so a new image has been painted before its pixels are read.
        screen.runForSeconds(0.1);
        const auto shot = screen.screenshot();
        ASSERT_TRUE(shot);
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                // The block's centre: the view's corner at (40, 40) points, 2.5 points a pixel.
                const auto p = shot->pixelAt(size_t((40 + 2.5 * (i + 0.5)) * 2), size_t((40 + 2.5 * (j + 0.5)) * 2));
                const bool white = j * 16 + i == odd;
                // A tolerance of 3 allows for rounding in the scaling, not for a neighbouring
                // block, which differs by 16.
                EXPECT_NEAR(p.r, white ? 255 : i * 16, 3) << i << "," << j;
                EXPECT_NEAR(p.g, white ? 255 : j * 16, 3) << i << "," << j;
                EXPECT_NEAR(p.b, white ? 255 : 200, 3) << i << "," << j;
            }
    };
    expectBlocks(-1);
    // A new picture of the same size shows at once, pixel for pixel.
    picture->setImage(blockPicture(5 * 16 + 9));
    expectBlocks(5 * 16 + 9);
}

} // namespace
