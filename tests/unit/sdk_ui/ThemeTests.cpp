// The shared theme: defaults, unpacking a host's dictionary, and applying it to the editor screen
// and to the orientation tool's icons.

#include "QPPhotoEditorThemeManager.h"
#include "QPPhotoEditorUIUtils.h"
#include "SdkUiTestSupport.h"

#include "QPPhotoEditorSDK/QPPhotoEditorConstants.h"
#include "QPPhotoEditorSDK/QPPhotoEditorViewController.h"
#include "uikit/UIImageView.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIStackView.h"

#include <functional>

using namespace sdkui;

namespace {

using Theme = QPPhotoEditorThemeManager;

// Compares colours by value through isEqual. A null colour on either side makes the result false
// rather than a crash. EXPECT_EQ on the pointers would compare identity instead.
bool sameColour(const UIColorPtr& a, const UIColorPtr& b) { return a && b && a->isEqual(*b); }

// unpackThemeData takes a shared pointer to a const dictionary, so the entries are moved into one.
NSDictionaryPtr dictionary(NSDictionary entries) { return std::make_shared<const NSDictionary>(std::move(entries)); }

// The shared theme outlives every test: each starts and ends with the defaults.
class SharedTheme : public testing::Test {
protected:
    // Copy-assigns a fresh default Theme into the shared object. Any pointer to it held elsewhere
    // stays valid and sees the reset state.
    void SetUp() override { *Theme::sharedThemeManager() = Theme(); }
    void TearDown() override { *Theme::sharedThemeManager() = Theme(); }
};

// key points at the global key string instead of copying it, so its value at the time of use is
// read. get is the matching accessor.
struct ColourProperty {
    const std::string* key;
    std::function<UIColorPtr(const Theme&)> get;
};
struct IconProperty {
    const std::string* key;
    std::function<UIImagePtr(const Theme&)> get;
};

// Built once per process. It holds the 3 colour keys, which together with the 22 icon keys make
// the 25 keys used below.
const std::vector<ColourProperty>& colourProperties()
{
    static const std::vector<ColourProperty> properties = {
        {&QP_BACKGROUND_COLOR, &Theme::backgroundColor},
        {&QP_HEADER_COLOR, &Theme::headerColor},
        {&QP_TEXT_COLOR, &Theme::textColor},
    };
    return properties;
}

const std::vector<IconProperty>& iconProperties()
{
    static const std::vector<IconProperty> properties = {
        {&QP_ICON_FILTER, &Theme::filterIcon},
        {&QP_ICON_FRAME, &Theme::frameIcon},
        {&QP_ICON_ROUND, &Theme::roundIcon},
        {&QP_ICON_EXPOSURE, &Theme::exposureIcon},
        {&QP_ICON_CONTRAST, &Theme::contrastIcon},
        {&QP_ICON_VIGNETTE, &Theme::vignetteIcon},
        {&QP_ICON_CROP, &Theme::cropIcon},
        {&QP_ICON_CIRCLE, &Theme::circleIcon},
        {&QP_ICON_ORIENTATION, &Theme::orientationIcon},
        {&QP_ICON_SATURATION, &Theme::saturationIcon},
        {&QP_ICON_SHARPNESS, &Theme::sharpnessIcon},
        {&QP_ICON_WARMTH, &Theme::warmthIcon},
        {&QP_ICON_PIXELATE, &Theme::pixelateIcon},
        {&QP_ICON_DRAW, &Theme::drawIcon},
        {&QP_ICON_STICKER, &Theme::stickerIcon},
        {&QP_ICON_TEXT, &Theme::textIcon},
        {&QP_ICON_APPLY, &Theme::applyIcon},
        {&QP_ICON_CANCEL, &Theme::cancelIcon},
        {&QP_ICON_ORIENTATION_LEFT, &Theme::orientationLeftIcon},
        {&QP_ICON_ORIENTATION_RIGHT, &Theme::orientationRightIcon},
        {&QP_ICON_ORIENTATION_HORIZONTAL, &Theme::orientationHorizontalIcon},
        {&QP_ICON_ORIENTATION_VERTICAL, &Theme::orientationVerticalIcon},
    };
    return properties;
}

// The header colour's components are compared exactly as doubles, so the defaults must be stored
// as these literals.
void expectDefaults(const Theme& theme)
{
    EXPECT_TRUE(sameColour(theme.backgroundColor(), UIColor::blackColor()));
    EXPECT_TRUE(sameColour(theme.textColor(), UIColor::whiteColor()));
    const UIColorPtr header = theme.headerColor();
    // If the header is null, this ASSERT ends only this helper; the icon checks below are skipped
    // but the calling test continues.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->red(), 0.153);
    EXPECT_EQ(header->green(), 0.196);
    EXPECT_EQ(header->blue(), 0.224);
    EXPECT_EQ(header->alpha(), 1.0);
    for (const IconProperty& icon : iconProperties())
        EXPECT_FALSE(icon.get(theme)) << *icon.key;
}

} // namespace

