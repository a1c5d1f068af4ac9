// The crop screen driven by a finger on the headless screen: the box's drags, the picture's pinch
// and pan, the quarter turn, the aspect-ratio dialog, the circular style, what reaches the
// delegate (and on which thread), the dismissal rules and the texts; and what the screen looks
// like (crop_*.png next to the test program).

#include "TempFolder.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "foundation/MediaClock.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include "coregraphics/CGPixelBuffer.h"
#include "foundation/NSRunLoop.h"
#include "kits/CropToolbar.h"
#include "kits/CropViewController.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Opaque pixels whose colour tells where they are, so a cut can be checked pixel for pixel.
UIImagePtr codedPicture(size_t width, size_t height)
{
    // The buffer starts uninitialized, but the loops below write every pixel of every row, so none
    // of its old content remains.
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        // Each row is written as 32-bit words, one word per pixel, with 0xFF in the top byte so
        // every pixel is opaque.
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x)
            row[x] = 0xFF000000u | uint32_t(x % 251) << 16 | uint32_t(y % 241) << 8 | uint32_t((x / 251 + y / 241 * 17) % 256);
    }
    // The filled buffer is moved into the CGImage, which the returned UIImage wraps, so the caller
    // gets the picture without another copy of the pixels.
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// Returns the raw 32-bit word of the pixel at (x, y), with 4 bytes per pixel, so two pixels can be
// compared exactly.
uint32_t word(const CGImageRef& image, size_t x, size_t y)
{
    uint32_t w;
    // memcpy reads the word from the byte row without relying on the row's alignment; row(y) plus
    // x times 4 is the pixel's first byte.
    std::memcpy(&w, image->row(y) + x * 4, 4);
    return w;
}

// Whether `part` is the rectangle of `whole` at (x0, y0), every pixel alike.
bool isPartOf(const CGImageRef& part, const CGImageRef& whole, size_t x0, size_t y0)
{
    // Compares whole rows with memcmp, part->width() times 4 bytes each, against the same span of
    // `whole` starting at column x0 of row y0 + y. The caller has to make sure the part fits
    // inside `whole` at that place, since nothing here checks bounds.
    for (size_t y = 0; y < part->height(); ++y)
        if (std::memcmp(part->row(y), whole->row(y0 + y) + x0 * 4, part->width() * 4) != 0)
            return false;
    // Reached only when every row matched; a part with no rows also counts as a match.
    return true;
}

// Keeps each crop result in arrival order, with the thread that delivered it, and counts cancel
// calls, so the tests can check what the crop screen reported and where.
class RecordingDelegate : public CropViewControllerDelegate {
public:
    // One delegate call: the cut image, its rectangle and angle as reported, whether the circular
    // callback delivered it, and the calling thread.
    struct Result {
        UIImagePtr image;
        CGRect rect;
        NSInteger angle;
        bool circular;
        std::thread::id thread;
    };
    // When false, the delegate reports that it lacks the cancel callback; every other selector is
    // still answered yes.
    bool listensForCancel = true;
    std::vector<Result> results;
    int cancels = 0;

    // Answers no only for the cancel selector, and only while listensForCancel is false.
    bool respondsToSelector(std::string_view selector) const override
    {
        return listensForCancel || selector != "cropViewController:didFinishCancelled:";
    }
    // The square-style callback records circular as false and the current thread, which the tests
    // compare with the test's own thread.
    void cropViewControllerDidCropToImage(const std::shared_ptr<CropViewController>&, const UIImagePtr& image, CGRect rect,
                                          NSInteger angle) override
    {
        results.push_back({image, rect, angle, false, std::this_thread::get_id()});
    }
    // Same as the rectangular callback, but the result is marked as circular.
    void cropViewControllerDidCropToCircularImage(const std::shared_ptr<CropViewController>&, const UIImagePtr& image,
                                                  CGRect rect, NSInteger angle) override
    {
        results.push_back({image, rect, angle, true, std::this_thread::get_id()});
    }
    // Only the count is kept; the bool argument is ignored.
    void cropViewControllerDidFinishCancelled(const std::shared_ptr<CropViewController>&, bool) override { ++cancels; }
};

