// Fonts, measuring, line cutting and colour emoji.

#include "ControlsTestSupport.h"

#include "uikit/TextLayout.h"
#include "uikit/UIFont.h"
#include "uikit/UILabel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Measures with a font as the only attribute and no size limit.
CGSize measure(const std::string& text, const UIFontPtr& font) { return sizeWithAttributes(text, {font}); }

// Letters and digits together give many different glyph advances, so any difference between two
// faces' metrics changes the total width.
const std::string kSample = "Sphinx of black quartz, judge my vow 0123456789";

} // namespace

// Each known name keeps its own name and size. It must resolve to a face with the listed weight
// and slant, and measure exactly as wide as the named installed face.
TEST(UIFontTest, NamesResolveToMetricCompatibleFaces)
{
    struct Case {
        const char* name;
        const char* sameWidthsAs; // an installed face by its own name
        int weight;
        int slant;
    };
    const Case cases[] = {
        {"Helvetica-Bold", "LiberationSans-Bold", 700, 0},
        {"Helvetica", "LiberationSans", 400, 0},
        {"Arial-BoldMT", "LiberationSans-Bold", 700, 0},
        {"Helvetica-Oblique", "LiberationSans-Italic", 400, 2},
        {"TimesNewRomanPS-BoldMT", "LiberationSerif-Bold", 700, 0},
        {"Courier", "LiberationMono", 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIFontPtr font = UIFont::fontWithName(c.name, 20);
        UIFontPtr reference = UIFont::fontWithName(c.sameWidthsAs, 20);
        EXPECT_EQ(font->fontName(), c.name);
        EXPECT_EQ(font->pointSize(), 20);
        EXPECT_EQ(font->face().weight, c.weight);
        // Only whether the slant is zero is compared, so any nonzero slant passes for the oblique
        // case.
        EXPECT_EQ(font->face().slant == 0, c.slant == 0);
        // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the advances must match
        // rather than merely come close.
        EXPECT_DOUBLE_EQ(measure(kSample, font).width, measure(kSample, reference).width);
    }
    // Bold really is another face: its advances differ from the regular one's.
    EXPECT_NE(measure(kSample, UIFont::fontWithName("Helvetica-Bold", 20)).width,
              measure(kSample, UIFont::fontWithName("Helvetica", 20)).width);
}

// Names that are unknown or malformed must still produce a font. It must carry the system font's
// name and face, so callers never receive null.
TEST(UIFontTest, UnknownNamesAndBadSizesFallBackWithoutFailing)
{
    const UIFontPtr system = UIFont::systemFontOfSize(17);
    // The cases cover an empty name, a bare dash, a dash at either end and a doubled style suffix.
    for (const char* name : {"NoSuchFont-Bold", "NoSuchFont", "", "-", "Helvetica-", "-Bold", "Helvetica-Bold-Bold"}) {
        SCOPED_TRACE(name);
        UIFontPtr font = UIFont::fontWithName(name, 17);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), system->fontName());
        EXPECT_EQ(font->face(), system->face());
    }
    // Sizes that cannot be drawn become the default size, or the largest one.
    for (CGFloat size : {0.0, -3.0, double(NAN), double(INFINITY), -double(INFINITY)})
        EXPECT_EQ(UIFont::systemFontOfSize(size)->pointSize(), 12) << size;
    // Too large a size is clamped to 4096 rather than falling back to 12.
    EXPECT_EQ(UIFont::systemFontOfSize(1e9)->pointSize(), 4096);
}

// Bold and regular system fonts differ in weight and width. fontWithSize must keep the name and
// face and change only the size.
TEST(UIFontTest, SystemFontsAndFontWithSizeKeepTheirFace)
{
    const UIFontPtr regular = UIFont::systemFontOfSize(14);
    const UIFontPtr bold = UIFont::boldSystemFontOfSize(14);
    EXPECT_EQ(regular->face().weight, 400);
    EXPECT_EQ(bold->face().weight, 700);
    EXPECT_GT(measure(kSample, bold).width, measure(kSample, regular).width);

    // 47.5625 is 47 + 9/16, exact in binary, so comparing it with EXPECT_EQ is sound.
    const UIFontPtr big = UIFont::fontWithName("Helvetica-Bold", 20)->fontWithSize(47.5625);
    EXPECT_EQ(big->fontName(), "Helvetica-Bold");
    EXPECT_EQ(big->pointSize(), 47.5625);
    EXPECT_EQ(big->face(), UIFont::fontWithName("Helvetica-Bold", 1)->face());
    // The descender is negative, so ascender minus descender adds the two extents into the line
    // height.
    EXPECT_NEAR(big->lineHeight(), big->ascender() - big->descender(), 1e-9);
    EXPECT_GT(big->ascender(), 0);
    EXPECT_LT(big->descender(), 0);
}