// Checks both a freshly built Theme and that every call returns the same shared pointer.
TEST(Theme, StartsWithTheDefaultsAndIsSharedOnce)
{
    expectDefaults(Theme());
    EXPECT_EQ(Theme::sharedThemeManager(), Theme::sharedThemeManager());
}

TEST(Theme, EveryKeyFillsItsOwnProperty)
{
    // One dictionary with all 25 keys, each value distinct, so that a swapped key shows.
    NSDictionary entries;
    std::vector<UIColorPtr> colours;
    for (size_t i = 0; i < colourProperties().size(); ++i) {
        // Red runs 0.1, 0.2, 0.3, so each colour key has a value distinct from the others.
        colours.push_back(UIColor::colorWithRed(0.1 * double(i + 1), 0.5, 0.5, 1));
        entries[*colourProperties()[i].key] = colours.back();
    }
    std::vector<UIImagePtr> icons;
    for (size_t i = 0; i < iconProperties().size(); ++i) {
        // All the icons look alike but are separate objects. The pointer comparisons below still
        // tell them apart.
        icons.push_back(solidImage(1, 1, 0, 0, 0));
        entries[*iconProperties()[i].key] = icons.back();
    }
    Theme theme;
    // EXPECT_EQ on pointers checks that the theme keeps the very objects given, not copies.
    theme.unpackThemeData(dictionary(entries));
    for (size_t i = 0; i < colourProperties().size(); ++i)
        EXPECT_EQ(colourProperties()[i].get(theme), colours[i]) << *colourProperties()[i].key;
    for (size_t i = 0; i < iconProperties().size(); ++i)
        EXPECT_EQ(iconProperties()[i].get(theme), icons[i]) << *iconProperties()[i].key;
}

TEST(Theme, OnlyTheKeysGivenChangeAndLaterDictionariesLayerOnTop)
{
    Theme theme;
    const UIColorPtr red = UIColor::redColor();
    // Uses the literal text of QP_TEXT_COLOR's normal value.
    theme.unpackThemeData(dictionary({{"qp_text_color", red}}));
    EXPECT_EQ(theme.textColor(), red);
    EXPECT_TRUE(sameColour(theme.backgroundColor(), UIColor::blackColor()));
    // The header colour is untouched, as shown by its default red component 0.153.
    EXPECT_EQ(theme.headerColor()->red(), 0.153);
    for (const IconProperty& icon : iconProperties())
        EXPECT_FALSE(icon.get(theme)) << *icon.key;

    // A second editor's host passes nothing, or other keys: what the first set stays.
    theme.unpackThemeData(nullptr);
    theme.unpackThemeData(dictionary({}));
    const UIImagePtr crop = solidImage(2, 2, 1, 0, 0);
    // Only the crop icon changes here. The unknown key is ignored even though it holds a valid
    // colour.
    theme.unpackThemeData(dictionary({{"qp_icon_crop", crop}, {"qp_unknown_key", red}}));
    EXPECT_EQ(theme.textColor(), red);
    EXPECT_EQ(theme.cropIcon(), crop);
}