// Each of the four components is checked on its own, so a failure names the one that is off; the
// default 1e-9 allows only rounding error.
void expectRectNear(CGRect actual, CGRect expected, CGFloat tolerance = 1e-9)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// Each test gets its own headless screen with a plain root controller to present the crop screen
// from; startScreen can rebuild that screen mid-test at another size and scale.
class CropScreen : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    // root presents the crop screen; crop holds the last one presented; delegate is the strong
    // owner of the delegate the crop screen is given.
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<CropViewController> crop;

    // A phone screen of `size` points at `scale` with a plain root screen to present from.
    void startScreen(CGSize size, CGFloat scale)
    {
        // A screen left from SetUp or an earlier case is torn down first, so a test can switch
        // phone sizes.
        stopScreen();
        // The main screen's size and scale are set before the headless screen and its input driver
        // are built on it.
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        // Lets the root controller finish appearing before a test presents anything.
        settle();
    }
    // Runs the screen for 1.5 seconds, long enough for a presentation, a dismissal or a box
    // animation to end.
    void settle() { screen().runForSeconds(1.5); }

    // Builds a crop screen of `style` on `image`, hands it the recording delegate, presents it
    // animated from root and waits until it is on screen; the controller is also kept in `crop`.
    std::shared_ptr<CropViewController> present(CropViewCroppingStyle style, const UIImagePtr& image)
    {
        crop = CropViewController::initWithCroppingStyle(style, image);
        // The fixture keeps its own strong reference to the delegate; resetting that reference is
        // what makes the delegate gone in the cancel test.
        crop->setDelegate(delegate);
        root->presentViewController(crop, true);
        settle();
        return crop;
    }
    // The crop box in the same screen points the input driver takes, which the drags below rely
    // on.
    CGRect box() { return crop->cropView()->geometry().box(); }
    // ASSERT_TRUE here only ends this helper when the tap misses, not the whole test; the failure
    // is still recorded.
    void tapButton(const std::shared_ptr<UIButton>& button) { ASSERT_TRUE(input().tapView(button)); }
    void done() { tapButton(crop->toolbar()->doneTextButton()); }
    // Drags the box's right edge, from the middle of its height, to x.
    void dragRightEdgeTo(CGFloat x)
    {
        const CGRect b = box();
        // A horizontal drag from the middle of the box's right edge, so only the right edge moves.
        input().drag({{CGRectGetMaxX(b), CGRectGetMidY(b)}, {x, CGRectGetMidY(b)}});
        settle();
    }
    // The screen's pixel at a point.
    CGImage::RGBA pixel(CGFloat x, CGFloat y)
    {
        // Pending layout and drawing run first so the screenshot shows the current state.
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        const CGFloat scale = UIScreen::mainScreen()->scale();
        // Points become pixels by the screen's scale, truncated; with no screenshot the result is
        // a default RGBA.
        return shot ? shot->pixelAt(size_t(x * scale), size_t(y * scale)) : CGImage::RGBA{};
    }
    // Writes the current screen as <name>.png in the test output folder; the check fails the test
    // if the file cannot be written.
    void saveScreenshot(const std::string& name)
    {
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

protected:
    void SetUp() override
    {
        // The main screen's size and scale are process-wide, so they are saved here and put back
        // in TearDown for the tests that follow.
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        // The default screen: 390 x 844 points at scale 1.
        startScreen(CGSizeMake(390, 844), 1);
    }
    void TearDown() override
    {
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    void stopScreen()
    {
        // With no screen built there is nothing to stop, so stopScreen can run from both
        // startScreen and TearDown.
        if (!m_screen)
            return;
        // Touches still down are cancelled so a finger left down by a test does not reach the next
        // screen.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        // Whatever is still presented is dismissed without animation and settled before the window
        // lets go of the root.
        if (root && root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        // Teardown goes from the outside in: the root leaves the window, the controllers are
        // released, then the input driver goes before the screen it was built on.
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        crop.reset();
        m_input.reset();
        m_screen.reset();
    }

    // Held in std::optional so startScreen can destroy and rebuild them in place with emplace.
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

TEST_F(CropScreen, TheBoxStartsOverTheWholePictureAboveTheBar)
{
    // A 4000 x 3000 picture, 4:3.
    present(CropViewCroppingStyleDefault, codedPicture(4000, 3000));
    // The bar sits on the home indicator's inset; the box's area keeps 16 points from the notch
    // and the edges.
    EXPECT_EQ(crop->toolbar()->frame(), CGRectMake(0, 844 - 34 - 44, 390, 44));
    // The area runs from y 63 to 750, 16 points above the bar's top at 844 - 34 - 44 = 766, and
    // from x 16 to 374.
    EXPECT_EQ(crop->cropView()->geometry().area(), CGRectMake(16, 63, 358, 687));
    // The 4:3 picture fitted to the area's width: 358 wide gives 358 * 3 / 4 = 268.5 tall, centred
    // at 63 + (687 - 268.5) / 2 = 272.25.
    expectRectNear(box(), CGRectMake(16, 272.25, 358, 268.5));
    // The crop frame is in picture pixels and starts as the whole picture.
    EXPECT_EQ(crop->cropView()->imageCropFrame(), CGRectMake(0, 0, 4000, 3000));
    EXPECT_EQ(crop->toolbar()->cancelTextButton()->currentTitle(), "Cancel");
    EXPECT_EQ(crop->toolbar()->doneTextButton()->currentTitle(), "Done");
    EXPECT_FALSE(crop->toolbar()->aspectRatioButton()->isHidden());
    // The crop screen asks for the status bar to be hidden.
    EXPECT_TRUE(crop->prefersStatusBarHidden());
}

TEST_F(CropScreen, DraggingTheRightEdgeToTheMiddleCutsTheLeftHalfAtFullResolution)
{
    const UIImagePtr picture = codedPicture(4000, 3000);
    present(CropViewCroppingStyleDefault, picture);
    const CGRect start = box();
    // The box's middle: 16 + 358 / 2 = 195.
    const CGFloat middle = CGRectGetMidX(start);

    // While the finger is down the grid shows and the right half is dimmed.
    input().touchDown(0, CGPointMake(CGRectGetMaxX(start), CGRectGetMidY(start)));
    // The finger travels left in 8-point moves from just inside the right edge, then lands exactly
    // on the middle, so the drag arrives as many small moves.
    for (CGFloat x = CGRectGetMaxX(start) - 8; x > middle; x -= 8)
        input().touchMove(0, CGPointMake(x, CGRectGetMidY(start)));
    input().touchMove(0, CGPointMake(middle, CGRectGetMidY(start)));
    // The grid shows only while the finger is down; the check after touchUp expects it gone.
    EXPECT_TRUE(crop->cropView()->isGridVisible());
    // Only the right edge moved: the box keeps x 16 and its height, and its width is half of 358.
    expectRectNear(box(), CGRectMake(16, 272.25, 179, 268.5));
    // A reference, so zoom and imageOrigin are read as they stand at each call.
    const CropGeometry& g = crop->cropView()->geometry();
    // Maps a screen point to the picture pixel under it by subtracting the picture's origin and
    // dividing by the zoom. With the origin at (16, 272.25) and zoom 358 / 4000 = 0.0895, the
    // point (100, 400) maps to pixel (938, 1427).
    auto pictureAt = [&](CGFloat x, CGFloat y) {
        return picture->CGImage()->pixelAt(size_t((x - g.imageOrigin().x) / g.zoom()), size_t((y - g.imageOrigin().y) / g.zoom()));
    };
    // Inside the kept half the screen shows the picture itself, within 8 levels.
    EXPECT_NEAR(pixel(100, 400).r, pictureAt(100, 400).r, 8);
    // Outside the box the picture is dimmed to about 40 % of its value, within 6 levels.
    EXPECT_NEAR(pixel(300, 400).r, pictureAt(300, 400).r * 0.4, 6);
    input().touchUp(0, CGPointMake(middle, CGRectGetMidY(start)));
    settle();

    // Let go, the grid fades and the box grows back to fill the area with the same half.
    EXPECT_FALSE(crop->cropView()->isGridVisible());
    // After settling, the box's growing animation is over.
    EXPECT_FALSE(crop->cropView()->isAnimating());
    // The kept half is 2000 x 3000, 2:3; fitted to the 358 x 687 area it is 358 wide and 358 * 3 /
    // 2 = 537 tall, centred at 63 + (687 - 537) / 2 = 138.
    expectRectNear(box(), CGRectMake(16, 138, 358, 537));

    // One tap on Done gives exactly one result.
    done();
    ASSERT_EQ(delegate->results.size(), 1u);
    const auto& result = delegate->results[0];
    EXPECT_FALSE(result.circular);
    // The result reaches the delegate on the thread that tapped Done.
    EXPECT_EQ(result.thread, std::this_thread::get_id());
    EXPECT_EQ(result.angle, 0);
    // The rectangle is in picture pixels: the left half, 2000 of the 4000 columns.
    EXPECT_EQ(result.rect, CGRectMake(0, 0, 2000, 3000));
    ASSERT_TRUE(result.image);
    EXPECT_EQ(result.image->imageOrientation(), UIImageOrientationUp);
    ASSERT_EQ(result.image->CGImage()->width(), 2000u);
    ASSERT_EQ(result.image->CGImage()->height(), 3000u);
    // The coded picture's words differ at every pixel of a 4000 x 3000 picture, so any shift or
    // scaling of the cut fails this pixel-for-pixel check.
    EXPECT_TRUE(isPartOf(result.image->CGImage(), picture->CGImage(), 0, 0));
    // The screen stays until its owner dismisses it.
    settle();
    // Done does not dismiss the crop screen; it stays presented after the result is delivered.
    EXPECT_EQ(root->presentedViewController(), crop);
}

TEST_F(CropScreen, AQuarterTurnCutsThePictureTurnedCounterclockwise)
{
    // A landscape 600 x 400 picture; the turn makes it 400 x 600.
    const UIImagePtr picture = codedPicture(600, 400);
    present(CropViewCroppingStyleDefault, picture);
    tapButton(crop->toolbar()->rotateButton());
    EXPECT_EQ(crop->cropView()->geometry().imageSize(), CGSizeMake(400, 600));
    // Portrait now, and still as wide as the area.
    expectRectNear(box(), CGRectMake(16, 138, 358, 537));

    // Keep the top half of the turned picture, which was the right half of the picture.
    const CGRect b = box();
    // Pulls the box's bottom edge up to its middle, keeping the top half of the turned picture.
    input().drag({{CGRectGetMidX(b), CGRectGetMaxY(b)}, {CGRectGetMidX(b), CGRectGetMidY(b)}});
    settle();
    done();
    ASSERT_EQ(delegate->results.size(), 1u);
    const auto& result = delegate->results[0];
    // The counterclockwise quarter turn is reported as an angle of 270.
    EXPECT_EQ(result.angle, 270);
    // The rectangle is in the turned picture's pixels: its top half, 400 x 300.
    EXPECT_EQ(result.rect, CGRectMake(0, 0, 400, 300));
    const CGImageRef cut = result.image->CGImage();
    ASSERT_EQ(cut->width(), 400u);
    ASSERT_EQ(cut->height(), 300u);
    const CGImageRef source = picture->CGImage();
    // Samples every 7th row and every 5th column. Cut pixel (x, y) must be source pixel (599 - y,
    // x): cut (0, 0) is the source's top-right pixel (599, 0), and cut rows 0 to 299 take source
    // columns 599 down to 300, the right half.
    for (size_t y = 0; y < 300; y += 7)
        for (size_t x = 0; x < 400; x += 5)
            ASSERT_EQ(word(cut, x, y), word(source, 599 - y, x)) << x << "," << y;
}

TEST_F(CropScreen, TheCircularStyleKeepsASquareAndCutsTheCircleInIt)
{
    const UIImagePtr picture = codedPicture(4000, 3000);
    present(CropViewCroppingStyleCircular, picture);
    // The circular style hides the aspect-ratio button.
    EXPECT_TRUE(crop->toolbar()->aspectRatioButton()->isHidden());
    // A square as wide as the area, 358 x 358, centred at 63 + (687 - 358) / 2 = 227.5.
    expectRectNear(box(), CGRectMake(16, 227.5, 358, 358));

    // A corner drag keeps it square.
    input().drag({{CGRectGetMaxX(box()), CGRectGetMaxY(box())}, {300, 480}});
    settle();
    // Whatever the corner's path, width and height stay equal.
    EXPECT_NEAR(box().size.width, box().size.height, 1e-9);

    done();
    ASSERT_EQ(delegate->results.size(), 1u);
    const auto& result = delegate->results[0];
    // The circular style reports through the circular callback.
    EXPECT_TRUE(result.circular);
    const CGImageRef cut = result.image->CGImage();
    ASSERT_EQ(cut->width(), cut->height());
    // The cut is as wide in pixels as the rectangle, so the circle is cut at the picture's full
    // resolution.
    EXPECT_EQ(CGFloat(cut->width()), result.rect.size.width);
    // Both corners are outside the circle and read as the all-zero word, fully transparent.
    EXPECT_EQ(word(cut, 0, 0), 0u);
    EXPECT_EQ(word(cut, cut->width() - 1, cut->height() - 1), 0u);
    const size_t c = cut->width() / 2;
    // At the centre of the circle the cut keeps the picture's pixel at the rectangle's origin plus
    // the centre offset.
    EXPECT_EQ(word(cut, c, c), word(picture->CGImage(), size_t(result.rect.origin.x) + c, size_t(result.rect.origin.y) + c));
}

TEST_F(CropScreen, PinchZoomsAboutTheFingersAndThePictureNeverLeavesTheBox)
{
    present(CropViewCroppingStyleDefault, codedPicture(4000, 3000));
    const CGRect b = box();
    const CGPoint centre = CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b));
    // Two fingers about the box's centre, from 60 to 180, triple the zoom, as checked below.
    input().pinch(centre, 60, 180);
    settle();
    const CropGeometry& g = crop->cropView()->geometry();
    expectRectNear(g.box(), b); // the box stays; the picture grows under it
    // The fitted zoom is 358 / 4000 = 0.0895; three times it is about 0.2685.
    EXPECT_NEAR(g.zoom() / (358.0 / 4000), 3, 0.05);
    const CGRect crop1 = g.cropRect();
    // Zooming about the box's centre keeps the crop centred on the picture's centre (2000, 1500)
    // within 15 pixels.
    EXPECT_NEAR(CGRectGetMidX(crop1), 2000, 15);
    EXPECT_NEAR(CGRectGetMidY(crop1), 1500, 15);

    // A finger inside the box moves the picture, only as far as its edge.
    input().drag({{centre.x - 60, centre.y}, {centre.x + 300, centre.y + 300}});
    // At zoom 0.2685 the crop is about 1333 x 1000 pixels, about 1333 pixels from the left edge
    // and 1000 from the top; the 360 x 300 point drag is about 1341 x 1117 pixels, more than both,
    // so the crop stops at the picture's top-left corner.
    settle();
    EXPECT_NEAR(g.cropRect().origin.x, 0, 1e-9);
    EXPECT_NEAR(g.cropRect().origin.y, 0, 1e-9);

    // Pinched closed, the picture stops where it covers the box again.
    input().pinch(centre, 300, 20);
    settle();
    // Pinching far closed stops exactly at the fitted zoom, where the picture covers the box again
    // and no smaller.
    EXPECT_NEAR(g.zoom(), 358.0 / 4000, 1e-12);
    expectRectNear(g.imageFrame(), b);
}

TEST_F(CropScreen, CancelTellsADelegateThatListensElseTheScreenLeavesByItself)
{
    // A setup, the cancel calls the delegate should get, and whether the crop screen should still
    // be presented afterwards.
    struct Case {
        const char* name;
        bool withDelegate;
        bool listens;
        bool viaDone; // done with nobody to take the picture
        int cancels;
        bool stays;
    };
    // Only a delegate that is alive and has the cancel callback keeps the screen; in every other
    // case the screen dismisses itself.
    const Case cases[] = {
        {"a delegate that listens", true, true, false, 1, true},
        {"a delegate without a cancel callback", true, false, false, 0, false},
        {"a delegate that is gone", false, true, false, 0, false},
        {"done with the delegate gone", false, true, true, 0, false},
    };
    // Each case starts with a fresh delegate, and present replaces `crop` with a new screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDelegate>();
        delegate->listensForCancel = c.listens;
        present(CropViewCroppingStyleDefault, codedPicture(300, 200));
        if (!c.withDelegate)
            delegate.reset(); // held weakly: the screen no longer reaches it
        // The done case taps Done instead of Cancel; with no delegate it leaves like a cancel.
        tapButton(c.viaDone ? crop->toolbar()->doneTextButton() : crop->toolbar()->cancelTextButton());
        settle();
        // Cancels are counted only when the fixture still holds the delegate.
        if (delegate) {
            EXPECT_EQ(delegate->cancels, c.cancels);
        }
        EXPECT_EQ(root->presentedViewController() == crop, c.stays);
        // A screen that stayed is dismissed here so the next case presents from a clear root.
        if (c.stays) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
    }
}

