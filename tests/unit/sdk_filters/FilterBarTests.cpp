// The filter bar on a bar built in code: 40 thumbnails laid out at their pitch, each through its
// own lookup, with lookup 13 missing from this program's bundle.

#include "FilterTestSupport.h"
#include "QPPhotoEditorFilterUtils.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "QPPhotoEditorUIUtils.h"

#include "uikit/UIButton.h"
#include "uikit/UIScrollView.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace filtertest;

namespace {

// True only when both images exist, share a size and match byte for byte; each row compares width
// * 4 bytes, so pixels are taken as four bytes each.
bool samePixels(const UIImagePtr& a, const UIImagePtr& b)
{
    if (!a || !b)
        return false;
    const CGImageRef &x = a->CGImage(), &y = b->CGImage();
    if (x->width() != y->width() || x->height() != y->height())
        return false;
    for (size_t row = 0; row < x->height(); ++row)
        if (std::memcmp(x->row(row), y->row(row), x->width() * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(FilterBar, FortyThumbnailsTaggedOneToFortyAtTheirPitch)
{
    auto editor = std::make_shared<QPPhotoEditorViewController>();
    auto scrollView = UIView::make<UIScrollView>(CGRectMake(0, 700, 390, 100));
    auto content = UIView::make(CGRectMake(0, 10, 1200, 80)); // centre y 50
    scrollView->addSubview(content);
    scrollView->setContentSize(CGSizeMake(1200, 80));
    // A non-zero offset, so the check at the end proves the builder scrolls the bar back to the
    // start.
    scrollView->setContentOffset(CGPointMake(300, 0), false);
    editor->qpBottomScrollView = scrollView;
    editor->qpBottomContentView = content;

    // A gradient over all three components, so any lookup that changes colours makes its thumbnail
    // differ from the plain crop.
    const UIImagePtr picture = pictureOf(300, 200, [](size_t x, size_t y) -> Pixel {
        return {uint8_t(x * 255 / 299), uint8_t(y * 255 / 199), uint8_t(255 - x * 255 / 299)};
    });
    // The missing lookup's warning goes to stderr; it is captured here and checked at the end.
    testing::internal::CaptureStderr();
    const auto buttons = QPPhotoEditorUIUtils::createFilterButtons(editor, picture);
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_EQ(buttons.size(), 40u);
    // The unfiltered 64 x 64 centre crop; each thumbnail is expected to be this crop run through
    // its lookup.
    const UIImagePtr plain = QPPhotoEditorFilterUtils::centerCropImage(picture);
    for (int32_t i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        const auto& button = buttons[size_t(i - 1)];
        EXPECT_EQ(button->tag(), i);
        // Pitch of 84 from x 20; y 18 centres the 64-point button on the content's centre line at
        // 50. For button 40: 20 + 84 * 39 = 3296.
        EXPECT_EQ(button->frame(), CGRectMake(20 + 84 * (i - 1), 50 - 32, 64, 64));
        EXPECT_TRUE(button->titleForState(UIControlStateNormal).value_or("").empty());
        const UIImagePtr thumbnail = button->imageForState(UIControlStateNormal);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->size(), CGSizeMake(64, 64));
        // Each thumbnail through its own lookup; the missing one shows the plain picture.
        EXPECT_EQ(samePixels(thumbnail, plain), i == 13);
        if (i != 13) {
            EXPECT_TRUE(samePixels(thumbnail, QPPhotoEditorFilterUtils::outputImageWithFilterName(i, plain)));
        }
    }
    EXPECT_EQ(buttons.back()->frame().origin.x, 3296);
    // The last origin 3296 plus its 64 width plus a 20 margin gives 3380.
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(3380, 80));
    // The content view is moved to y 0 and widened to the same 3380.
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, 3380, 80));
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    // Nothing is added to the bar by the builder.
    EXPECT_TRUE(content->subviews().empty());
    EXPECT_NE(log.find("Invalid colorLUT"), std::string::npos);
}
