#pragma once
// Fonts, and measuring a string in a font.
//
// A font is a face found through fontconfig plus a size in points. Names are the platform's
// PostScript-style names ("Helvetica-Bold") or family names ("Helvetica"); a name that no installed
// face or metric-compatible alias answers falls back to the system font (one line in the system
// log per such name). Text is shaped by Pango, which falls back per character to any installed face
// that has the glyph, so emoji come out in colour from the emoji font.
//
// Sizes are in points, positions not rounded to pixels, so a measurement holds at every scale.

#include "coregraphics/CGGeometry.h"

#include <memory>
#include <string>

class UIFont;
using UIFontPtr = std::shared_ptr<const UIFont>;

enum NSTextAlignment : int {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

enum NSLineBreakMode : int {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

class UIFont {
public:
    // Never null: an unknown name gives the system font at that size.
    static UIFontPtr fontWithName(const std::string& fontName, CGFloat fontSize);
    static UIFontPtr systemFontOfSize(CGFloat fontSize);
    static UIFontPtr boldSystemFontOfSize(CGFloat fontSize);
    // The size labels and text fields use when given no font.
    static CGFloat labelFontSize() { return 17; }

    // The same face at another size.
    UIFontPtr fontWithSize(CGFloat fontSize) const;

    // The name it was made with (the system font's own name when that name was unknown).
    const std::string& fontName() const { return m_fontName; }
    const std::string& familyName() const { return m_familyName; }
    CGFloat pointSize() const { return m_pointSize; }
    // Vertical metrics of the face at this size, in points; the descender is negative.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat lineHeight() const;

    // The face that draws the text: a fontconfig family with weight (100...1000, 400 regular,
    // 700 bold), slant (0 upright, 1 italic, 2 oblique) and width (fontconfig's, 100 normal).
    struct Face {
        std::string family;
        int weight = 400;
        int slant = 0;
        int width = 100;
        bool operator==(const Face&) const = default;
    };
    const Face& face() const { return m_face; }
    // Same name, face and size.
    bool isEqual(const UIFont& other) const;

    UIFont(std::string fontName, std::string familyName, Face face, CGFloat pointSize);

private:
    std::string m_fontName;
    std::string m_familyName;
    Face m_face;
    CGFloat m_pointSize;
};

// The attributes that measuring reads. Without a font, text is measured in Helvetica 12, as the
// platform does.
struct NSStringAttributes {
    UIFontPtr font;
};

// The size of `text` laid out on one line per paragraph, with no width limit (not rounded).
// Empty text measures zero.
CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes);
