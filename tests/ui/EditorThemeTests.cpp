// A host's theme dictionary on the real editor, as a user sees it on the headless screen: the
// editor screen's colours and icons (with hidden tools), the orientation tool's icons, and the
// main bar as a tool's cancel brings it back (editor_themed_*.png next to the test program).

#include "QPPhotoEditorThemeManager.h"
#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "backends/headless/HeadlessInput.h"
#include "backends/headless/HeadlessScreen.h"
#include "coregraphics/CGPixelBuffer.h"
#include "foundation/MediaClock.h"
#include "uikit/UIButton.h"
#include "uikit/UIEventDispatcher.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// width x height opaque pixels of 0xRRGGBB, with a white ring so the icon reads as one on screen.
UIImagePtr iconPicture(size_t side, uint32_t rgb)
{
    // Every pixel is written in the loops below, so nothing uninitialised reaches the image.
    auto pixels = CGPixelBuffer::createUninitialized(side, side);
    // The centre in pixel coordinates: for side 44 it is 21.5, and the white ring covers radii
    // above 13.2 and below 17.6.
    const double c = (side - 1) / 2.0;
    for (size_t y = 0; y < side; ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < side; ++x) {
            const double r = std::hypot(x - c, y - c);
            // Alpha is forced opaque; pixels in the ring are white and all others take the given
            // colour.
            const uint32_t word = 0xFF000000u | (r > side * 0.30 && r < side * 0.40 ? 0xFFFFFFu : rgb);
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)), 1, UIImageOrientationUp);
}

UIImagePtr photo(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = pixels->row(y);
        for (size_t x = 0; x < width; ++x) {
            // A gradient with red running from 60 across x, green from 90 down y, and blue fixed
            // at 0xB0; the integer division keeps each channel below 256, e.g. x = 800 of 1600
            // gives red 60 + 75 = 135.
            const uint32_t word = 0xFF000000u | uint32_t(60 + x * 150 / width) << 16 | uint32_t(90 + y * 120 / height) << 8 | 0xB0u;
            std::memcpy(row + x * 4, &word, 4);
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)), 1, UIImageOrientationUp);
}

// Alpha is ignored; each colour channel must lie within the tolerance, so 0x1E2A44 matches a pixel
// whose red is 33 at tolerance 3.
bool near(const CGImage::RGBA& p, uint32_t rgb, int tolerance = 3)
{
    return std::abs(p.r - int(rgb >> 16 & 0xFF)) <= tolerance && std::abs(p.g - int(rgb >> 8 & 0xFF)) <= tolerance &&
           std::abs(p.b - int(rgb & 0xFF)) <= tolerance;
}

// A null colour on either side counts as a mismatch, so an unset colour fails the check instead of
// being dereferenced.
bool sameColour(const UIColorPtr& a, const UIColorPtr& b) { return a && b && a->isEqual(*b); }