TEST(Theme, TheLeftOrientationIconHasNoIconWordInItsKey)
{
    // Asserted first so that a renamed key fails plainly, rather than through the checks below.
    ASSERT_EQ(QP_ICON_ORIENTATION_LEFT, "qp_orientation_left");
    const UIImagePtr left = solidImage(1, 1, 1, 0, 0), right = solidImage(1, 1, 0, 1, 0);
    const UIImagePtr horizontal = solidImage(1, 1, 0, 0, 1), vertical = solidImage(1, 1, 1, 1, 0);
    const UIImagePtr misnamed = solidImage(1, 1, 1, 1, 1);

    Theme theme;
    theme.unpackThemeData(dictionary({{"qp_icon_orientation_left", misnamed},
                                      {"qp_icon_orientation_right", right},
                                      {"qp_icon_orientation_horizontal", horizontal},
                                      {"qp_icon_orientation_vertical", vertical}}));
    // The entry under "qp_icon_orientation_left" matches no key and is ignored, while its three
    // siblings are read.
    EXPECT_FALSE(theme.orientationLeftIcon());
    EXPECT_EQ(theme.orientationRightIcon(), right);
    EXPECT_EQ(theme.orientationHorizontalIcon(), horizontal);
    EXPECT_EQ(theme.orientationVerticalIcon(), vertical);

    // A later dictionary adds the left icon and leaves the other three as they were.
    theme.unpackThemeData(dictionary({{"qp_orientation_left", left}}));
    EXPECT_EQ(theme.orientationLeftIcon(), left);
}

TEST(Theme, KeysAreReadFromTheirGlobalsEachTime)
{
    const std::string saved = QP_TEXT_COLOR;
    // The key global is mutable; it is changed before unpacking and restored right after, so later
    // tests see the normal key.
    QP_TEXT_COLOR = "host_text";
    const UIColorPtr red = UIColor::redColor(), green = UIColor::greenColor();
    Theme theme;
    theme.unpackThemeData(dictionary({{"qp_text_color", red}, {"host_text", green}}));
    QP_TEXT_COLOR = saved;
    // Both keys were present, and the green one under the temporary key won. The lookup therefore
    // used the global's value at call time.
    EXPECT_EQ(theme.textColor(), green);
}

TEST(Theme, AValueOfTheWrongKindIsIgnored)
{
    Theme theme;
    const UIColorPtr blue = UIColor::blueColor();
    const UIImagePtr filter = solidImage(1, 1, 1, 0, 0);
    // Sets the header colour and the filter icon first, so that the wrong-kind values below have
    // something they must not overwrite.
    theme.unpackThemeData(dictionary({{QP_HEADER_COLOR, blue}, {QP_ICON_FILTER, filter}}));

    // A string or an image under a colour key, a null colour, a colour under an icon key and an
    // integer under an icon key are all ignored.
    theme.unpackThemeData(dictionary({
        {QP_TEXT_COLOR, std::string("red")},
        {QP_HEADER_COLOR, filter},
        {QP_BACKGROUND_COLOR, UIColorPtr()}, // a colour property always holds a colour
        {QP_ICON_FILTER, blue},
        {QP_ICON_FRAME, 42},
    }));
    EXPECT_TRUE(sameColour(theme.textColor(), UIColor::whiteColor()));
    EXPECT_EQ(theme.headerColor(), blue);
    EXPECT_TRUE(sameColour(theme.backgroundColor(), UIColor::blackColor()));
    EXPECT_EQ(theme.filterIcon(), filter);
    EXPECT_FALSE(theme.frameIcon());

    // A host's own non-const colour is a colour; an empty image puts the icon back to none.
    auto mutableColour = std::make_shared<UIColor>(0.5, 0.25, 0.125, 1);
    // A shared_ptr to a non-const UIColor counts as a colour. A null image clears the icon, unlike
    // the null colour above, which was ignored.
    theme.unpackThemeData(dictionary({{QP_TEXT_COLOR, mutableColour}, {QP_ICON_FILTER, UIImagePtr()}}));
    EXPECT_EQ(theme.textColor(), mutableColour);
    EXPECT_FALSE(theme.filterIcon());
}

