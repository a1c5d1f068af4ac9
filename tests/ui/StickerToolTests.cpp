// The editor's sticker and text tools as a user meets them on the headless screen: the bars with
// default, custom and empty sticker lists, the text dialog, recolouring, and the stickers baked
// into the preview and the full-resolution picture on apply (stickers_*.png next to the program).

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "LabelWithAdaptiveTextHeight.h"
#include "StickerView.h"
#include "TempFolder.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "uikit/UIAlertController.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIGraphics.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"
#include "uikit/UITextField.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The buffer is uninitialized, so every pixel is written by the loops below. `colour` supplies the
// low 24 bits as r << 16 | g << 8 | b.
UIImagePtr makePicture(size_t width, size_t height, const std::function<uint32_t(size_t, size_t)>& colour)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < width; ++x) {
            // The top byte is forced to 0xFF, the same top byte blockPicture uses in
            // HeadlessScreenTests.
            const uint32_t word = 0xFF000000u | colour(x, y);
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

// A soft diagonal gradient, so that a sticker baked in the wrong place shows.
UIImagePtr gradientPicture(size_t width, size_t height)
{
    return makePicture(width, height, [=](size_t x, size_t y) -> uint32_t {
        // Integer division keeps each channel whole. For a 400 x 300 picture, x = 399 gives r = 60
        // + 47880 / 400 = 179, and y = 150 gives g = 140. Red therefore never exceeds 179 and
        // green never drops below 90, which the red detectors in the baking tests rely on.
        const uint32_t r = uint32_t(60 + 120 * x / width), g = uint32_t(90 + 100 * y / height), b = 150;
        return r << 16 | g << 8 | b;
    });
}

// A PNG of one colour written into `folder` as <name>@2x.png.
void writeSticker(const std::string& folder, const std::string& name, CGSize points)
{
    // At scale 2 an 80 x 40 point sticker becomes a 160 x 80 pixel image. The file carries the @2x
    // suffix to match.
    UIGraphicsBeginImageContextWithOptions(points, false, 2);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.9, 0.2, 0.3, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, points.width, points.height));
    UIImagePtr image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    NSDataPtr png = UIImagePNGRepresentation(image);
    // ASSERT_TRUE here returns only from this helper; the calling test goes on and fails later if
    // the file was not written.
    ASSERT_TRUE(png);
    ASSERT_TRUE(png->writeToFile(folder + "/" + name + "@2x.png", true));
}

int channelDistance(const CGImage::RGBA& a, const CGImage::RGBA& b)
{
    // This is the largest of the three channel differences, and alpha is ignored. For example,
    // (255, 0, 0) against (250, 10, 0) gives 10.
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Records the last image the editor hands back on finish. Cancel is ignored, so `image` stays
// empty until the editor finishes.
class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    UIImagePtr image;
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        // Read by AUsersStickersAreBakedWhereTheyWereOnScreen after the second tap on top-bar tag
        // 20.
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override {}
};

