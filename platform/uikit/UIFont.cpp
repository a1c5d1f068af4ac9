/*
 * Makes immutable UIFont values from a name or the system family, resolving names through
 * fontconfig into a family name and a Face with weight, slant and width, and clamping the size.
 * fontWithName tries a PostScript name, then an installed or aliased family, then a "Family-Style"
 * name, then a CamelCase family with spaces put back; anything unresolved falls back to the system
 * face. Resolved names and the two system faces are cached behind one mutex, while the size is
 * applied anew to every font made. Ascender, descender and line height come from TextLayout.
 */
#include "uikit/UIFont.h"

#include "foundation/NSLog.h"
#include "uikit/TextLayout.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace {

// The size used for unusable input and by sizeWithAttributes when no font is given.
constexpr CGFloat kDefaultSize = 12;
constexpr CGFloat kLargestSize = 4096; // beyond this a glyph alone is a huge bitmap
// Asked for first by systemFace, with the generic sans-serif family behind it.
constexpr const char* kSystemFamily = "Liberation Sans";

// Skips null so a Pattern can hold a failed match.
struct FcPatternDeleter {
    void operator()(FcPattern* p) const
    {
        if (p)
            FcPatternDestroy(p);
    }
};
using Pattern = std::unique_ptr<FcPattern, FcPatternDeleter>;

// A function-local static, built on first use; it guards the name cache and the system-face cache.
std::mutex& fontMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Examples: 14 stays 14; 5000 becomes 4096 with a log line; 0 becomes 12 without one; -3, NaN or
// infinity become 12 with a log line.
CGFloat usableSize(CGFloat size)
{
    if (std::isfinite(size) && size > 0 && size <= kLargestSize)
        return size;
    if (std::isfinite(size) && size > kLargestSize) {
        NSLog("UIFont: size %g is too large; using %g", size, kLargestSize);
        return kLargestSize;
    }
    if (size != 0)
        NSLog("UIFont: size %g is not usable; using %g", size, kDefaultSize);
    return kDefaultSize;
}

// Reads only the first value of the property; absent or null gives an empty string.
std::string stringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

UIFont::Face faceOf(FcPattern* match)
{
    UIFont::Face face;
    face.family = stringOf(match, FC_FAMILY);
    double weight = FC_WEIGHT_REGULAR;
    // The weight may be stored as a double or as an integer, so both are tried before falling back
    // to regular.
    if (FcPatternGetDouble(match, FC_WEIGHT, 0, &weight) != FcResultMatch) {
        int w = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(match, FC_WEIGHT, 0, &w) == FcResultMatch)
            weight = w;
    }
    // Converted to the OpenType scale, where 400 is regular and 700 bold, the same scale the
    // system-font fallback uses.
    face.weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // 1 is italic, 2 oblique, and any other slant counts as upright 0.
    face.slant = slant == FC_SLANT_ITALIC ? 1 : slant == FC_SLANT_OBLIQUE ? 2 : 0;
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(match, FC_WIDTH, 0, &width);
    face.width = width;
    return face;
}

// A style as the end of a PostScript-style name writes it: "Bold", "BoldOblique", "LightItalic".
struct Style {
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// Lower-cases, strips a trailing "mt", then a trailing "italic" or "oblique", and looks up what is
// left as a weight. Examples: "BoldMT" is bold upright; "LightItalic" is light italic; "Italic"
// leaves "" and is regular italic; "Condensed" gives no style.
std::optional<Style> parseStyle(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "mt") == 0)
        s.erase(s.size() - 2); // "Arial-BoldMT"
    Style style;
    for (const char* end : {"italic", "oblique"}) {
        const std::string suffix = end;
        if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) {
            style.slant = suffix == "italic" ? FC_SLANT_ITALIC : FC_SLANT_OBLIQUE;
            s.erase(s.size() - suffix.size());
            break;
        }
    }
    static const std::map<std::string, int> weights = {
        {"", FC_WEIGHT_REGULAR},          {"regular", FC_WEIGHT_REGULAR}, {"roman", FC_WEIGHT_REGULAR},
        {"book", FC_WEIGHT_BOOK},         {"thin", FC_WEIGHT_THIN},       {"ultralight", FC_WEIGHT_EXTRALIGHT},
        {"extralight", FC_WEIGHT_EXTRALIGHT}, {"light", FC_WEIGHT_LIGHT}, {"medium", FC_WEIGHT_MEDIUM},
        {"semibold", FC_WEIGHT_SEMIBOLD}, {"demibold", FC_WEIGHT_DEMIBOLD}, {"bold", FC_WEIGHT_BOLD},
        {"extrabold", FC_WEIGHT_EXTRABOLD}, {"heavy", FC_WEIGHT_HEAVY},   {"black", FC_WEIGHT_BLACK},
    };
    auto it = weights.find(s);
    if (it == weights.end())
        return std::nullopt;
    style.weight = it->second;
    return style;
}