UIColorPtr rgbColour(uint32_t rgb)
{
    // Maps each 0..255 byte to 0..1 with full alpha, e.g. kBackground's red 0x1E becomes 30/255.
    return UIColor::colorWithRed((rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1);
}

constexpr uint32_t kBackground = 0x1E2A44, kHeader = 0x7A1F3D, kText = 0xFFD166;

// One colour per tool, far enough apart to tell on screen.
constexpr std::array<uint32_t, 16> kToolColours = {
    0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4, 0x46F0F0, 0xF032E6, 0xBCF60C,
    0x008080, 0x9A6324, 0x800000, 0xAAFFC3, 0x808000, 0x000075, 0xFABEBE, 0xFFE119,
};

// The index into this table is used as the tool number: toolIcons[TOOL_DRAW], kToolColours[tool]
// and the bar tag 2 * tool all rely on this order.
const std::array<const std::string*, 16>& toolKeys()
{
    static const std::array<const std::string*, 16> keys = {
        &QP_ICON_FILTER,     &QP_ICON_FRAME,      &QP_ICON_ROUND,     &QP_ICON_EXPOSURE,
        &QP_ICON_CONTRAST,   &QP_ICON_VIGNETTE,   &QP_ICON_CROP,      &QP_ICON_CIRCLE,
        &QP_ICON_ORIENTATION, &QP_ICON_SATURATION, &QP_ICON_SHARPNESS, &QP_ICON_WARMTH,
        &QP_ICON_PIXELATE,   &QP_ICON_DRAW,       &QP_ICON_STICKER,   &QP_ICON_TEXT,
    };
    return keys;
}

class EditorTheme : public testing::Test {
public:
    HeadlessScreen& screen() { return *m_screen; }
    HeadlessInput& input() { return *m_input; }

    // root presents the editor; editor holds only the most recently presented editor.
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<QPPhotoEditorViewController> editor;

    // The host's icons, made once per test so that identity tells which one a button shows.
    std::array<UIImagePtr, 16> toolIcons;
    // Distinct colours and sizes keep these apart from the tool icons, and since each test gets a
    // new fixture, pointer equality with these images proves which one a button shows.
    UIImagePtr cancelIcon = iconPicture(44, 0x00FFAA), applyIcon = iconPicture(44, 0xFF00AA);
    UIImagePtr leftIcon = iconPicture(60, 0x2255FF), verticalIcon = iconPicture(60, 0xFF5522);

    // Each call makes new colour objects, so colours are compared with sameColour while images are
    // compared by identity.
    NSDictionaryPtr hostTheme()
    {
        NSDictionary entries{
            {QP_BACKGROUND_COLOR, rgbColour(kBackground)}, {QP_HEADER_COLOR, rgbColour(kHeader)},
            {QP_TEXT_COLOR, rgbColour(kText)},            {QP_ICON_CANCEL, cancelIcon},
            {QP_ICON_APPLY, applyIcon},                   {QP_ICON_ORIENTATION_LEFT, leftIcon},
            {QP_ICON_ORIENTATION_VERTICAL, verticalIcon},
        };
        // Adds the 16 tool icons after the fixed entries, keyed through toolKeys so icon i belongs
        // to tool i.
        for (size_t tool = 0; tool < toolIcons.size(); ++tool)
            entries[*toolKeys()[tool]] = toolIcons[tool];
        return std::make_shared<const NSDictionary>(std::move(entries));
    }

    // The old screen is stopped before the size changes, and the size is set before the screen and
    // its input are made so that they start at the new geometry.
    void startScreen(CGSize size, CGFloat scale)
    {
        stopScreen();
        UIScreen::setMainScreenSize(size, scale);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        settle();
    }
    // Advances the screen by 1.5 seconds so that presentations, dismissals and scrolls have run
    // before the next check.
    void settle() { screen().runForSeconds(1.5); }

    // The 1600 x 1200 landscape photo leaves free space above it when fitted to the portrait
    // picture area, which the first test needs.
    void present(const NSDictionaryPtr& theme, const std::vector<int32_t>& hidden)
    {
        editor = QPPhotoEditorViewController::initWithImage(photo(1600, 1200), hidden);
        // A failed ASSERT here returns only from this helper and the test body goes on.
        ASSERT_TRUE(editor);
        editor->setQpDataBundle(theme);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        root->presentViewController(editor, true);
        settle();
    }

    UIViewPtr content() { return editor->qpBottomContentView.lock(); }
    // Searches only the direct subviews of the bottom content view; returns null when no view has
    // the tag or the one that does is not a button.
    std::shared_ptr<UIButton> barButton(NSInteger tag)
    {
        for (const UIViewPtr& view : content()->subviews())
            if (view->tag() == tag)
                return std::dynamic_pointer_cast<UIButton>(view);
        return nullptr;
    }
    // viewWithTag also searches nested views; the tests use tag 10 for cancel and 20 for apply.
    std::shared_ptr<UIButton> topBarButton(NSInteger tag)
    {
        return std::dynamic_pointer_cast<UIButton>(editor->qpTopStackView.lock()->viewWithTag(tag));
    }

    // Taps the view, first scrolling the bar with a finger until it is on screen.
    void tap(const UIViewPtr& view)
    {
        ASSERT_TRUE(view && view->window());
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        // At most six drags; if the view is still off screen after that, the tap is attempted
        // anyway.
        for (int attempt = 0; attempt < 6; ++attempt) {
            const CGPoint centre = HeadlessInput::screenCenterOfView(view);
            // A 30-point margin on each side keeps the tap from landing on a partly hidden button.
            if (centre.x > 30 && centre.x < width - 30)
                break;
            // The finger moves by shift, clamped to half the width: on a 390-point screen, a
            // centre at x 500 gives shift 195, a drag from 292.5 to 97.5, and the bar scrolls its
            // content left.
            const CGFloat shift = std::clamp(centre.x - width / 2, -width / 2, width / 2);
            input().drag({{width / 2 + shift / 2, centre.y}, {width / 2 - shift / 2, centre.y}});
            settle();
        }
        // The tap must be delivered to this view.
        ASSERT_TRUE(input().tapView(view));
        settle();
    }

    // The screen's pixel at a point of `view`.
    CGImage::RGBA pixelIn(const UIViewPtr& view, CGPoint point)
    {
        // Pending drawing is flushed first so the screenshot shows the current state.
        screen().runUntilIdle();
        auto shot = screen().screenshot();
        // A null target view converts to window coordinates, which equal screen points here.
        const CGPoint p = view->convertPointToView(point, nullptr);
        const CGFloat scale = UIScreen::mainScreen()->scale();
        // Points are multiplied by the screen scale and truncated, so at scale 3 the point (1,1)
        // reads pixel (3,3).
        return shot ? shot->pixelAt(size_t(p.x * scale), size_t(p.y * scale)) : CGImage::RGBA{};
    }

    // Every caption of the main bar in the text colour, every shown tool's button with its icon.
    void expectThemedMainBar(const std::vector<int32_t>& hidden)
    {
        for (const UIViewPtr& view : content()->subviews())
            if (auto caption = std::dynamic_pointer_cast<UILabel>(view)) {
                EXPECT_TRUE(sameColour(caption->textColor(), rgbColour(kText))) << "caption " << caption->tag();
            }
        // Main-bar buttons sit at even tags, 2 * tool; a hidden tool must have no button at all.
        for (int32_t tool = 0; tool < 16; ++tool) {
            auto button = barButton(2 * tool);
            const bool isHidden = std::find(hidden.begin(), hidden.end(), tool) != hidden.end();
            // Fails both when a shown tool lacks a button and when a hidden tool has one.
            EXPECT_EQ(!button, isHidden) << "tool " << tool;
            if (button) {
                EXPECT_EQ(button->imageForState(UIControlStateNormal), toolIcons[size_t(tool)]) << "tool " << tool;
            }
        }
        // A hidden tool's icon is on no view of the bar.
        for (const UIViewPtr& view : content()->subviews())
            if (auto button = std::dynamic_pointer_cast<UIButton>(view))
                for (int32_t tool : hidden)
                    EXPECT_NE(button->imageForState(UIControlStateNormal), toolIcons[size_t(tool)]) << "button " << button->tag();
    }

protected:
    // The screen geometry and the shared theme are process-wide, so they are saved or reset before
    // each test.
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        *QPPhotoEditorThemeManager::sharedThemeManager() = QPPhotoEditorThemeManager();
        // Tool icons are 60 pixels, larger than the 44-pixel cancel and apply icons.
        for (size_t tool = 0; tool < toolIcons.size(); ++tool)
            toolIcons[tool] = iconPicture(60, kToolColours[tool]);
        startScreen(CGSizeMake(390, 844), 1);
    }
    void TearDown() override
    {
        // The editor and screen go before the saved geometry is restored.
        stopScreen();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
        // The theme outlives every editor: leave the defaults to the next test.
        *QPPhotoEditorThemeManager::sharedThemeManager() = QPPhotoEditorThemeManager();
    }

private:
    void stopScreen()
    {
        // A no-op before the first screen exists and after a screen has been stopped.
        if (!m_screen)
            return;
        // Cancels touches first, so no finger stays down into the next screen.
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root && root->presentedViewController()) {
            // An unanimated dismissal lets the editor leave before the window loses its root.
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        editor.reset();
        // The input is released before the screen it was made with.
        m_input.reset();
        m_screen.reset();
    }

    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

} // namespace