// Each test gets a fresh HeadlessScreen, input driver and root controller. Tests that need another
// scale call startScreen again, which tears the old ones down first.
class StickerTools : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<QPPhotoEditorViewController> editor;

    void startScreen(CGSize size, CGFloat scale)
    {
        // The old screen and everything presented on it go first, so two screens never coexist.
        stopScreen();
        // Set before emplace, so the new screen is created after the size change.
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        // The input is built on the screen just created, which is why stopScreen resets it before
        // the screen.
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        settle();
    }
    // Runs the screen 1.5 seconds after each action that may start an animation, such as a
    // presentation or a bar change, before the test inspects the result.
    void settle() { screen().runForSeconds(1.5); }

    // The editor on `picture`, presented full screen as the app does.
    void open(const UIImagePtr& picture, const std::function<void(QPPhotoEditorViewController&)>& before = {})
    {
        // The second argument is passed empty.
        editor = QPPhotoEditorViewController::initWithImage(picture, std::nullopt);
        ASSERT_TRUE(editor);
        editor->setDelegate(host);
        // The hook runs before presentation, so sticker settings made there are in place before
        // the editor is shown.
        if (before)
            before(*editor);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        root->presentViewController(editor, true);
        settle();
    }

    // The editor holds the view weakly. lock() returns null once the view is gone.
    std::shared_ptr<UIImageView> pictureView() { return editor->qpPhotoEditorImageView.lock(); }
    std::vector<std::shared_ptr<StickerView>> stickers()
    {
        std::vector<std::shared_ptr<StickerView>> out;
        // Only direct subviews of the picture view that are StickerViews count, in subview order,
        // so back() is the latest one added.
        for (const auto& v : pictureView()->subviews())
            if (auto s = std::dynamic_pointer_cast<StickerView>(v))
                out.push_back(s);
        return out;
    }
    std::vector<std::shared_ptr<UIButton>> barButtons()
    {
        std::vector<std::shared_ptr<UIButton>> out;
        // Only UIButton subviews of the bottom content view count, in subview order. The tests
        // rely on this order matching the buttons' tags.
        for (const auto& v : editor->qpBottomContentView.lock()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v))
                out.push_back(b);
        return out;
    }

    // Swipes the bottom bar until `view` is on screen, then taps it, as a finger would.
    void tapInBar(const UIViewPtr& view)
    {
        ASSERT_TRUE(view);
        const CGFloat barY = HeadlessInput::screenCenterOfView(editor->qpBottomScrollView.lock()).y;
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        // At most 30 swipes; after that the tap goes ahead wherever the view is. On a 390-point
        // screen, a centre beyond x = 360 triggers a swipe from 350 to 230, which moves the
        // content 120 points left.
        for (int i = 0; i < 30; ++i) {
            const CGFloat x = HeadlessInput::screenCenterOfView(view).x;
            if (x > width - 30)
                input().drag({{width - 40, barY}, {width - 160, barY}}, 4);
            else if (x < 30)
                input().drag({{40, barY}, {160, barY}}, 4);
            else
                break;
            settle();
        }
        // The tap uses the view's current screen centre, after any scrolling.
        input().tap(HeadlessInput::screenCenterOfView(view));
    }
    // Tool buttons are found by the tag 2 * tool, so tool 3 would be tag 6.
    void openTool(int32_t tool) { tapInBar(editor->qpBottomContentView.lock()->viewWithTag(2 * tool)); }
    void tapTopBar(NSInteger tag)
    {
        // Tag 10 cancels the current tool. Tag 20 applies it, and when no tool is open it finishes
        // the editor.
        input().tap(HeadlessInput::screenCenterOfView(editor->qpTopStackView.lock()->viewWithTag(tag)));
        settle();
    }

    // Types `text` into the text dialog and taps `action` ("OK" or "Cancel").
    void answerTextDialog(const std::optional<std::string>& text, const std::string& action, const std::string& screenshot = {})
    {
        // The dialog must be what the editor presents at that moment; anything else fails the test
        // here.
        auto dialog = std::dynamic_pointer_cast<UIAlertController>(editor->presentedViewController());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->title(), "Add Text");
        ASSERT_EQ(dialog->textFields().size(), 1u);
        EXPECT_EQ(dialog->textFields()[0]->placeholder(), "Enter your text");
        // With no text given, the field is left untouched and stays empty.
        if (text) {
            input().tap(HeadlessInput::screenCenterOfView(dialog->textFields()[0]));
            input().typeText(*text);
        }
        // The screenshot is taken before the action button is tapped, so the dialog still shows.
        if (!screenshot.empty())
            saveScreenshot(screenshot);
        input().tapView(input().findViewWithText(action));
        settle();
    }

    // Screen points on a 5 x 5 grid inside a sticker's content, clear of its border and handles.
    static std::vector<CGPoint> contentGrid(const std::shared_ptr<StickerView>& sticker)
    {
        // The content frame is inset by 30 points on each side. A 140 x 70 content becomes an 80 x
        // 10 box, and the 25 points run across it in fifths from edge to edge, converted from the
        // sticker's coordinates to the window's.
        const CGRect box = CGRectInset(sticker->contentView()->frame(), 30, 30);
        std::vector<CGPoint> points;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                points.push_back(sticker->convertPointToView(
                    CGPointMake(box.origin.x + box.size.width * i / 4, box.origin.y + box.size.height * j / 4), nullptr));
        return points;
    }
    CGImage::RGBA screenPixel(CGPoint p)
    {
        // Takes a fresh screenshot on every call, so it always reflects the latest frame.
        auto shot = screen().screenshot();
        const CGFloat s = UIScreen::mainScreen()->scale();
        // Points are multiplied by the scale and truncated. At scale 2, (100.7, 50.2) reads pixel
        // (201, 100).
        return shot->pixelAt(size_t(p.x * s), size_t(p.y * s));
    }
    // The pixel of `image` (filling the picture view) under screen point `p`.
    static CGImage::RGBA imagePixel(const UIImagePtr& image, CGRect pictureOnScreen, CGPoint p)
    {
        const CGImageRef bitmap = image->CGImage();
        // The point's fraction across the picture's on-screen rect is mapped to the same fraction
        // of the bitmap. With a 351-point-wide rect at x = 0, point 175.5 gives fx = 0.5, which is
        // column 800 of a 1600-pixel bitmap. The point must lie inside the rect.
        const double fx = (p.x - pictureOnScreen.origin.x) / pictureOnScreen.size.width;
        const double fy = (p.y - pictureOnScreen.origin.y) / pictureOnScreen.size.height;
        return bitmap->pixelAt(size_t(fx * double(bitmap->width())), size_t(fy * double(bitmap->height())));
    }
    CGRect pictureOnScreen()
    {
        auto view = pictureView();
        // Only the origin is converted. The size comes from bounds, so any transform on the view
        // is not included.
        const CGPoint origin = view->convertPointToView(CGPointZero, nullptr);
        return CGRectMake(origin.x, origin.y, view->bounds().size.width, view->bounds().size.height);
    }
    // The mean largest-channel difference between `expected` screen pixels and `image` there.
    double meanDifference(const std::vector<CGPoint>& points, const std::vector<CGImage::RGBA>& expected, const UIImagePtr& image)
    {
        double sum = 0;
        for (size_t i = 0; i < points.size(); ++i)
            sum += channelDistance(expected[i], imagePixel(image, pictureOnScreen(), points[i]));
        return sum / double(points.size());
    }

    void saveScreenshot(const std::string& name)
    {
        // Draws any pending changes first, so the file shows the current state.
        screen().runUntilIdle();
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + name + ".png"));
    }

protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        // Every test starts on a 390 x 844 point screen at scale 1. The baking tests restart it at
        // scale 2.
        startScreen(CGSizeMake(390, 844), 1);
    }
    void TearDown() override
    {
        // The screen is stopped before the size is restored, so it never sees the old size.
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    void stopScreen()
    {
        if (!m_screen)
            return;
        // Cancelled first, so that no touch or gesture in progress outlives the screen it began
        // on.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root && root->presentedViewController()) {
            // Dismissed without animation, then settled, so the editor has left the window before
            // the root is detached.
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        // Owners are released in dependency order: the editor and root first, then the input,
        // which refers to the screen, and the screen last.
        editor.reset();
        root.reset();
        m_input.reset();
        m_screen.reset();
    }

    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

// --- The bars ---

TEST_F(StickerTools, StickerBarOffersTheActiveListAndItsButtonsTakeThePicturesProportions)
{
    TempFolder folder;
    writeSticker(folder.path(), "wide", CGSizeMake(80, 40));
    writeSticker(folder.path(), "tall", CGSizeMake(40, 80));
    const NSBundlePtr custom = NSBundle::bundleWithPath(folder.path());
    ASSERT_TRUE(custom);

    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> list;
        bool withBundle;
        std::vector<std::string> expected; // the names offered
    };
    std::vector<std::string> defaults;
    // The defaults are qp_sticker_1 to qp_sticker_31, so the default bar has 31 buttons.
    for (int n = 1; n <= 31; ++n)
        defaults.push_back("qp_sticker_" + std::to_string(n));
    const std::vector<std::string> mine = {"wide", "tall", "missing"};
    const Case cases[] = {
        {"the defaults", std::nullopt, false, defaults},
        {"a list with a bundle", mine, true, mine},
        {"a list without a bundle", mine, false, defaults},
        {"a bundle without a list", std::nullopt, true, defaults},
        {"an empty list with a bundle", std::vector<std::string>{}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(gradientPicture(400, 300), [&](QPPhotoEditorViewController& e) {
            // A list or a bundle alone still goes to setCustomStickers, with a missing list passed
            // as empty. When there is no list, customStickerFiles is then cleared, so a bundle by
            // itself falls back to the defaults.
            if (c.list || c.withBundle)
                e.setCustomStickers(c.list.value_or(std::vector<std::string>{}), c.withBundle ? custom : nullptr);
            if (!c.list)
                e.customStickerFiles.reset();
        });
        openTool(TOOL_STICKER);
        auto buttons = barButtons();
        ASSERT_EQ(buttons.size(), c.expected.size());
        auto scrollView = editor->qpBottomScrollView.lock();
        // Buttons are 85 points apart after a 25-point start. With 31 buttons the content is 25 +
        // 85 * 31 = 2660 points wide, and an empty list leaves just 25.
        EXPECT_EQ(scrollView->contentSize().width, 25 + 85 * double(c.expected.size()));
        EXPECT_EQ(editor->qpBottomContentView.lock()->frame().size.width, scrollView->contentSize().width);
        EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
        const double barMiddle = editor->qpBottomContentView.lock()->center().y;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->tag(), NSInteger(i));
            EXPECT_EQ(buttons[i]->frame().origin.x, 25 + 85 * double(i));
            EXPECT_EQ(buttons[i]->frame().size.width, 60);
            const double h = buttons[i]->frame().size.height;
            // Buttons are centred vertically using integer halving. A 30-point button sits 15
            // points above the middle.
            EXPECT_EQ(buttons[i]->frame().origin.y, barMiddle - int(h) / 2);
        }
        if (c.list && c.withBundle && !c.list->empty()) {
            // Twice as wide as high, twice as high as wide, missing.
            EXPECT_EQ(buttons[0]->frame().size.height, 30);
            // The width is fixed at 60, so the height follows the image's shape. 80 x 40 points
            // gives 30, 40 x 80 gives 120, and a missing image gives 0.
            EXPECT_EQ(buttons[1]->frame().size.height, 120);
            EXPECT_EQ(buttons[2]->frame().size.height, 0);
            EXPECT_FALSE(buttons[2]->currentImage());
            for (size_t i : {0, 1}) {
                // The action is fired directly rather than through a tap, so scrolling does not
                // matter.
                buttons[i]->sendActionsForControlEvents(UIControlEventTouchUpInside);
                // Added stickers are 140 points wide, with the height set by the picture's shape:
                // 140 x 70 and 140 x 280.
                EXPECT_EQ(stickers().back()->bounds().size, i == 0 ? CGSizeMake(140, 70) : CGSizeMake(140, 280));
            }
            // A missing picture adds nothing.
            buttons[2]->sendActionsForControlEvents(UIControlEventTouchUpInside);
            EXPECT_EQ(stickers().size(), 2u);
        }
        if (!c.list && !c.withBundle) {
            // The sixth default sticker, centred on the picture, showing its handles, not yet current.
            tapInBar(buttons[5]);
            ASSERT_EQ(stickers().size(), 1u);
            auto sticker = stickers()[0];
            auto image = std::dynamic_pointer_cast<UIImageView>(sticker->contentView()->subviews().at(0));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->image(), UIImage::imageNamed("qp_sticker_6", editor->resourceBundle, nullptr));
            EXPECT_EQ(sticker->center(), CGPointMake(pictureView()->bounds().size.width / 2, pictureView()->bounds().size.height / 2));
            EXPECT_FALSE(sticker->isEditingHandlesHidden());
            EXPECT_FALSE(sticker->isCurrentStickerView());
            EXPECT_FALSE(sticker->preventsPositionOutsideSuperview());
            EXPECT_FALSE(sticker->translucencySticker());
            EXPECT_TRUE(editor->shouldSnapshotView);
        }
        tapTopBar(10); // cancel: the stickers go, the picture stays
        EXPECT_TRUE(stickers().empty());
        EXPECT_FALSE(editor->shouldSnapshotView);
        // Dismissed so that the next case opens a new editor.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(StickerTools, TextBarDialogAddsWhatWasTypedAndColoursRecolourOnlyTheCurrentSticker)
{
    open(gradientPicture(400, 300));
    openTool(TOOL_TEXT);
    auto buttons = barButtons();
    ASSERT_EQ(buttons.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(buttons[i]->tag(), NSInteger(i));
        // Text-bar buttons are 80 points apart, so 16 of them end at 25 + 80 * 16 = 1305, as the
        // content width check shows.
        EXPECT_EQ(buttons[i]->frame().origin.x, 25 + 80 * double(i));
        EXPECT_TRUE(buttons[i]->currentImage());
    }
    EXPECT_EQ(editor->qpBottomScrollView.lock()->contentSize().width, 1305);

    // Cancel adds nothing.
    tapInBar(buttons[0]);
    answerTextDialog("never", "Cancel");
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_TRUE(stickers().empty());
    EXPECT_FALSE(editor->shouldSnapshotView);

    // OK adds what was typed, as the current sticker; an empty field adds an empty one.
    tapInBar(buttons[0]);
    answerTextDialog("First", "OK");
    tapInBar(buttons[0]);
    // No typing, so the field stays empty and an empty text sticker is added.
    answerTextDialog(std::nullopt, "OK");
    auto added = stickers();
    ASSERT_EQ(added.size(), 2u);
    auto label = [](const std::shared_ptr<StickerView>& s) { return std::dynamic_pointer_cast<LabelWithAdaptiveTextHeight>(s->contentView()); };
    ASSERT_TRUE(label(added[0]) && label(added[1]));
    EXPECT_EQ(label(added[0])->text(), "First");
    EXPECT_EQ(label(added[1])->text(), "");
    EXPECT_EQ(added[0]->bounds().size, CGSizeMake(300, 100));
    EXPECT_EQ(label(added[0])->numberOfLines(), 2);
    EXPECT_EQ(label(added[0])->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(label(added[0])->font()->fontName(), "Helvetica-Bold");
    EXPECT_EQ(label(added[0])->font()->pointSize(), 47.5625); // fitted at the first layout
    EXPECT_TRUE(added[0]->translucencySticker());
    EXPECT_FALSE(added[0]->isCurrentStickerView());
    EXPECT_TRUE(added[1]->isCurrentStickerView());
    EXPECT_TRUE(editor->shouldSnapshotView);

    const UIColorPtr before = label(added[0])->textColor();
    // Colour 1 is white, on the second sticker only.
    tapInBar(buttons[1]);
    EXPECT_TRUE(label(added[1])->textColor()->isEqual(*UIColor::colorWithRed(1, 1, 1, 1)));
    EXPECT_EQ(label(added[0])->textColor(), before);
    // The user touches the first (it sits under the second; move the second away first).
    input().drag({HeadlessInput::screenCenterOfView(added[1]), {HeadlessInput::screenCenterOfView(added[1]).x, 120}});
    input().tap(HeadlessInput::screenCenterOfView(added[0]));
    EXPECT_TRUE(added[0]->isCurrentStickerView());
    EXPECT_FALSE(added[1]->isCurrentStickerView());
    tapInBar(buttons[2]);
    EXPECT_TRUE(label(added[0])->textColor()->isEqual(*UIColor::colorWithRed(0, 0, 0, 1)));
    EXPECT_TRUE(label(added[1])->textColor()->isEqual(*UIColor::colorWithRed(1, 1, 1, 1)));

    // With no sticker current a colour changes nothing.
    added[0]->setIsCurrentStickerView(false);
    tapInBar(buttons[14]);
    EXPECT_TRUE(label(added[0])->textColor()->isEqual(*UIColor::colorWithRed(0, 0, 0, 1)));
}

// --- Baking ---

TEST_F(StickerTools, ApplyBakesAtTheScreensScaleEvenWithEveryStickerDeletedAndCutsTheOverhang)
{
    // Scale 2, so the preview is expected at twice the point size in pixels.
    startScreen(CGSizeMake(390, 844), 2);
    // A tall picture: its view is narrower than a text sticker's 300 points.
    const UIImagePtr picture = gradientPicture(600, 1600);
    open(picture);
    const CGRect area = pictureOnScreen();
    // A 600 x 1600 picture is fitted by height, which leaves the view narrower than a text
    // sticker's 300 points.
    ASSERT_LT(area.size.width, 300);

    // Deleted again before apply: the picture is still replaced by its screen rendering.
    openTool(TOOL_STICKER);
    // Button 0 is tapped in place, without scrolling.
    input().tap(HeadlessInput::screenCenterOfView(barButtons()[0]));
    ASSERT_EQ(stickers().size(), 1u);
    // At (18, 18) in the sticker's own coordinates, a tap deletes it, as the check below shows.
    input().tap(stickers()[0]->convertPointToView(CGPointMake(18, 18), nullptr));
    EXPECT_TRUE(stickers().empty());
    tapTopBar(20);
    EXPECT_EQ(editor->preview->size(), area.size);
    EXPECT_EQ(editor->preview->scale(), 2);
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(600, 1600));
    EXPECT_EQ(editor->hdBitmap->scale(), 1);
    // Equal size but a different bitmap shows that apply replaced the picture even with no
    // stickers.
    EXPECT_NE(editor->hdBitmap->CGImage(), picture->CGImage());
    const CGPoint middle = CGPointMake(CGRectGetMidX(area), CGRectGetMidY(area));
    EXPECT_LE(channelDistance(imagePixel(editor->hdBitmap, area, middle), imagePixel(picture, area, middle)), 3);

    // A text sticker overhangs the narrow picture: it is cut at the picture's edges.
    openTool(TOOL_TEXT);
    tapInBar(barButtons()[0]);
    answerTextDialog("WIDE TEXT", "OK");
    tapInBar(barButtons()[14]); // red
    tapTopBar(20);
    EXPECT_EQ(editor->preview->size(), area.size);
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(600, 1600));
    saveScreenshot("stickers_overhang");
    EXPECT_EQ(pictureOnScreen(), area);
    // The red text runs to both edges of the full-resolution picture.
    const CGImageRef full = editor->hdBitmap->CGImage();
    // The gradient's red never exceeds 179 and its green never drops below 90. A pixel with r
    // above 200 and g below 60 can therefore only come from the red text.
    auto redNear = [&](size_t x0, size_t x1) {
        for (size_t y = 700; y < 900; ++y)
            for (size_t x = x0; x < x1; ++x) {
                const auto p = full->pixelAt(x, y);
                if (p.r > 200 && p.g < 60 && p.b < 60)
                    return true;
            }
        return false;
    };
    // Columns 0 to 11 and 588 to 599 are the outer 12 pixels at each edge, in rows 700 to 899.
    EXPECT_TRUE(redNear(0, 12));
    EXPECT_TRUE(redNear(588, 600));
}

