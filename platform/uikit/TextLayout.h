#pragma once
// Laying out, measuring and drawing plain text with Pango, for labels, buttons, text fields and
// string measuring. Private to uikit.
//
// Lines wrap at word boundaries (long words at characters) to the width limit. When lines are
// limited, by count or by height, the last shown line takes the rest of the text and is cut as the
// line-break mode says: "…" at its end, start or middle, clipped, or simply wrapped. All numbers are
// points; glyph positions are not rounded, so the same text measures the same at every scale.

#include "coregraphics/CGContext.h"
#include "uikit/UIColor.h"
#include "uikit/UIFont.h"

#include <string>
#include <vector>

struct TextStyle {
    UIFontPtr font; // null: the system font at the label size
    NSTextAlignment alignment = NSTextAlignmentNatural;
    NSLineBreakMode lineBreakMode = NSLineBreakByTruncatingTail;
    // 0: as many lines as the height allows.
    int numberOfLines = 1;
};

class TextLayout {
public:
    // The size the text takes within `limit`; a side of 0 or less (or not finite) is unlimited.
    // Empty text measures zero.
    static CGSize measure(const std::string& text, const TextStyle& style, CGSize limit);

    // Draws the text into `rect` of the context's user space, lines aligned horizontally as the
    // style says and the block centred vertically, as labels place their text. Glyphs that the
    // font draws in colour (emoji) keep their colours; the rest take `color`.
    static void draw(const CGContextRef& context, const std::string& text, const TextStyle& style, CGRect rect,
                     const UIColorPtr& color);

    // The text of each line shown within `limit`, as drawn ("…" where it was cut).
    static std::vector<std::string> lines(const std::string& text, const TextStyle& style, CGSize limit);

    struct Metrics {
        CGFloat ascender = 0;
        CGFloat descender = 0; // negative
    };
    static Metrics metrics(const UIFont& font);
};