// Substitutes the request in place before matching; resolveAlias relies on this when it reads the
// request's family list afterwards. A failed match yields an empty Pattern.
Pattern matchFor(FcPattern* request)
{
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, request, &result));
}

// True when fontconfig lists at least one font whose property equals `value`.
bool installed(const char* object, const std::string& value)
{
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern.get(), objects);
    FcObjectSetDestroy(objects);
    const bool found = set && set->nfont > 0;
    if (set)
        FcFontSetDestroy(set);
    return found;
}

// The families fontconfig puts first for any name it does not know (the default list).
std::string defaultFamilyHead()
{
    // Computed once. The request names a family assumed not to be installed, so after substitution
    // index 0 is that name and index 1 is the first default family; if none is found, the head is
    // empty.
    static const std::string head = [] {
        Pattern pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("zym-no-such-family"));
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcChar8* value = nullptr;
        if (FcPatternGetString(pattern.get(), FC_FAMILY, 1, &value) == FcResultMatch && value)
            return std::string(reinterpret_cast<const char*>(value));
        return std::string();
    }();
    return head;
}

// "TimesNewRomanPS" -> "Times New Roman": PostScript names drop the spaces of the family.
std::string spacedFamily(std::string family)
{
    if (family.size() > 2 && family.compare(family.size() - 2, 2, "PS") == 0)
        family.erase(family.size() - 2);
    std::string spaced;
    for (size_t i = 0; i < family.size(); ++i) {
        const auto c = static_cast<unsigned char>(family[i]);
        if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(family[i - 1])))
            spaced.push_back(' ');
        spaced.push_back(family[i]);
    }
    return spaced;
}

// A family fontconfig knows an alias for (such as a metric-compatible replacement): the matched
// face's family comes before the default list in the substituted pattern.
std::optional<UIFont::Face> resolveAlias(const std::string& family, const Style& style)
{
    Pattern request(FcPatternCreate());
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, style.weight);
    FcPatternAddInteger(request.get(), FC_SLANT, style.slant);
    Pattern match = matchFor(request.get());
    if (!match)
        return std::nullopt;
    const std::string matched = stringOf(match.get(), FC_FAMILY);
    const std::string head = defaultFamilyHead();
    FcChar8* value = nullptr;
    // Walks the substituted family list. If the matched family appears before the default list
    // begins, the name or an alias of it produced the match; if the walk reaches the default head
    // first, the match is only a default and is refused.
    for (int i = 0; FcPatternGetString(request.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        // Position 0 is the requested name itself, so it is never treated as the default head.
        if (i > 0 && !head.empty() && FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(head.c_str())) == 0)
            break;
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(matched.c_str())) == 0)
            return faceOf(match.get());
    }
    return std::nullopt;
}

// familyName is always written, even when no face is found, and ends as the name form last tried.
std::optional<UIFont::Face> resolveName(const std::string& name, std::string& familyName)
{
    if (!FcInit())
        return std::nullopt;
    familyName = name;
    // An installed face by its PostScript name.
    if (installed(FC_POSTSCRIPT_NAME, name)) {
        Pattern request(FcPatternCreate());
        FcPatternAddString(request.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
        Pattern match = matchFor(request.get());
        // FcFontMatch returns its nearest font even when no font matches well, so the PostScript
        // name is compared exactly.
        if (match && stringOf(match.get(), FC_POSTSCRIPT_NAME) == name) {
            UIFont::Face face = faceOf(match.get());
            familyName = face.family;
            return face;
        }
    }
    // An installed family, or one fontconfig has an alias for.
    if (installed(FC_FAMILY, name))
        return resolveAlias(name, Style{});
    if (auto face = resolveAlias(name, Style{}))
        return face;
    // "Family-Style".
    const size_t dash = name.rfind('-');
    // The dash must have text on both sides. Example: "Arial-BoldMT" splits into family "Arial"
    // and style "BoldMT", which parses as bold.
    if (dash != std::string::npos && dash > 0 && dash + 1 < name.size()) {
        const std::string family = name.substr(0, dash);
        if (auto style = parseStyle(name.substr(dash + 1))) {
            familyName = family;
            if (auto face = resolveAlias(family, *style))
                return face;
            const std::string spaced = spacedFamily(family);
            if (spaced != family) {
                familyName = spaced;
                return resolveAlias(spaced, *style);
            }
            // A name whose style part parses but whose family resolves in neither form fails here,
            // without the spaced-name attempt below.
            return std::nullopt;
        }
    }
    // Example: "TimesNewRomanPS" loses "PS" and becomes "Times New Roman".
    const std::string spaced = spacedFamily(name);
    if (spaced != name) {
        familyName = spaced;
        return resolveAlias(spaced, Style{});
    }
    return std::nullopt;
}

struct Named {
    std::string fontName;
    std::string familyName;
    UIFont::Face face;
};

// Cached separately for regular and bold. Every shown caller holds fontMutex, which guards this
// cache.
Named systemFace(bool bold)
{
    static std::optional<Named> faces[2];
    std::optional<Named>& cached = faces[bold ? 1 : 0];
    if (cached)
        return *cached;
    Named named;
    if (FcInit()) {
        Pattern request(FcPatternCreate());
        FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFamily));
        FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        Pattern match = matchFor(request.get());
        if (match) {
            named.face = faceOf(match.get());
            named.fontName = stringOf(match.get(), FC_POSTSCRIPT_NAME);
            named.familyName = named.face.family;
        }
    }
    if (named.face.family.empty()) {
        // No fontconfig: Pango still finds something for the generic family.
        named.face.family = "sans-serif";
        named.face.weight = bold ? 700 : 400;
    }
    // The match may lack a PostScript name, so a fixed name stands in.
    if (named.fontName.empty())
        named.fontName = bold ? "System-Bold" : "System";
    if (named.familyName.empty())
        named.familyName = named.face.family;
    cached = named;
    return named;
}

} // namespace

