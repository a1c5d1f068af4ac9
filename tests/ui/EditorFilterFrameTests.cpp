// The editor's filter and frame tools used as a user and a host use them on the headless screen: the bar of
// thumbnails or frame icons, a tap showing the tool's base picture through that lookup or under
// that frame, cancel and apply, and the full-resolution picture the host receives.

#include "QPPhotoEditorSDK/QPPhotoEditorSDK.h"

#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorFrameUtils.h"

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
#include <cstring>
#include <optional>

namespace {

// A photo-like picture: smooth colour over the whole cube, so every lookup changes it.
UIImagePtr photo(size_t width, size_t height)
{
    auto pixels = CGPixelBuffer::createUninitialized(width, height);
    for (size_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels->row(y));
        for (size_t x = 0; x < width; ++x) {
            const uint32_t r = uint32_t(x * 255 / (width - 1)), g = uint32_t(y * 255 / (height - 1));
            const uint32_t b = uint32_t((x + y) * 255 / (width + height - 2));
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return UIImage::imageWithCGImage(CGImage::createWithPixels(std::move(pixels)));
}

bool samePixels(const UIImagePtr& a, const UIImagePtr& b)
{
    if (!a || !b || !a->CGImage() || !b->CGImage())
        return false;
    const CGImageRef &x = a->CGImage(), &y = b->CGImage();
    if (x->width() != y->width() || x->height() != y->height())
        return false;
    for (size_t row = 0; row < x->height(); ++row)
        if (std::memcmp(x->row(row), y->row(row), x->width() * 4) != 0)
            return false;
    return true;
}

class RecordingHost : public QPPhotoEditorViewControllerDelegate {
public:
    UIImagePtr image;
    int finished = 0;
    void qpPhotoEditorFinishedWithImage(const std::shared_ptr<QPPhotoEditorViewController>&, const UIImagePtr& result) override
    {
        ++finished;
        image = result;
    }
    void qpPhotoEditorCanceled(const std::shared_ptr<QPPhotoEditorViewController>&) override {}
};

class EditorLooks : public testing::Test {
public:
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<QPPhotoEditorViewController> editor;

    void settle() { m_screen->runForSeconds(1.5); }

    void present(const UIImagePtr& image)
    {
        editor = QPPhotoEditorViewController::initWithImage(image, std::nullopt);
        ASSERT_TRUE(editor);
        editor->setDelegate(host);
        editor->setModalPresentationStyle(UIModalPresentationFullScreen);
        root->presentViewController(editor, true);
        settle();
    }

    UIViewPtr barView(NSInteger tag) { return editor->qpBottomContentView.lock()->viewWithTag(tag); }
    UIViewPtr topBarButton(NSInteger tag) { return editor->qpTopStackView.lock()->viewWithTag(tag); }
    UIImagePtr shown() { return editor->qpPhotoEditorImageView.lock()->image(); }

    // Taps the view, first scrolling the bar with a finger until it is on screen.
    void tap(const UIViewPtr& view)
    {
        ASSERT_TRUE(view && view->window());
        const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
        for (int attempt = 0; attempt < 12; ++attempt) {
            const CGPoint centre = HeadlessInput::screenCenterOfView(view);
            if (centre.x > 30 && centre.x < width - 30)
                break;
            const CGFloat shift = std::clamp(centre.x - width / 2, -width / 2, width / 2);
            m_input->drag({{width / 2 + shift / 2, centre.y}, {width / 2 - shift / 2, centre.y}});
            settle();
        }
        ASSERT_TRUE(m_input->tapView(view));
        settle();
    }
    void tapTool(int32_t tool) { tap(barView(2 * tool)); }
    void cancel() { tap(topBarButton(10)); }
    void apply() { tap(topBarButton(20)); }

protected:
    void SetUp() override
    {
        m_savedSize = UIScreen::mainScreen()->bounds().size;
        m_savedScale = UIScreen::mainScreen()->scale();
        UIScreen::setMainScreenSize(CGSizeMake(390, 844), 1);
        m_screen.emplace();
        m_input.emplace(*m_screen);
        root = std::make_shared<UIViewController>();
        m_screen->window()->setRootViewController(root);
        settle();
    }
    void TearDown() override
    {
        UIEventDispatcher::shared().cancelAllTouches(MediaClock::now());
        if (root->presentedViewController()) {
            root->dismissViewControllerAnimated(false);
            settle();
        }
        m_screen->window()->setRootViewController(nullptr);
        root.reset();
        editor.reset();
        m_input.reset();
        m_screen.reset();
        UIScreen::setMainScreenSize(m_savedSize, m_savedScale);
    }

private:
    std::optional<HeadlessScreen> m_screen;
    std::optional<HeadlessInput> m_input;
    CGSize m_savedSize;
    CGFloat m_savedScale = 1;
};

TEST_F(EditorLooks, AUserTriesAFilterCancelsItThenAppliesIt)
{
    const UIImagePtr original = photo(1600, 1200);
    present(original);
    const UIImagePtr hd = editor->hdBitmap;

    tapTool(TOOL_FILTER);
    EXPECT_EQ(editor->toolType, TOOL_FILTER);
    EXPECT_EQ(editor->filterIdValue, -1);
    for (NSInteger tag = 1; tag <= 40; ++tag)
        EXPECT_TRUE(std::dynamic_pointer_cast<UIButton>(barView(tag))) << tag;
    EXPECT_EQ(editor->qpBottomScrollView.lock()->contentSize().width, 3380);

    // Thumbnail 7: the preview through lookup 7.
    const UIImagePtr base = editor->preview;
    tap(barView(7));
    EXPECT_EQ(editor->filterIdValue, 7);
    const UIImagePtr throughSeven = QPPhotoEditorFilterUtils::outputImageWithFilterName(7, base);
    EXPECT_TRUE(samePixels(shown(), throughSeven));
    EXPECT_FALSE(samePixels(shown(), base));

    // Cancel: the preview again, the full-resolution picture untouched.
    cancel();
    EXPECT_EQ(shown(), base);
    EXPECT_EQ(editor->hdBitmap, hd);

    // Again, and apply: the screen keeps the result, the full-resolution picture goes through
    // lookup 7 too.
    tapTool(TOOL_FILTER);
    tap(barView(7));
    apply();
    EXPECT_TRUE(samePixels(shown(), throughSeven));
    apply(); // the main bar's apply hands the picture over
    ASSERT_EQ(host->finished, 1);
    ASSERT_TRUE(host->image);
    EXPECT_EQ(host->image->size(), CGSizeMake(1600, 1200));
    EXPECT_TRUE(samePixels(host->image, QPPhotoEditorFilterUtils::outputImageWithFilterName(7, hd)));
}

TEST_F(EditorLooks, OnlyTheLastThumbnailCountsAndApplyWithoutATapChangesNothing)
{
    present(photo(900, 1200));
    const UIImagePtr hd = editor->hdBitmap;

    tapTool(TOOL_FILTER);
    apply();
    EXPECT_EQ(editor->hdBitmap, hd);

    // 3, then 7, then 3: filters never stack within the tool.
    tapTool(TOOL_FILTER);
    const UIImagePtr base = editor->preview;
    for (NSInteger tag : {3, 7, 3})
        tap(barView(tag));
    EXPECT_EQ(editor->filterIdValue, 3);
    EXPECT_TRUE(samePixels(shown(), QPPhotoEditorFilterUtils::outputImageWithFilterName(3, base)));
    apply();
    EXPECT_TRUE(samePixels(editor->hdBitmap, QPPhotoEditorFilterUtils::outputImageWithFilterName(3, hd)));

    // A second filter tool starts from what is on screen, so looks stack across tools.
    const UIImagePtr filtered = shown();
    tapTool(TOOL_FILTER);
    EXPECT_EQ(editor->preview, filtered);
    EXPECT_EQ(editor->filterIdValue, -1);
}

TEST_F(EditorLooks, AUserTriesFramesAndTheHostGetsTheLastOneAtFullResolution)
{
    const UIImagePtr original = photo(1600, 1200);
    present(original);
    const UIImagePtr hd = editor->hdBitmap;

    // Apply without a tap changes nothing.
    tapTool(TOOL_FRAME);
    EXPECT_EQ(editor->toolType, TOOL_FRAME);
    EXPECT_EQ(editor->frameIdValue, -1);
    EXPECT_EQ(editor->qpBottomScrollView.lock()->contentSize().width, 1635);
    apply();
    EXPECT_EQ(editor->hdBitmap, hd);

    // 3, then 7, then 3: only the last shows, over the untouched base picture.
    tapTool(TOOL_FRAME);
    const UIImagePtr base = editor->preview;
    for (NSInteger tag = 1; tag <= 19; ++tag)
        EXPECT_TRUE(std::dynamic_pointer_cast<UIButton>(barView(tag))) << tag;
    for (NSInteger tag : {3, 7, 3})
        tap(barView(tag));
    EXPECT_EQ(editor->frameIdValue, 3);
    EXPECT_TRUE(samePixels(shown(), QPPhotoEditorFrameUtils::outputImageWithFrameId(3, base)));
    EXPECT_FALSE(samePixels(shown(), base));

    // Cancel drops it; a second try with apply keeps it and lays it over the full-resolution
    // picture too.
    cancel();
    EXPECT_EQ(shown(), base);
    EXPECT_EQ(editor->hdBitmap, hd);
    tapTool(TOOL_FRAME);
    tap(barView(12));
    apply();
    apply();
    ASSERT_EQ(host->finished, 1);
    ASSERT_TRUE(host->image);
    EXPECT_EQ(host->image->size(), CGSizeMake(1600, 1200));
    EXPECT_TRUE(samePixels(host->image, QPPhotoEditorFrameUtils::outputImageWithFrameId(12, hd)));
}

} // namespace
