#include "uikit/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Pango's objects are not thread-safe; one context serves every layout, behind one lock.
std::mutex& textMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Metrics are not hinted and glyph positions not rounded, so a layout is the same in points
// whatever the scale it is later drawn at.
PangoContext* sharedContext()
{
    static PangoContext* context = [] {
        PangoFontMap* fontMap = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(fontMap);
        g_object_unref(fontMap); // the context keeps it
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        pango_context_set_language(ctx, pango_language_from_string("en"));
        return ctx;
    }();
    return context;
}

constexpr double kPangoScale = PANGO_SCALE;

// Pango counts in ints of 1/1024 point: two million points is as far as that reaches.
int toPango(CGFloat points)
{
    constexpr CGFloat kFarthest = 2'000'000;
    return static_cast<int>(std::lround(std::clamp(points, -kFarthest, kFarthest) * kPangoScale));
}
CGFloat fromPango(int units) { return units / kPangoScale; }

// Pango takes UTF-8 only: bytes that are not become U+FFFD, NULs are dropped.
std::string validUtf8(const std::string& text)
{
    std::string noNul;
    noNul.reserve(text.size());
    for (char c : text)
        if (c != '\0')
            noNul.push_back(c);
    if (g_utf8_validate(noNul.data(), static_cast<gssize>(noNul.size()), nullptr))
        return noNul;
    gchar* fixed = g_utf8_make_valid(noNul.data(), static_cast<gssize>(noNul.size()));
    std::string result(fixed);
    g_free(fixed);
    return result;
}

PangoFontDescription* describe(const UIFont& f)
{
    const UIFont::Face& face = f.face();
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.family.c_str());
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(std::clamp(face.weight, 100, 1000)));
    pango_font_description_set_style(desc, face.slant == 1   ? PANGO_STYLE_ITALIC
                                           : face.slant == 2 ? PANGO_STYLE_OBLIQUE
                                                             : PANGO_STYLE_NORMAL);
    // fontconfig widths 50...200 map onto Pango's nine stretches.
    static const int widths[] = {50, 63, 75, 87, 100, 113, 125, 150, 200};
    int stretch = 0;
    for (int i = 0; i < 9; ++i)
        if (std::abs(widths[i] - face.width) < std::abs(widths[stretch] - face.width))
            stretch = i;
    pango_font_description_set_stretch(desc, static_cast<PangoStretch>(stretch));
    pango_font_description_set_absolute_size(desc, f.pointSize() * kPangoScale);
    return desc;
}