UIFont::UIFont(std::string fontName, std::string familyName, Face face, CGFloat pointSize)
    : m_fontName(std::move(fontName)), m_familyName(std::move(familyName)), m_face(std::move(face)),
      m_pointSize(pointSize)
{
}

// Each call makes a new UIFont; only the name resolution is shared through the cache.
UIFontPtr UIFont::fontWithName(const std::string& fontName, CGFloat fontSize)
{
    const CGFloat size = usableSize(fontSize);
    std::optional<Named> named;
    {
        std::lock_guard<std::mutex> lock(fontMutex());
        // Failures are cached as empty entries too, so an unknown name is logged once until the
        // cache is cleared.
        static std::map<std::string, std::optional<Named>> cache;
        auto it = cache.find(fontName);
        if (it == cache.end()) {
            if (cache.size() >= 1024)
                cache.clear(); // names are few in practice; never let a stream of odd ones grow it
            std::string family;
            std::optional<Face> face;
            // An empty name is never resolved; it logs and takes the system face.
            if (!fontName.empty())
                face = resolveName(fontName, family);
            std::optional<Named> entry;
            if (face)
                entry = Named{fontName, family, *face};
            else
                NSLog("UIFont: no font named \"%s\"; using the system font", fontName.c_str());
            it = cache.emplace(fontName, std::move(entry)).first;
        }
        named = it->second;
        if (!named)
            named = systemFace(false);
    }
    return std::make_shared<const UIFont>(named->fontName, named->familyName, named->face, size);
}

UIFontPtr UIFont::systemFontOfSize(CGFloat fontSize)
{
    const CGFloat size = usableSize(fontSize);
    std::lock_guard<std::mutex> lock(fontMutex());
    Named named = systemFace(false);
    return std::make_shared<const UIFont>(named.fontName, named.familyName, named.face, size);
}

UIFontPtr UIFont::boldSystemFontOfSize(CGFloat fontSize)
{
    const CGFloat size = usableSize(fontSize);
    std::lock_guard<std::mutex> lock(fontMutex());
    Named named = systemFace(true);
    return std::make_shared<const UIFont>(named.fontName, named.familyName, named.face, size);
}

UIFontPtr UIFont::fontWithSize(CGFloat fontSize) const
{
    // Keeps the name, family and face; only the size changes, clamped as everywhere else.
    return std::make_shared<const UIFont>(m_fontName, m_familyName, m_face, usableSize(fontSize));
}

bool UIFont::isEqual(const UIFont& other) const
{
    // Equal only when the names, the face and the exact point size all match.
    return m_fontName == other.m_fontName && m_familyName == other.m_familyName && m_face == other.m_face &&
           m_pointSize == other.m_pointSize;
}

CGFloat UIFont::ascender() const { return TextLayout::metrics(*this).ascender; }
CGFloat UIFont::descender() const { return TextLayout::metrics(*this).descender; }
// The distance from the descender to the ascender in the metrics TextLayout reports.
CGFloat UIFont::lineHeight() const
{
    TextLayout::Metrics m = TextLayout::metrics(*this);
    return m.ascender - m.descender;
}

CGSize sizeWithAttributes(const std::string& text, const NSStringAttributes& attributes)
{
    TextStyle style;
    // Without a font in the attributes, "Helvetica" is resolved through fontWithName at the
    // default size, so it gets its alias or the system face.
    style.font = attributes.font ? attributes.font : UIFont::fontWithName("Helvetica", kDefaultSize);
    style.numberOfLines = 0;
    style.lineBreakMode = NSLineBreakByWordWrapping;
    return TextLayout::measure(text, style, CGSizeZero);
}