TEST_F(CropScreen, TheTextsAndTheAspectRatioDialogComeFromTheStringTable)
{
    // The folder is removed when it goes out of scope at the end of the test.
    TempFolder folder;
    // Builds a bundle holding an English string table named "Crop", with three of the keys.
    std::filesystem::create_directories(folder / "en.lproj");
    std::ofstream(folder / "en.lproj/Crop.strings") << "\"qp_crop_done\" = \"Fertig\";\n"
                                                       "\"qp_crop_cancel\" = \"Abbrechen\";\n"
                                                       "\"qp_crop_original\" = \"Wie aufgenommen\";\n";
    // Built directly instead of through present, so the string table can be set before the screen
    // is presented.
    crop = CropViewController::initWithCroppingStyle(CropViewCroppingStyleDefault, codedPicture(300, 600));
    crop->setDelegate(delegate);
    // The table is in place before presentation, which the title checks right after it depend on.
    crop->setStringsTable(NSBundle::bundleWithPath(folder.path()), "Crop");
    root->presentViewController(crop, true);
    settle();
    EXPECT_EQ(crop->toolbar()->doneTextButton()->currentTitle(), "Fertig");
    EXPECT_EQ(crop->toolbar()->cancelTextButton()->currentTitle(), "Abbrechen");

    // The aspect-ratio button presents an alert listing the ratios.
    tapButton(crop->toolbar()->aspectRatioButton());
    settle();
    // Null when anything other than an alert controller is presented, which fails the ASSERT.
    auto sheet = std::dynamic_pointer_cast<UIAlertController>(crop->presentedViewController());
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions())
        titles.push_back(action->title().value_or(""));
    // A portrait picture is offered portrait ratios; a key missing from the table shows as itself.
    const std::vector<std::string> expected = {"Wie aufgenommen", "qp_crop_square", "2:3", "3:5", "3:4",
                                               "4:5",             "5:7",            "9:16", "Abbrechen"};
    // qp_crop_square is missing from the table and appears as its key; the ratios for the 300 x
    // 600 portrait picture are all taller than wide.
    EXPECT_EQ(titles, expected);
    // The last action, the table's cancel text, has the cancel style.
    EXPECT_EQ(sheet->actions().back()->style(), UIAlertActionStyleCancel);

    // The ratio is chosen by a finger on its text, as a user would.
    ASSERT_TRUE(input().tapView(input().findViewWithText("9:16")));
    settle();
    // Choosing a ratio closes the alert.
    EXPECT_FALSE(crop->presentedViewController());
    EXPECT_NEAR(box().size.width / box().size.height, 9.0 / 16, 1e-9);
    // The lock holds through a drag.
    dragRightEdgeTo(CGRectGetMidX(box()));
    EXPECT_NEAR(box().size.width / box().size.height, 9.0 / 16, 1e-9);
    done();
    ASSERT_EQ(delegate->results.size(), 1u);
    const CGRect rect = delegate->results[0].rect;
    // The rectangle is in whole pixels, so its ratio is checked only to 0.01.
    EXPECT_NEAR(rect.size.width / rect.size.height, 9.0 / 16, 0.01);
}