TEST(MeasuringTest, SizeFollowsTextFontSizeAndLines)
{
    const UIFontPtr f20 = UIFont::fontWithName("Helvetica-Bold", 20);
    const UIFontPtr f40 = f20->fontWithSize(40);
    // Empty text measures as zero in both directions, not as one empty line.
    EXPECT_EQ(measure("", f20), CGSizeZero);

    const CGSize a = measure("Add", f20);
    const CGSize ab = measure("Add me", f20);
    EXPECT_GT(a.width, 0);
    EXPECT_GT(ab.width, a.width);
    EXPECT_DOUBLE_EQ(ab.height, a.height); // one line either way
    // Unrounded, so twice the size is twice the measure.
    const CGSize big = measure("Add me", f40);
    // The tolerance is relative, one millionth of the measured value, so it scales with the size.
    EXPECT_NEAR(big.width, 2 * ab.width, 1e-6 * big.width);
    EXPECT_NEAR(big.height, 2 * ab.height, 1e-6 * big.height);
    // A line is about as tall as the face's line height.
    EXPECT_NEAR(a.height, f20->lineHeight(), 0.5);

    // The width is that of the widest line, "Add me". The height is two lines, within a hundredth
    // of a point.
    const CGSize two = measure("Add me\nAdd", f20);
    EXPECT_DOUBLE_EQ(two.width, ab.width);
    EXPECT_NEAR(two.height, 2 * ab.height, 0.01);

    // Without a font the text is measured in Helvetica 12.
    EXPECT_EQ(sizeWithAttributes("Add me", {}), measure("Add me", UIFont::fontWithName("Helvetica", 12)));
}

TEST(MeasuringTest, MalformedTextIsMeasuredNotRejected)
{
    const UIFontPtr font = UIFont::systemFontOfSize(17);
    // The NUL is appended as a char because a literal one would end the C string. 0xFF and 0xFE
    // never occur in UTF-8, and the trailing 0xC3 is a lead byte with no continuation.
    const std::string invalid = std::string("ab\xff\xfe") + '\0' + "cd\xc3";
    const CGSize size = measure(invalid, font);
    EXPECT_GT(size.width, measure("abcd", font).width); // the bad bytes show as replacement marks
    EXPECT_GT(size.height, 0);
    // A lone NUL measures as zero, so a NUL is dropped rather than shown as a mark.
    EXPECT_EQ(measure(std::string(1, '\0'), font), CGSizeZero); // nothing left to measure

    // Limits beyond what the layout can count in are no limits at all.
    TextStyle style;
    style.font = font;
    style.numberOfLines = 0;
    // A zero size means no limit here. Huge, NaN and negative-infinite limits must give that same
    // result.
    const CGSize free = TextLayout::measure("Add me\nAdd", style, CGSizeZero);
    EXPECT_EQ(TextLayout::measure("Add me\nAdd", style, {1e300, 1e300}), free);
    EXPECT_EQ(TextLayout::measure("Add me\nAdd", style, {NAN, -INFINITY}), free);
}