TEST_F(EditorTheme, AHostsDictionaryColoursAndIconifiesTheEditorScreen)
{
    struct Case {
        const char* file;
        CGSize size;
        CGFloat scale;
        std::vector<int32_t> hidden;
    };
    // Hiding the filter tool leaves tag 0 to no button: its icon must land nowhere.
    const Case cases[] = {
        {"editor_themed_390x844", CGSizeMake(390, 844), 3, {TOOL_FILTER, TOOL_CONTRAST}},
        {"editor_themed_375x667", CGSizeMake(375, 667), 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets its own screen at its size and scale; startScreen also dismisses what the
        // previous case left.
        startScreen(c.size, c.scale);
        present(hostTheme(), c.hidden);

        // The picture area is the image view's superview.
        EXPECT_TRUE(sameColour(editor->qpPhotoEditorImageView.lock()->superview()->backgroundColor(), rgbColour(kBackground)));
        for (const UIViewPtr& view : editor->qpTopStackView.lock()->subviews())
            EXPECT_TRUE(sameColour(view->backgroundColor(), rgbColour(kHeader)));
        EXPECT_TRUE(sameColour(editor->qpBottomScrollView.lock()->backgroundColor(), rgbColour(kHeader)));
        EXPECT_TRUE(sameColour(editor->qpTopTitleView.lock()->textColor(), rgbColour(kText)));
        expectThemedMainBar(c.hidden);
        EXPECT_EQ(topBarButton(10)->imageForState(UIControlStateNormal), cancelIcon);
        EXPECT_EQ(topBarButton(20)->imageForState(UIControlStateNormal), applyIcon);

        // On screen: the picture area beside the fitted landscape photo, the bars, the first icon.
        auto imageView = editor->qpPhotoEditorImageView.lock();
        auto pictureArea = imageView->superview();
        const CGPoint fittedTop = imageView->convertPointToView(CGPointZero, pictureArea);
        // The sampled row y = 2 must lie above the fitted photo, so the photo's top must be lower
        // than that.
        ASSERT_GT(fittedTop.y, 4) << "the landscape photo leaves the picture area's top free";
        EXPECT_TRUE(near(pixelIn(pictureArea, CGPointMake(pictureArea->bounds().size.width / 2, 2)), kBackground));
        auto title = editor->qpTopTitleView.lock();
        EXPECT_TRUE(near(pixelIn(title, CGPointMake(1, 1)), kHeader));
        auto bottomBar = editor->qpBottomScrollView.lock();
        // A scroll view's bounds start at contentOffset, so adding 1 samples the visible left edge
        // even after scrolling.
        EXPECT_TRUE(near(pixelIn(bottomBar, CGPointMake(bottomBar->contentOffset().x + 1, 1)), kHeader));
        // The first case hides TOOL_FILTER, so TOOL_FRAME leads the bar; the second hides nothing.
        const int32_t firstShown = c.hidden.empty() ? TOOL_FILTER : TOOL_FRAME;
        auto first = barButton(2 * firstShown);
        // Tolerance 8 allows for scaling of the icon on screen; the centre pixel is the fill
        // colour, not the white ring.
        EXPECT_TRUE(near(pixelIn(first, CGPointMake(first->bounds().size.width / 2, first->bounds().size.height / 2)),
                         kToolColours[size_t(firstShown)], 8));
        EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/" + c.file + ".png"));
        // The screen stays running for the next case, which starts a new one anyway.
        root->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(EditorTheme, TheOrientationToolTakesTheThemesIconsAndCancelBringsBackTheThemedBar)
{
    present(hostTheme(), {});
    const NSBundlePtr bundle = editor->resourceBundle;
    ASSERT_TRUE(bundle);

    // The orientation tool replaces the main bar with exactly four buttons tagged 0 to 3.
    tap(barButton(2 * TOOL_ORIENTATION));
    ASSERT_EQ(content()->subviews().size(), 4u);
    // Left and vertical from the theme; right and horizontal keep the bundle's pictures.
    const std::array<UIImagePtr, 4> expected = {
        leftIcon, UIImage::imageNamed("qp_orientation_2", bundle, nullptr),
        UIImage::imageNamed("qp_orientation_3", bundle, nullptr), verticalIcon};
    for (size_t i = 0; i < 4; ++i) {
        auto button = barButton(NSInteger(i));
        ASSERT_TRUE(button) << i;
        // Guards against a missing bundle picture, which would otherwise let a null button image
        // match a null expectation.
        ASSERT_TRUE(expected[i]) << i;
        // For the bundle pictures, identity holds only if imageNamed hands back the same image
        // object the button was given.
        EXPECT_EQ(button->imageForState(UIControlStateNormal), expected[i]) << i;
    }
    auto left = barButton(0);
    // At (30,30) the left button shows the fill colour of the theme's left icon, inside the ring.
    EXPECT_TRUE(near(pixelIn(left, CGPointMake(30, 30)), 0x2255FF, 8));
    EXPECT_TRUE(screen().writePNG(std::string(ZYM_TEST_OUTPUT_DIR) + "/editor_themed_orientation.png"));

    // Tag 10 is the cancel button, which closes the orientation tool and rebuilds the main bar.
    tap(topBarButton(10));
    expectThemedMainBar({});
    auto bottomBar = editor->qpBottomScrollView.lock();
    EXPECT_TRUE(near(pixelIn(bottomBar, CGPointMake(bottomBar->contentOffset().x + 1, 1)), kHeader));
}

TEST_F(EditorTheme, ASecondEditorWithoutADictionaryKeepsTheFirstHostsTheme)
{
    present(hostTheme(), {});
    root->dismissViewControllerAnimated(false);
    settle();

    // Another host passes only a text colour: that changes, the rest stays.
    present(std::make_shared<const NSDictionary>(NSDictionary{{QP_TEXT_COLOR, UIColor::greenColor()}}), {});
    EXPECT_TRUE(sameColour(editor->qpTopTitleView.lock()->textColor(), UIColor::greenColor()));
    EXPECT_TRUE(sameColour(editor->qpBottomScrollView.lock()->backgroundColor(), rgbColour(kHeader)));
    EXPECT_EQ(barButton(2 * TOOL_DRAW)->imageForState(UIControlStateNormal), toolIcons[TOOL_DRAW]);
    root->dismissViewControllerAnimated(false);
    settle();

    // A null dictionary leaves the theme untouched, and the hidden draw tool still leaves the
    // other icons in place.
    present(nullptr, {TOOL_DRAW});
    EXPECT_TRUE(sameColour(editor->qpTopTitleView.lock()->textColor(), UIColor::greenColor()));
    EXPECT_TRUE(sameColour(editor->qpPhotoEditorImageView.lock()->superview()->backgroundColor(), rgbColour(kBackground)));
    EXPECT_EQ(barButton(2 * TOOL_TEXT)->imageForState(UIControlStateNormal), toolIcons[TOOL_TEXT]);
    EXPECT_FALSE(barButton(2 * TOOL_DRAW));
    // The apply icon from the first host is still present two editors later.
    EXPECT_EQ(topBarButton(20)->imageForState(UIControlStateNormal), applyIcon);
}