TEST_F(CropScreen, LooksLikeACropScreenOnATallAndASmallPhone)
{
    // A landscape scene: sky, sun and hills.
    auto pixels = CGPixelBuffer::createUninitialized(1200, 800);
    // Every pixel is written: a sky gradient, then the sun or a hill over it.
    for (size_t y = 0; y < 800; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < 1200; ++x) {
            // Column and row as fractions from 0 to 1 across and down the picture.
            const double fx = x / 1200.0, fy = y / 800.0;
            // Red and green each go from one value at the top row to another at the bottom in
            // proportion to fy; blue stays fixed.
            uint32_t rgb = uint32_t(0x3A + (0xB8 - 0x3A) * fy) << 16 | uint32_t(0x7B + (0xDD - 0x7B) * fy) << 8 | 0xE0;
            // Checked first, so the sun, radius 70 about (850, 225), lies over any hill; the
            // nearer hill's curve is tested before the farther one.
            if (std::hypot(x - 850.0, y - 225.0) < 70)
                rgb = 0xFFD75A;
            else if (fy > 0.62 + 0.08 * std::sin(fx * 7))
                rgb = 0x2E7D32;
            else if (fy > 0.55 + 0.1 * std::cos(fx * 4 + 1))
                rgb = 0x66A845;
            // Each pixel is made opaque.
            row[x] = 0xFF000000u | rgb;
        }
    }
    // One scene shared by all three cases.
    const UIImagePtr scene = UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));

    struct Case {
        const char* file;
        CGSize size;
        CGFloat scale;
        CropViewCroppingStyle style;
    };
    // Two phone sizes in the default style and one in the circular style; each case's file name is
    // also its trace.
    const Case cases[] = {
        {"crop_390x844", CGSizeMake(390, 844), 3, CropViewCroppingStyleDefault},
        {"crop_375x667", CGSizeMake(375, 667), 2, CropViewCroppingStyleDefault},
        {"crop_circle_390x844", CGSizeMake(390, 844), 3, CropViewCroppingStyleCircular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case rebuilds the screen at its own size and scale.
        startScreen(c.size, c.scale);
        present(c.style, scene);
        // Mid-drag: the top-left corner pulled in, the grid showing.
        const CGRect b = box();
        // The finger goes down 2 points inside the box's top-left corner.
        input().touchDown(0, CGPointMake(CGRectGetMinX(b) + 2, CGRectGetMinY(b) + 2));
        // Eight moves of 6 by 5 points end 48 by 40 points from the start, at the corner plus (50,
        // 42), where touchUp lifts the finger.
        for (int i = 1; i <= 8; ++i)
            input().touchMove(0, CGPointMake(CGRectGetMinX(b) + 2 + 6 * i, CGRectGetMinY(b) + 2 + 5 * i));
        // The finger stays down, so the grid shows in the screenshot.
        EXPECT_TRUE(crop->cropView()->isGridVisible());
        // The bar's texts and icons are drawn, light on black.
        const CGRect bar = crop->toolbar()->frame();
        // The screenshot is in pixels, so the bar's frame is scaled below.
        auto shot = screen().screenshot();
        ASSERT_TRUE(shot);
        int light = 0;
        // Scans the bar's rows in pixels and every other column, counting pixels whose green is
        // above 150 as light.
        for (size_t y = size_t(bar.origin.y * c.scale); y < size_t(CGRectGetMaxY(bar) * c.scale); ++y)
            for (size_t x = 0; x < shot->width(); x += 2)
                light += shot->pixelAt(x, y).g > 150 ? 1 : 0;
        // More than 100 light pixels show that texts and icons were drawn on the bar.
        EXPECT_GT(light, 100);
        // Saved with the finger still down, so the image shows the screen mid-drag.
        saveScreenshot(c.file);
        input().touchUp(0, CGPointMake(CGRectGetMinX(b) + 50, CGRectGetMinY(b) + 42));
        // Lets the box settle before the next case replaces the screen.
        settle();
    }
}

} // namespace