TEST(TextLayoutTest, LastLineIsCutAsTheLineBreakModeSays)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    TextStyle style;
    style.font = UIFont::fontWithName("Helvetica", 17);
    // The width is 120, and a height of 0 places no limit on height, as the two-line cases below
    // rely on.
    const CGSize narrow = {120, 0};
    const std::string ellipsis = "\u2026";
    // Compares raw bytes, so the multi-byte ellipsis is matched whole. The size check comes first
    // so the offset cannot wrap below zero.
    auto endsWith = [](const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };

    style.numberOfLines = 1;
    style.lineBreakMode = NSLineBreakByTruncatingTail;
    auto lines = TextLayout::lines(text, style, narrow);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(endsWith(lines[0], ellipsis)) << lines[0];
    // rfind from position 0 returning 0 is a starts-with test.
    EXPECT_EQ(lines[0].rfind("The quick", 0), 0u) << lines[0];
    // The measured width of the cut line stays within the 120-point limit.
    EXPECT_LE(TextLayout::measure(text, style, narrow).width, narrow.width);

    style.lineBreakMode = NSLineBreakByTruncatingHead;
    lines = TextLayout::lines(text, style, narrow);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(ellipsis, 0), 0u) << lines[0];
    EXPECT_TRUE(endsWith(lines[0], "lazy dog")) << lines[0];

    style.lineBreakMode = NSLineBreakByTruncatingMiddle;
    lines = TextLayout::lines(text, style, narrow);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("The", 0), 0u) << lines[0];
    EXPECT_TRUE(endsWith(lines[0], "dog")) << lines[0];
    EXPECT_NE(lines[0].find(ellipsis), std::string::npos) << lines[0];

    // Two lines: the first wraps at a word, the second takes the rest and is cut.
    style.numberOfLines = 2;
    style.lineBreakMode = NSLineBreakByTruncatingTail;
    lines = TextLayout::lines(text, style, narrow);
    ASSERT_EQ(lines.size(), 2u);
    // The first line must be a prefix of the text: wrapped at a word, with nothing dropped before
    // it.
    EXPECT_EQ(text.rfind(lines[0], 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find(ellipsis), std::string::npos);
    EXPECT_TRUE(endsWith(lines[1], ellipsis)) << lines[1];

    // Word wrapping shows whole lines and drops the rest without a mark.
    style.lineBreakMode = NSLineBreakByWordWrapping;
    lines = TextLayout::lines(text, style, narrow);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].find(ellipsis), std::string::npos);

    // Text that fits is left alone; a later paragraph that does not fit still leaves a mark.
    style.numberOfLines = 1;
    style.lineBreakMode = NSLineBreakByTruncatingTail;
    EXPECT_EQ(TextLayout::lines("The quick", style, narrow), std::vector<std::string>{"The quick"});
    // "The" fits, but the second paragraph is left out, so the kept line still ends in an
    // ellipsis.
    EXPECT_EQ(TextLayout::lines("The\nquick", style, narrow), std::vector<std::string>{"The" + ellipsis});

    // Lines limited by height: as many as fit, the last cut; never none.
    style.numberOfLines = 0;
    // One line's height sets the limit: 2.5 lines' height allows two lines, and a height of 1
    // still yields one.
    const CGFloat line = TextLayout::measure("The", style, narrow).height;
    lines = TextLayout::lines(text, style, {narrow.width, line * 2.5});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(endsWith(lines[1], ellipsis));
    EXPECT_EQ(TextLayout::lines(text, style, {narrow.width, 1}).size(), 1u);
}

// The height grows one line per allowed line. Widths are whole numbers, a single line ignores the
// width limit, and zero lines means unlimited.
TEST(UILabelTest, SizeThatFitsHonoursNumberOfLines)
{
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 100, 40));
    EXPECT_EQ(label->intrinsicContentSize(), CGSizeZero); // no text
    label->setText("One two three four five six seven eight nine ten");
    label->setFont(UIFont::systemFontOfSize(17));
    // Rounded up because the label reports whole-point sizes, as the width check in the loop
    // expects.
    const CGFloat line = std::ceil(sizeWithAttributes("One", {label->font()}).height);

    struct Case {
        NSInteger lines;
        CGFloat height;
    };
    for (Case c : {Case{1, line}, Case{2, 2 * line}, Case{3, 3 * line}}) {
        label->setNumberOfLines(c.lines);
        const CGSize size = label->sizeThatFits({100, 1000});
        EXPECT_NEAR(size.height, c.height, 1.0) << c.lines;
        EXPECT_EQ(size.width, std::ceil(size.width));
    }
    label->setNumberOfLines(1);
    // A single line is not wrapped, so the full text width exceeds the 100-point limit.
    EXPECT_GT(label->sizeThatFits({100, 1000}).width, 100); // one line does not wrap
    label->setNumberOfLines(0);
    // With zero lines the text wraps within 100 points and needs more than three lines.
    EXPECT_GT(label->sizeThatFits({100, 1000}).height, 3 * line);
    EXPECT_LE(label->sizeThatFits({100, 1000}).width, 100);
    // A negative count is stored as 0, the unlimited setting.
    label->setNumberOfLines(-4);
    EXPECT_EQ(label->numberOfLines(), 0);
}