struct GObjectDeleter {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

LayoutPtr makeLayout(const std::string& text, const TextStyle& style, PangoFontDescription* desc, int width)
{
    LayoutPtr layout(pango_layout_new(sharedContext()));
    pango_layout_set_font_description(layout.get(), desc);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout.get(), width);
    pango_layout_set_wrap(layout.get(),
                          style.lineBreakMode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoAlignment align = PANGO_ALIGN_LEFT;
    switch (style.alignment) {
    case NSTextAlignmentCenter: align = PANGO_ALIGN_CENTER; break;
    case NSTextAlignmentRight: align = PANGO_ALIGN_RIGHT; break;
    default: break;
    }
    // Natural alignment follows the text's direction; the explicit ones do not.
    pango_layout_set_auto_dir(layout.get(), style.alignment == NSTextAlignmentNatural ||
                                                style.alignment == NSTextAlignmentJustified);
    pango_layout_set_alignment(layout.get(), align);
    pango_layout_set_justify(layout.get(), style.alignment == NSTextAlignmentJustified);
    return layout;
}

struct PlacedLine {
    PangoLayoutLine* line; // owned by `layout`
    PangoLayout* layout;
    CGFloat x;             // left edge of the line's logical box within the layout
    CGFloat baseline;      // from the top of the block
    CGFloat width;
};

// The lines to show, after wrapping, limiting and truncating.
struct Block {
    LayoutPtr body;      // the wrapped text
    LayoutPtr lastLine;  // the cut last line, when the text did not fit
    std::vector<PlacedLine> lines;
    CGFloat width = 0;
    CGFloat height = 0;
};

bool limited(CGFloat side) { return std::isfinite(side) && side > 0; }

// The rest of the text from byte `start`, as the one last line shows it.
std::string lastLineText(const std::string& text, size_t start, NSLineBreakMode mode)
{
    std::string rest = text.substr(std::min(start, text.size()));
    if (mode == NSLineBreakByTruncatingTail) {
        // Later paragraphs are dropped; the ellipsis still says there is more.
        size_t newline = rest.find_first_of("\n\r");
        if (newline != std::string::npos) {
            rest.erase(newline);
            rest += "\u2026";
        }
        return rest;
    }
    std::replace(rest.begin(), rest.end(), '\n', ' ');
    std::replace(rest.begin(), rest.end(), '\r', ' ');
    return rest;
}

Block layOut(const std::string& text, const TextStyle& style, CGSize limit)
{
    Block block;
    UIFontPtr font = style.font ? style.font : UIFont::systemFontOfSize(UIFont::labelFontSize());
    PangoFontDescription* desc = describe(*font);
    const bool widthLimited = limited(limit.width);
    const int width = widthLimited ? std::max(1, toPango(limit.width)) : -1;
    block.body = makeLayout(text, style, desc, width);

    PangoLayout* body = block.body.get();
    const int total = pango_layout_get_line_count(body);
    int shown = total;
    if (style.numberOfLines > 0)
        shown = std::min(shown, style.numberOfLines);

    struct Range {
        PangoLayoutLine* line;
        int x, y0, y1, baseline, width;
    };
    std::vector<Range> ranges;
    PangoLayoutIter* iter = pango_layout_get_iter(body);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        ranges.push_back({pango_layout_iter_get_line_readonly(iter), logical.x, y0, y1,
                          pango_layout_iter_get_baseline(iter), logical.width});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    if (limited(limit.height)) {
        // Lines that would end below the height are not shown; one line always is.
        int fit = 0;
        while (fit < shown && fit < static_cast<int>(ranges.size()) &&
               fromPango(ranges[fit].y1) <= limit.height + 0.01)
            ++fit;
        shown = std::max(1, fit);
    }
    shown = std::clamp(shown, 0, static_cast<int>(ranges.size()));

    for (int i = 0; i < shown; ++i)
        block.lines.push_back({ranges[i].line, body, fromPango(ranges[i].x), fromPango(ranges[i].baseline),
                               fromPango(ranges[i].width)});

    const NSLineBreakMode mode = style.lineBreakMode;
    const bool cut = shown > 0 && shown < total;
    const bool recut = mode == NSLineBreakByTruncatingHead || mode == NSLineBreakByTruncatingMiddle ||
                       mode == NSLineBreakByTruncatingTail || mode == NSLineBreakByClipping;
    if (cut && recut && widthLimited) {
        PlacedLine& last = block.lines.back();
        const size_t start = static_cast<size_t>(std::max(0, last.line->start_index));
        std::string rest = lastLineText(text, start, mode);
        block.lastLine = makeLayout(rest, style, desc, width);
        PangoLayout* tail = block.lastLine.get();
        if (mode == NSLineBreakByClipping) {
            pango_layout_set_width(tail, -1); // one long line, cut off at the edge when drawn
        } else {
            pango_layout_set_ellipsize(tail, mode == NSLineBreakByTruncatingHead     ? PANGO_ELLIPSIZE_START
                                             : mode == NSLineBreakByTruncatingMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
        }
        PangoLayoutLine* line = pango_layout_get_line_readonly(tail, 0);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        CGFloat x = 0;
        if (mode != NSLineBreakByClipping) {
            // Aligned within the width as the body's lines are.
            PangoLayoutIter* it = pango_layout_get_iter(tail);
            PangoRectangle lineRect;
            pango_layout_iter_get_line_extents(it, nullptr, &lineRect);
            x = fromPango(lineRect.x);
            pango_layout_iter_free(it);
        }
        CGFloat lineWidth = fromPango(logical.width);
        if (mode == NSLineBreakByClipping)
            lineWidth = std::min(lineWidth, limit.width);
        last = {line, tail, x, last.baseline, lineWidth};
    }

    for (const PlacedLine& line : block.lines)
        block.width = std::max(block.width, line.width);
    if (shown > 0)
        block.height = fromPango(ranges[shown - 1].y1 - ranges[0].y0);
    pango_font_description_free(desc);
    return block;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define ZYM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZYM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ZYM_ADDRESS_SANITIZER)
// Pango keeps font patterns that fontconfig allocated in caches it never frees, and fontconfig's
// own configuration is never freed either; neither is ours to fix. Every program that lays out
// text links this file, so the leak checker learns about them wherever they can appear. Weak, so
// that a program with a suppression list of its own still links (its list then applies).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

CGSize TextLayout::measure(const std::string& text, const TextStyle& style, CGSize limit)
{
    if (text.empty())
        return CGSizeZero;
    const std::string valid = validUtf8(text);
    if (valid.empty())
        return CGSizeZero;
    std::lock_guard<std::mutex> lock(textMutex());
    Block block = layOut(valid, style, limit);
    return {block.width, block.height};
}

void TextLayout::draw(const CGContextRef& context, const std::string& text, const TextStyle& style, CGRect rect,
                      const UIColorPtr& color)
{
    cairo_t* cr = CGContextGetCairo(context);
    if (!cr || text.empty())
        return;
    rect = CGRectStandardize(rect);
    if (!(rect.size.width > 0) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height) ||
        !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y))
        return;
    const std::string valid = validUtf8(text);
    if (valid.empty())
        return;