TEST_F(SharedTheme, OrientationIconsComeFromTheBundleUnlessTheThemeSetsThem)
{
    TempFolder folder;
    // Red levels of 0.2, 0.4 and 0.6 keep the three bundle images distinct.
    for (int n = 1; n <= 3; ++n) // no qp_orientation_4
        writePNG(solidImage(4, 4, 0.2 * n, 0, 0), folder / ("qp_orientation_" + std::to_string(n) + ".png"));
    NSBundlePtr bundle = NSBundle::bundleWithPath(folder.path());
    ASSERT_TRUE(bundle);

    // Always four slots, in order 1 to 4. A slot with no file in the bundle is null.
    std::vector<UIImagePtr> fromBundle = QPPhotoEditorUIUtils::updateOrientationIcons(bundle);
    ASSERT_EQ(fromBundle.size(), 4u);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(fromBundle[n - 1]) << n;
        // Compared by pointer with what imageNamed returns for the same name and bundle.
        EXPECT_EQ(fromBundle[n - 1], UIImage::imageNamed("qp_orientation_" + std::to_string(n), bundle, nullptr));
    }
    EXPECT_FALSE(fromBundle[3]);

    const UIImagePtr right = solidImage(1, 1, 0, 1, 0), vertical = solidImage(1, 1, 0, 0, 1);
    // The right icon replaces slot 1 and the vertical icon fills slot 3, which had no bundle
    // image. Slots 0 and 2 keep the bundle's images.
    Theme::sharedThemeManager()->setOrientationRightIcon(right);
    Theme::sharedThemeManager()->setOrientationVerticalIcon(vertical);
    std::vector<UIImagePtr> themed = QPPhotoEditorUIUtils::updateOrientationIcons(bundle);
    ASSERT_EQ(themed.size(), 4u);
    EXPECT_EQ(themed[0], fromBundle[0]);
    EXPECT_EQ(themed[1], right);
    EXPECT_EQ(themed[2], fromBundle[2]);
    EXPECT_EQ(themed[3], vertical);
}

namespace {

// The editor screen's views, built in code and held here; the editor's outlets point at them.
struct EditorScreen {
    std::shared_ptr<QPPhotoEditorViewController> editor = std::make_shared<QPPhotoEditorViewController>();
    UIViewPtr pictureArea = UIView::make(CGRectMake(0, 100, 390, 500));
    std::shared_ptr<UIImageView> imageView = UIImageView::initWithImage(solidImage(10, 10, 0.5, 0.5, 0.5));
    std::shared_ptr<UIButton> cancel = UIView::make<UIButton>(CGRectMake(0, 0, 44, 44));
    std::shared_ptr<UIButton> apply = UIView::make<UIButton>(CGRectMake(0, 0, 44, 44));
    std::shared_ptr<UILabel> title = UIView::make<UILabel>(CGRectMake(0, 0, 200, 44));
    std::shared_ptr<UIStackView> topBar;
    std::shared_ptr<UIScrollView> bottomBar = UIView::make<UIScrollView>(CGRectMake(0, 700, 390, 80));
    UIViewPtr content = makeMainBar();
    UIImagePtr layoutIcon = solidImage(8, 8, 0.3, 0.3, 0.3);

    // Cancel's tag 10 and apply's tag 20 match bar button tags 10 and 20 on purpose, so that a
    // lookup by tag alone would pick the wrong button. Icons go on every bar button before
    // hideTools, so a hidden button would still carry the layout icon. The outlets are set last.
    explicit EditorScreen(const std::vector<int32_t>& hidden)
    {
        pictureArea->addSubview(imageView);
        cancel->setTag(10);
        apply->setTag(20);
        title->setText("Photo Editor");
        topBar = UIStackView::initWithArrangedSubviews({cancel, title, apply});
        bottomBar->addSubview(content);
        for (const UIViewPtr& view : content->subviews()) {
            if (auto button = std::dynamic_pointer_cast<UIButton>(view))
                button->setImage(layoutIcon, UIControlStateNormal);
        }
        cancel->setImage(layoutIcon, UIControlStateNormal);
        apply->setImage(layoutIcon, UIControlStateNormal);
        QPPhotoEditorUIUtils::hideTools(hidden, content, 70);

        editor->qpTopStackView = topBar;
        editor->qpTopTitleView = title;
        editor->qpPhotoEditorImageView = imageView;
        editor->qpBottomScrollView = bottomBar;
        editor->qpBottomContentView = content;
    }

    // The normal-state image of the bar's button tagged `tag`; null when it is hidden.
    UIImagePtr barIcon(NSInteger tag) const
    {
        // Searches only the content view's direct children. The content view's own default tag 0
        // therefore never matches.
        for (const UIViewPtr& view : content->subviews()) {
            if (view->tag() == tag)
                return std::dynamic_pointer_cast<UIButton>(view)->imageForState(UIControlStateNormal);
        }
        return nullptr;
    }
};

} // namespace