// Checks a new label's defaults. Passing null for colour or font restores the default rather than
// clearing it.
TEST(UILabelTest, DefaultsAndResets)
{
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 100, 40));
    EXPECT_FALSE(label->text().has_value());
    EXPECT_EQ(label->font()->pointSize(), 17);
    EXPECT_TRUE(label->textColor()->isEqual(*UIColor::labelColor()));
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_FALSE(label->isUserInteractionEnabled());
    label->setText("");
    // An empty string is kept as present text, distinct from no text at all.
    EXPECT_EQ(label->text(), std::optional<std::string>(""));
    label->setTextColor(UIColor::redColor());
    label->setTextColor(nullptr);
    EXPECT_TRUE(label->textColor()->isEqual(*UIColor::labelColor()));
    label->setFont(nullptr);
    EXPECT_EQ(label->font()->pointSize(), 17);
}

TEST(UILabelTest, TruncatedLabelDrawsWithinItsBounds)
{
    // Tail truncation keeps the ink inside the label, where unlimited text would spill over.
    auto container = UIView::make<UIView>(CGRectMake(0, 0, 200, 30));
    auto label = UIView::make<UILabel>(CGRectMake(0, 0, 80, 30));
    label->setText("The quick brown fox jumps over the lazy dog");
    container->addSubview(label);
    // At scale 1 pixel columns equal points. With no background given, ink is judged by alpha
    // alone.
    CGImageRef image = renderView(container, 1);
    ASSERT_TRUE(image);
    auto ink = [](const CGImage::RGBA& p) { return p.a > 40; };
    size_t right = 0;
    for (size_t y = 0; y < image->height(); ++y)
        for (size_t x = 0; x < image->width(); ++x)
            if (ink(image->pixelAt(x, y)))
                right = std::max(right, x);
    // The rightmost ink must pass 40 yet stay left of 80. The 200-point container leaves room
    // where untruncated text would show.
    EXPECT_GT(right, 40u);
    EXPECT_LT(right, 80u);
}

TEST(EmojiTest, EmojiDrawInColour)
{
    // Black text: every glyph of a monochrome font stays grey; only a colour font adds colour.
    for (const char* text : {"\U0001F47B", "Add me on \U0001F47B", "\U0001F4EA "}) {
        SCOPED_TRACE(text);
        auto label = UIView::make<UILabel>(CGRectMake(0, 0, 160, 40));
        label->setText(text);
        label->setTextColor(UIColor::blackColor());
        label->setFont(UIFont::systemFontOfSize(24));
        CGImageRef image = renderView(label, 2, UIColor::whiteColor());
        ASSERT_TRUE(image);
        // Each case needs more than 100 strongly coloured pixels even though the text colour is
        // black.
        EXPECT_GT(countPixels(image, [](const CGImage::RGBA& p) { return colourfulness(p) > 60; }), 100u);
    }
    // The gear sign has a plain glyph: it draws, in the text's colour.
    auto gear = UIView::make<UILabel>(CGRectMake(0, 0, 160, 40));
    gear->setText("Settings \u2699");
    gear->setTextColor(UIColor::blackColor());
    CGImageRef image = renderView(gear, 2, UIColor::whiteColor());
    ASSERT_TRUE(image);
    // No strongly coloured pixel may appear, so the sign is drawn in the text's black.
    EXPECT_EQ(countPixels(image, [](const CGImage::RGBA& p) { return colourfulness(p) > 60; }), 0u);
    // More than 5 points of added width shows the sign is drawn as a glyph, not dropped.
    EXPECT_GT(measure("Settings \u2699", gear->font()).width, measure("Settings ", gear->font()).width + 5);
}