    std::lock_guard<std::mutex> lock(textMutex());
    Block block = layOut(valid, style, rect.size);
    if (block.lines.empty())
        return;

    const CGFloat top = rect.origin.y + (rect.size.height - block.height) * 0.5;
    UIColorPtr ink = color ? color : UIColor::labelColor();
    cairo_save(cr);
    cairo_set_source_rgba(cr, ink->red(), ink->green(), ink->blue(), ink->alpha());
    const bool clipLast = style.lineBreakMode == NSLineBreakByClipping;
    for (size_t i = 0; i < block.lines.size(); ++i) {
        const PlacedLine& line = block.lines[i];
        const bool clip = clipLast && block.lastLine && i + 1 == block.lines.size();
        if (clip) {
            cairo_save(cr);
            cairo_rectangle(cr, rect.origin.x, rect.origin.y - rect.size.height, rect.size.width,
                            rect.size.height * 3);
            cairo_clip(cr);
        }
        cairo_move_to(cr, rect.origin.x + line.x, top + line.baseline);
        pango_cairo_show_layout_line(cr, line.line);
        if (clip)
            cairo_restore(cr);
    }
    cairo_restore(cr);
}

std::vector<std::string> TextLayout::lines(const std::string& text, const TextStyle& style, CGSize limit)
{
    std::vector<std::string> shown;
    const std::string valid = validUtf8(text);
    if (valid.empty())
        return shown;
    std::lock_guard<std::mutex> lock(textMutex());
    Block block = layOut(valid, style, limit);
    for (const PlacedLine& placed : block.lines) {
        const char* source = pango_layout_get_text(placed.layout);
        std::string line;
        for (GSList* run = placed.line->runs; run; run = run->next) {
            const PangoItem* item = static_cast<PangoLayoutRun*>(run->data)->item;
            if (item->analysis.flags & PANGO_ANALYSIS_FLAG_IS_ELLIPSIS)
                line += "\u2026";
            else
                line.append(source + item->offset, static_cast<size_t>(item->length));
        }
        // A wrapped line keeps the space or the line break it was broken at; it shows neither.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        shown.push_back(std::move(line));
    }
    return shown;
}

TextLayout::Metrics TextLayout::metrics(const UIFont& font)
{
    std::lock_guard<std::mutex> lock(textMutex());
    PangoFontDescription* desc = describe(font);
    PangoFontMetrics* m = pango_context_get_metrics(sharedContext(), desc, nullptr);
    Metrics result{fromPango(pango_font_metrics_get_ascent(m)), -fromPango(pango_font_metrics_get_descent(m))};
    pango_font_metrics_unref(m);
    pango_font_description_free(desc);
    return result;
}