TEST_F(SharedTheme, EditorScreenTakesTheThemesColoursAndIcons)
{
    // Hiding contrast removes tags 8 and 9 and shifts the later views left; their tags stay as
    // they were.
    EditorScreen screen({TOOL_CONTRAST});
    const auto theme = Theme::sharedThemeManager();
    const UIColorPtr background = UIColor::redColor(), header = UIColor::greenColor(), text = UIColor::blueColor();
    const UIImagePtr filter = solidImage(2, 2, 1, 0, 0), frame = solidImage(2, 2, 0, 1, 0);
    const UIImagePtr contrast = solidImage(2, 2, 0, 0, 1), vignette = solidImage(2, 2, 1, 1, 0);
    const UIImagePtr cancel = solidImage(2, 2, 0, 1, 1);
    theme->unpackThemeData(dictionary({
        {QP_BACKGROUND_COLOR, background}, {QP_HEADER_COLOR, header}, {QP_TEXT_COLOR, text},
        {QP_ICON_FILTER, filter}, {QP_ICON_FRAME, frame}, {QP_ICON_CONTRAST, contrast},
        {QP_ICON_VIGNETTE, vignette}, {QP_ICON_CANCEL, cancel},
    }));

    // Works only through the editor's outlets, which the EditorScreen constructor set.
    QPPhotoEditorUIUtils::updateMainUserInterface(screen.editor);

    // The background colour lands on the image view's superview and not on the image view.
    EXPECT_EQ(screen.pictureArea->backgroundColor(), background);
    EXPECT_FALSE(screen.imageView->backgroundColor());
    for (const UIViewPtr& view : screen.topBar->subviews())
        EXPECT_EQ(view->backgroundColor(), header);
    EXPECT_EQ(screen.bottomBar->backgroundColor(), header);
    EXPECT_FALSE(screen.content->backgroundColor());
    EXPECT_EQ(screen.title->textColor(), text);
    for (const UIViewPtr& view : screen.content->subviews()) {
        if (auto caption = std::dynamic_pointer_cast<UILabel>(view)) {
            EXPECT_EQ(caption->textColor(), text) << "caption " << caption->tag();
        }
    }

    // Tag 0 is the filter button's, not the content view's (whose tag is also 0).
    EXPECT_EQ(screen.barIcon(0), filter);
    EXPECT_EQ(screen.barIcon(2), frame);
    // Tag 6 had no theme icon in the dictionary, so the layout's icon stays.
    EXPECT_EQ(screen.barIcon(6), screen.layoutIcon); // no theme icon: the layout's stays
    EXPECT_FALSE(screen.barIcon(8));                 // hidden: its icon is not used anywhere
    // Goes over all 16 bar button tags. The contrast icon must not land on whichever button moved
    // into the hidden button's place.
    for (NSInteger tag = 0; tag < 32; tag += 2)
        EXPECT_NE(screen.barIcon(tag), contrast) << tag;
    // Tag 10 is the vignette button in the bottom bar and the cancel button in the top bar.
    EXPECT_EQ(screen.barIcon(10), vignette);
    // The theme's cancel icon reaches only the top bar's cancel button. The apply button, with no
    // theme icon set, keeps the layout's icon.
    EXPECT_EQ(screen.cancel->imageForState(UIControlStateNormal), cancel);
    EXPECT_EQ(screen.apply->imageForState(UIControlStateNormal), screen.layoutIcon);
}

// With filter hidden, tags 0 and 1 are gone. Any view still tagged 0, such as the content view
// itself or the frame button's picture view, must not receive the filter icon.
TEST_F(SharedTheme, AHiddenFilterToolsIconGoesNowhere)
{
    // The frame button's own picture view carries the default tag 0: it must not take the filter icon.
    EditorScreen screen({TOOL_FILTER});
    const UIImagePtr filter = solidImage(2, 2, 1, 0, 0);
    Theme::sharedThemeManager()->setFilterIcon(filter);
    QPPhotoEditorUIUtils::updateMainUserInterface(screen.editor);

    // The frame button keeps the layout icon in its normal state.
    EXPECT_EQ(screen.barIcon(2), screen.layoutIcon);
    auto frameButton = std::dynamic_pointer_cast<UIButton>(screen.content->viewWithTag(2));
    ASSERT_TRUE(frameButton);
    // Checks the button's inner picture view as well, since that view also carries tag 0.
    EXPECT_EQ(frameButton->imageView()->image(), screen.layoutIcon);
    // SetUp reset the theme, so no cancel icon is set and the layout's icon stays.
    EXPECT_EQ(screen.cancel->imageForState(UIControlStateNormal), screen.layoutIcon);
}