// Two image stickers and a typed text, moved, resized, turned and recoloured as a user does,
// end up in the preview and in the full-resolution picture the host gets, where they were.
TEST_F(StickerTools, AUsersStickersAreBakedWhereTheyWereOnScreen)
{
    startScreen(CGSizeMake(390, 844), 2);
    // Larger than its 702-pixel-wide preview on this screen.
    const UIImagePtr original = gradientPicture(1600, 1200);
    open(original);
    const CGRect area = pictureOnScreen();

    // --- Two image stickers: a heart moved left, resized and turned; sunglasses moved right. ---
    openTool(TOOL_STICKER);
    tapInBar(barButtons()[0]);
    // Both stickers are added at the picture's centre, and the sunglasses, added last, lie on top.
    tapInBar(barButtons()[3]);
    auto placed = stickers();
    ASSERT_EQ(placed.size(), 2u);
    auto heart = placed[0], glasses = placed[1];
    const CGPoint middle = HeadlessInput::screenCenterOfView(glasses);
    // The first drag moves the glasses, which lie on top, 90 points right. The second drag starts
    // from the same point, where the heart is now uncovered, and moves it 100 points left. Their
    // centres therefore end 190 points apart.
    input().drag({middle, {middle.x + 90, middle.y - 50}});
    input().drag({middle, {middle.x - 100, middle.y + 40}});
    EXPECT_NEAR(glasses->center().x - heart->center().x, 190, 1e-6);

    // The heart's handle, dragged out and round: larger and turned.
    const CGPoint handle = heart->convertPointToView(CGPointMake(122, 122), nullptr);
    std::vector<CGPoint> path;
    for (int i = 0; i <= 12; ++i)
        path.push_back(CGPointMake(handle.x + 3 * i, handle.y + 1.5 * i));
    input().drag(path, 4);
    EXPECT_GT(heart->bounds().size.width, 150);
    // atan2(b, a) is the transform's rotation angle in radians; more than 0.05 shows the drag
    // turned it.
    EXPECT_GT(std::fabs(std::atan2(heart->transform().b, heart->transform().a)), 0.05);
    // The glasses, pinched a little larger.
    input().pinch(HeadlessInput::screenCenterOfView(glasses), 60, 80);
    // hypot(a, b) is the transform's scale factor. A pinch from 60 to 80 should give about 1.33.
    EXPECT_GT(std::hypot(glasses->transform().a, glasses->transform().b), 1.2);

    // Paints the final state before the screen pixels are sampled.
    screen().runForSeconds(0.1);
    std::vector<CGPoint> points;
    // 25 grid points per sticker, 50 in all.
    for (const auto& s : {heart, glasses})
        for (CGPoint p : contentGrid(s))
            points.push_back(p);
    std::vector<CGImage::RGBA> onScreen;
    for (CGPoint p : points)
        onScreen.push_back(screenPixel(p));
    saveScreenshot("stickers_placed");

    tapTopBar(20);
    EXPECT_TRUE(stickers().empty());
    EXPECT_EQ(editor->hdBitmap->size(), CGSizeMake(1600, 1200));
    // The preview is held more tightly than the full-resolution bitmap, whose scaling from screen
    // size adds more blending.
    EXPECT_LT(meanDifference(points, onScreen, editor->preview), 12);
    EXPECT_LT(meanDifference(points, onScreen, editor->hdBitmap), 16);
    // The picture where the stickers were not is still the picture.
    const CGPoint clear = CGPointMake(area.origin.x + 12, area.origin.y + 12);
    EXPECT_LE(channelDistance(imagePixel(editor->hdBitmap, area, clear), imagePixel(original, area, clear)), 4);

    // Kept so that the red already present after the image stickers can be compared with the final
    // picture.
    const UIImagePtr withImageStickers = editor->hdBitmap;

    // --- A typed text, moved down and coloured red. ---
    openTool(TOOL_TEXT);
    tapInBar(barButtons()[0]);
    answerTextDialog("Hello!", "OK", "stickers_dialog");
    auto text = stickers().at(0);
    const CGPoint textMiddle = HeadlessInput::screenCenterOfView(text);
    // The text is moved to 60 points above the picture's bottom, away from where it was added.
    input().drag({textMiddle, {textMiddle.x, CGRectGetMaxY(area) - 60}});
    tapInBar(barButtons()[14]); // 0xFF0000
    screen().runForSeconds(0.1);
    const std::vector<CGPoint> textPoints = contentGrid(text);
    std::vector<CGImage::RGBA> textOnScreen;
    for (CGPoint p : textPoints)
        textOnScreen.push_back(screenPixel(p));
    // A 280 x 80 box, 10 points inside the 300 x 100 sticker, taken in window coordinates. The
    // text is not turned, so an axis-aligned box fits.
    const CGRect textBox = CGRectMake(text->convertPointToView(CGPointMake(10, 10), nullptr).x,
                                      text->convertPointToView(CGPointMake(10, 10), nullptr).y, 280, 80);
    saveScreenshot("stickers_text");
    // This first tap bakes the text sticker into the picture.
    tapTopBar(20);

    // Finished: the host gets the full-resolution picture with everything in it.
    tapTopBar(20);
    ASSERT_TRUE(host->image);
    EXPECT_EQ(host->image->size(), CGSizeMake(1600, 1200));
    EXPECT_LT(meanDifference(points, onScreen, host->image), 16);
    EXPECT_LT(meanDifference(textPoints, textOnScreen, host->image), 16);
    // Red text in the text's box, and no more red than the heart brought where it started.
    auto redIn = [&](const UIImagePtr& image, CGRect box) {
        int red = 0;
        for (CGFloat y = box.origin.y; y < CGRectGetMaxY(box); y += 2)
            for (CGFloat x = box.origin.x; x < CGRectGetMaxX(box); x += 2) {
                const auto p = imagePixel(image, area, CGPointMake(x, y));
                red += p.r > 200 && p.g < 60 && p.b < 60;
            }
        return red;
    };
    EXPECT_GT(redIn(host->image, textBox), 40);
    // A 200 x 60 box around where the text first appeared. Allowing only 4 more red samples than
    // before the text was added shows the text left that spot.
    const CGRect start = CGRectMake(textMiddle.x - 100, textMiddle.y - 30, 200, 60);
    EXPECT_LE(redIn(host->image, start), redIn(withImageStickers, start) + 4);
}

} // namespace
