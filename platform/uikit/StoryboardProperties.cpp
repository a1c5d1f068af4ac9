/*
 * Turns a storyboard view's property keys into setters: functions that apply an already checked
 * value to a view when it is built. One table lists a parser for each owner class and key. Each
 * parser checks the JSON value and returns a setter that captures the converted value. parse looks
 * each key up for the view's class, runs its parser, and returns the setters sorted by table
 * position, so related properties are applied in a fixed order. Value parsers write failures into
 * a shared Context error, which callers then extend with the property and state. controlEventNamed
 * maps action event names to UIControlEvents.
 */
#include "uikit/StoryboardProperties.h"

#include "foundation/NSLog.h"
#include "uikit/CALayer.h"
#include "uikit/UIButton.h"
#include "uikit/UIFont.h"
#include "uikit/UIGeometry.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScrollView.h"
#include "uikit/UISlider.h"
#include "uikit/UIStackView.h"
#include "uikit/UITextField.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

using json = nlohmann::json;
using Setter = StoryboardProperties::Setter;

namespace {

// Lengths and positions beyond this are mistakes, not layouts.
constexpr double kMaximumCoordinate = 1e6;

// What every value parser needs: the bundle images are loaded from, and the caller's error string,
// held by reference so a parser's message reaches parse's caller.
struct Context {
    NSBundlePtr bundle;
    std::string& error;
};

using Parser = std::function<std::optional<Setter>(const json& value, Context& context)>;

// One table entry. The key applies to ownerClass and to every class that descends from it.
struct Property {
    const char* ownerClass;
    const char* key;
    Parser parse;
};

// Overwrites any earlier message; callers that add context prepend or append to it afterwards.
bool fail(Context& context, const std::string& message)
{
    context.error = message;
    return false;
}

// Accepts integer and floating JSON numbers alike and refuses NaN and infinities. Both bounds are
// inclusive.
std::optional<double> number(const json& value, Context& context, double minimum, double maximum)
{
    if (!value.is_number()) {
        fail(context, "expects a number");
        return std::nullopt;
    }
    const double n = value.get<double>();
    if (!std::isfinite(n) || n < minimum || n > maximum) {
        fail(context, "expects a number from " + json(minimum).dump() + " to " + json(maximum).dump());
        return std::nullopt;
    }
    return n;
}

// Needs an integer in the JSON itself: 3 passes, while 3.0 is a float in JSON and is refused.
std::optional<long> integer(const json& value, Context& context, long minimum, long maximum)
{
    if (!value.is_number_integer()) {
        fail(context, "expects a whole number");
        return std::nullopt;
    }
    // Unsigned values above the signed range compare as out of range, not as negative numbers.
    if (value.is_number_unsigned() && value.get<unsigned long long>() > static_cast<unsigned long long>(maximum)) {
        fail(context, "expects a whole number up to " + std::to_string(maximum));
        return std::nullopt;
    }
    // Past the unsigned check the value fits in long long, so this inclusive range check is exact.
    const long long n = value.get<long long>();
    if (n < minimum || n > maximum) {
        fail(context, "expects a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
        return std::nullopt;
    }
    return static_cast<long>(n);
}

// Needs exactly count numbers, each within ±kMaximumCoordinate. One bad item replaces number's
// message with one that names the whole shape.
std::optional<std::vector<double>> numbers(const json& value, Context& context, size_t count, const char* shape)
{
    if (!value.is_array() || value.size() != count) {
        fail(context, std::string("expects ") + shape);
        return std::nullopt;
    }
    std::vector<double> result;
    for (const json& item : value) {
        auto n = number(item, context, -kMaximumCoordinate, kMaximumCoordinate);
        if (!n) {
            fail(context, std::string("expects ") + shape + " of numbers within ±1e6");
            return std::nullopt;
        }
        result.push_back(*n);
    }
    return result;
}

// [10, 20, 100, 44] gives origin (10, 20) and size 100×44. [0, 0, -1, 10] is refused for its
// width; a negative x or y is allowed.
std::optional<CGRect> rect(const json& value, Context& context)
{
    auto n = numbers(value, context, 4, "[x, y, width, height]");
    if (!n)
        return std::nullopt;
    if ((*n)[2] < 0 || (*n)[3] < 0) {
        fail(context, "expects a width and a height of at least 0");
        return std::nullopt;
    }
    return CGRectMake((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

// Colour names are tried first, then hex text. An object is either white with optional alpha, or
// red, green and blue with optional alpha. Every failure reports the same usage text, so number's
// more specific message is replaced.
std::optional<UIColorPtr> color(const json& value, Context& context)
{
    static const std::map<std::string, UIColorPtr (*)()> named = {
        {"black", UIColor::blackColor},         {"white", UIColor::whiteColor},
        {"clear", UIColor::clearColor},         {"gray", UIColor::grayColor},
        {"lightGray", UIColor::lightGrayColor}, {"darkGray", UIColor::darkGrayColor},
        {"red", UIColor::redColor},             {"green", UIColor::greenColor},
        {"blue", UIColor::blueColor},           {"yellow", UIColor::yellowColor},
        {"orange", UIColor::orangeColor},       {"systemBlue", UIColor::systemBlueColor},
        {"label", UIColor::labelColor},
    };
    const std::string usage = "expects \"#RRGGBB\", \"#RRGGBBAA\", a colour name, {\"white\", \"alpha\"} "
                              "or {\"red\", \"green\", \"blue\", \"alpha\"} with components from 0 to 1";
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if (auto it = named.find(text); it != named.end())
            return it->second();
        // Only 6 or 8 hex digits after the '#' are accepted; three-digit shorthand such as "#FFF"
        // is refused.
        const bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                         std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (!hex) {
            fail(context, usage);
            return std::nullopt;
        }
        // "#FF8000" gives red 255/255 = 1.0, green 128/255 ≈ 0.502, blue 0, and alpha 1.0 because
        // there is no fourth pair.
        auto byte = [&](size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16) / 255.0; };
        return UIColor::colorWithRed(byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 1.0);
    }
    if (value.is_object()) {
        // An absent key yields the fallback; a present key must hold a number from 0 to 1.
        auto component = [&](const char* key, double fallback) -> std::optional<double> {
            auto it = value.find(key);
            if (it == value.end())
                return fallback;
            return number(*it, context, 0, 1);
        };
        // Unknown keys are refused before any component is read.
        for (const auto& item : value.items()) {
            static const std::vector<std::string> keys = {"white", "red", "green", "blue", "alpha"};
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
                fail(context, usage);
                return std::nullopt;
            }
        }
        // Alpha is read for both forms and defaults to 1.
        auto alpha = component("alpha", 1);
        if (value.contains("white")) {
            auto white = component("white", 0);
            // White cannot be mixed with red, green or blue.
            if (!white || !alpha || value.contains("red") || value.contains("green") || value.contains("blue")) {
                fail(context, usage);
                return std::nullopt;
            }
            return UIColor::colorWithWhite(*white, *alpha);
        }
        auto red = component("red", 0), green = component("green", 0), blue = component("blue", 0);
        // The 0 fallbacks never take effect here, because all three channels must be present.
        if (!red || !green || !blue || !alpha || !value.contains("red") || !value.contains("green") || !value.contains("blue")) {
            fail(context, usage);
            return std::nullopt;
        }
        return UIColor::colorWithRed(*red, *green, *blue, *alpha);
    }
    fail(context, usage);
    return std::nullopt;
}

// The size must be from 1 to 1000 points, and name and weight cannot both be given. A weight of
// "regular", or no weight at all, gives the system font, so {"size": 14} and {"size": 14,
// "weight": "regular"} give the same font.
std::optional<UIFontPtr> font(const json& value, Context& context)
{
    const std::string usage = "expects {\"size\": points} with an optional \"name\" or \"weight\": \"bold\"";
    if (!value.is_object() || !value.contains("size")) {
        fail(context, usage);
        return std::nullopt;
    }
    for (const auto& item : value.items()) {
        if (item.key() != "size" && item.key() != "name" && item.key() != "weight") {
            fail(context, usage);
            return std::nullopt;
        }
    }
    auto size = number(value["size"], context, 1, 1000);
    if (!size)
        return std::nullopt;
    auto name = value.find("name");
    auto weight = value.find("weight");
    if (name != value.end() && weight != value.end()) {
        fail(context, "a font has either a name or a weight");
        return std::nullopt;
    }
    if (name != value.end()) {
        if (!name->is_string() || name->get<std::string>().empty()) {
            fail(context, usage);
            return std::nullopt;
        }
        return UIFont::fontWithName(name->get<std::string>(), *size);
    }
    if (weight != value.end()) {
        if (*weight == "bold")
            return UIFont::boldSystemFontOfSize(*size);
        if (*weight != "regular") {
            fail(context, "a font's weight is \"regular\" or \"bold\"");
            return std::nullopt;
        }
    }
    return UIFont::systemFontOfSize(*size);
}

std::optional<std::string> text(const json& value, Context& context)
{
    if (!value.is_string()) {
        fail(context, "expects a text");
        return std::nullopt;
    }
    return value.get<std::string>();
}

// An image by name from the storyboard's bundle. A missing image leaves the view without one, as
// the platform does; it is logged because a storyboard naming it is a mistake worth seeing.
std::optional<std::string> imageName(const json& value, Context& context)
{
    // Only the name is checked at parse time; loadImage runs inside the setter each time a view is
    // built.
    if (!value.is_string() || value.get<std::string>().empty()) {
        fail(context, "expects an image name");
        return std::nullopt;
    }
    return value.get<std::string>();
}

// Passes the lookup's result on unchanged after logging a miss, so a setter receives null for a
// missing image.
UIImagePtr loadImage(const std::string& name, const NSBundlePtr& bundle)
{
    UIImagePtr image = UIImage::imageNamed(name, bundle, nullptr);
    if (!image)
        NSLog("Storyboard image \"%s\" was not found in %s", name.c_str(), bundle ? bundle->bundlePath().c_str() : "the main bundle");
    return image;
}

// On a miss, the message lists every accepted name. A std::map iterates in sorted order, so for
// axis the message reads: expects one of "horizontal", "vertical".
template <class Enum>
std::optional<Enum> enumeration(const json& value, Context& context, const std::map<std::string, Enum>& names)
{
    if (value.is_string()) {
        if (auto it = names.find(value.get<std::string>()); it != names.end())
            return it->second;
    }
    std::string list;
    for (const auto& [name, unused] : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    fail(context, "expects one of " + list);
    return std::nullopt;
}

std::optional<bool> boolean(const json& value, Context& context)
{
    if (!value.is_boolean()) {
        fail(context, "expects true or false");
        return std::nullopt;
    }
    return value.get<bool>();
}

// A value for the normal state, or {"normal": v, "highlighted": v, "disabled": v, "selected": v}.
template <class T>
std::optional<std::vector<std::pair<UIControlState, T>>> perState(const json& value, Context& context,
                                                                  const std::function<std::optional<T>(const json&, Context&)>& parse)
{
    // A std::map, so per-state values are applied in name order: disabled, highlighted, normal,
    // selected.
    static const std::map<std::string, UIControlState> states = {
        {"normal", UIControlStateNormal},
        {"highlighted", UIControlStateHighlighted},
        {"disabled", UIControlStateDisabled},
        {"selected", UIControlStateSelected},
    };
    std::vector<std::pair<UIControlState, T>> result;
    // Only a non-empty object whose keys are all state names is read by state. An empty object
    // goes whole to parse, and so does {"normal": "OK", "size": 1}, which fails for a title as not
    // being a text.
    const bool byState = value.is_object() && !value.empty() &&
                         std::all_of(value.items().begin(), value.items().end(),
                                     [](const auto& item) { return states.count(item.key()) > 0; });
    if (!byState) {
        auto single = parse(value, context);
        if (!single) {
            // Appends the by-state form to the single-value message, since the value could have
            // been meant either way.
            context.error += " (or an object of such values by state: normal, highlighted, disabled, selected)";
            return std::nullopt;
        }
        result.emplace_back(UIControlStateNormal, std::move(*single));
        return result;
    }
    for (const auto& [stateName, state] : states) {
        auto it = value.find(stateName);
        if (it == value.end())
            continue;
        auto parsed = parse(*it, context);
        if (!parsed) {
            // The state comes first in the message, for example: for state highlighted: expects a
            // text.
            context.error = "for state " + stateName + ": " + context.error;
            return std::nullopt;
        }
        result.emplace_back(state, std::move(*parsed));
    }
    return result;
}

// Null when the view is not a V; setters rely on that to leave views of other classes alone.
template <class V>
V* as(UIView& view)
{
    return dynamic_cast<V*>(&view);
}

// Builds a parser from a value parser and the member that takes the value.
template <class V, class T>
Parser setting(std::function<std::optional<T>(const json&, Context&)> parse, std::function<void(V&, const T&)> set)
{
    // Parsing happens now, once per compile. The setter only copies the captured value onto each
    // view that is built.
    return [parse, set](const json& value, Context& context) -> std::optional<Setter> {
        auto parsed = parse(value, context);
        if (!parsed)
            return std::nullopt;
        return Setter([set, v = std::move(*parsed)](UIView& view) {
            // A view of another type is left unchanged.
            if (V* typed = as<V>(view))
                set(*typed, v);
        });
    };
}

// Returns a number parser with these inclusive bounds, captured by value.
std::function<std::optional<double>(const json&, Context&)> numberIn(double minimum, double maximum)
{
    return [=](const json& value, Context& context) { return number(value, context, minimum, maximum); };
}

// std::function forms of the plain parsers, matching the parameter types of setting and perState.
const std::function<std::optional<bool>(const json&, Context&)> kBoolean = boolean;
const std::function<std::optional<UIColorPtr>(const json&, Context&)> kColor = color;
const std::function<std::optional<UIFontPtr>(const json&, Context&)> kFont = font;
const std::function<std::optional<std::string>(const json&, Context&)> kText = text;

// Builds an enumeration parser that owns its map of names.
template <class Enum>
std::function<std::optional<Enum>(const json&, Context&)> oneOf(std::map<std::string, Enum> names)
{
    return [names = std::move(names)](const json& value, Context& context) { return enumeration(value, context, names); };
}

// Shared by the textAlignment entries of UILabel and UITextField.
const std::map<std::string, NSTextAlignment> kAlignments = {
    {"left", NSTextAlignmentLeft},       {"center", NSTextAlignmentCenter}, {"right", NSTextAlignmentRight},
    {"justified", NSTextAlignmentJustified}, {"natural", NSTextAlignmentNatural},
};

// Built once, on first use. An entry's position sets its apply order, because parse sorts setters
// by table index. A key is matched to the first entry whose ownerClass the view's class descends
// from.
const std::vector<Property>& table()
{
    static const std::vector<Property> properties = [] {
        std::vector<Property> p;
        // UIView. The frame comes first: later properties (a corner radius, a content size) read
        // sensibly against it.
        p.push_back({"UIView", "frame", setting<UIView, CGRect>(rect, [](UIView& v, const CGRect& r) { v.setFrame(r); })});
        // Each listed flag is ORed into the mask. An empty list gives a mask of 0, and a repeated
        // flag changes nothing.
        p.push_back({"UIView", "autoresizingMask", [](const json& value, Context& context) -> std::optional<Setter> {
            static const std::map<std::string, unsigned> flags = {
                {"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
                {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
                {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
                {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
                {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
                {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin},
            };
            unsigned mask = 0;
            if (!value.is_array()) {
                fail(context, "expects a list of flags such as [\"flexibleWidth\", \"flexibleHeight\"]");
                return std::nullopt;
            }
            for (const json& item : value) {
                auto flag = enumeration(item, context, flags);
                if (!flag)
                    return std::nullopt;
                mask |= *flag;
            }
            return Setter([mask](UIView& v) { v.setAutoresizingMask(mask); });
        }});
        p.push_back({"UIView", "autoresizesSubviews", setting<UIView, bool>(kBoolean, [](UIView& v, const bool& on) { v.setAutoresizesSubviews(on); })});
        p.push_back({"UIView", "backgroundColor", setting<UIView, UIColorPtr>(kColor, [](UIView& v, const UIColorPtr& c) { v.setBackgroundColor(c); })});
        p.push_back({"UIView", "alpha", setting<UIView, double>(numberIn(0, 1), [](UIView& v, const double& a) { v.setAlpha(a); })});
        p.push_back({"UIView", "hidden", setting<UIView, bool>(kBoolean, [](UIView& v, const bool& on) { v.setHidden(on); })});
        p.push_back({"UIView", "opaque", setting<UIView, bool>(kBoolean, [](UIView& v, const bool& on) { v.setOpaque(on); })});
        p.push_back({"UIView", "tag", [](const json& value, Context& context) -> std::optional<Setter> {
            // Any long is accepted; a float such as 1.0 is refused as not a whole number.
            auto tag = integer(value, context, std::numeric_limits<long>::min(), std::numeric_limits<long>::max());
            if (!tag)
                return std::nullopt;
            return Setter([t = *tag](UIView& v) { v.setTag(t); });
        }});
        p.push_back({"UIView", "userInteractionEnabled", setting<UIView, bool>(kBoolean, [](UIView& v, const bool& on) { v.setUserInteractionEnabled(on); })});
        p.push_back({"UIView", "clipsToBounds", setting<UIView, bool>(kBoolean, [](UIView& v, const bool& on) { v.setClipsToBounds(on); })});
        // Corner radius and border settings go to the view's layer, not to the view.
        p.push_back({"UIView", "cornerRadius", setting<UIView, double>(numberIn(0, kMaximumCoordinate), [](UIView& v, const double& r) { v.layer()->setCornerRadius(r); })});
        p.push_back({"UIView", "borderWidth", setting<UIView, double>(numberIn(0, kMaximumCoordinate), [](UIView& v, const double& w) { v.layer()->setBorderWidth(w); })});
        p.push_back({"UIView", "borderColor", setting<UIView, UIColorPtr>(kColor, [](UIView& v, const UIColorPtr& c) { v.layer()->setBorderColor(c); })});

        // UILabel
        p.push_back({"UILabel", "text", setting<UILabel, std::string>(kText, [](UILabel& v, const std::string& t) { v.setText(t); })});
        p.push_back({"UILabel", "font", setting<UILabel, UIFontPtr>(kFont, [](UILabel& v, const UIFontPtr& f) { v.setFont(f); })});
        p.push_back({"UILabel", "textColor", setting<UILabel, UIColorPtr>(kColor, [](UILabel& v, const UIColorPtr& c) { v.setTextColor(c); })});
        p.push_back({"UILabel", "textAlignment", setting<UILabel, NSTextAlignment>(oneOf(kAlignments), [](UILabel& v, const NSTextAlignment& a) { v.setTextAlignment(a); })});
        // Written out rather than through setting, because the parsed value is a long; the setter
        // checks for a UILabel itself. 0 is accepted.
        p.push_back({"UILabel", "numberOfLines", [](const json& value, Context& context) -> std::optional<Setter> {
            auto lines = integer(value, context, 0, 100000);
            if (!lines)
                return std::nullopt;
            return Setter([n = *lines](UIView& v) {
                if (auto* label = as<UILabel>(v))
                    label->setNumberOfLines(n);
            });
        }});
        p.push_back({"UILabel", "lineBreakMode", setting<UILabel, NSLineBreakMode>(oneOf<NSLineBreakMode>({
            {"wordWrapping", NSLineBreakByWordWrapping}, {"charWrapping", NSLineBreakByCharWrapping},
            {"clipping", NSLineBreakByClipping}, {"truncatingHead", NSLineBreakByTruncatingHead},
            {"truncatingTail", NSLineBreakByTruncatingTail}, {"truncatingMiddle", NSLineBreakByTruncatingMiddle},
        }), [](UILabel& v, const NSLineBreakMode& m) { v.setLineBreakMode(m); })});

        // UIImageView
        p.push_back({"UIImageView", "contentMode", setting<UIImageView, UIViewContentMode>(oneOf<UIViewContentMode>({
            {"scaleToFill", UIViewContentModeScaleToFill}, {"scaleAspectFit", UIViewContentModeScaleAspectFit},
            {"scaleAspectFill", UIViewContentModeScaleAspectFill}, {"redraw", UIViewContentModeRedraw},
            {"center", UIViewContentModeCenter}, {"top", UIViewContentModeTop}, {"bottom", UIViewContentModeBottom},
            {"left", UIViewContentModeLeft}, {"right", UIViewContentModeRight}, {"topLeft", UIViewContentModeTopLeft},
            {"topRight", UIViewContentModeTopRight}, {"bottomLeft", UIViewContentModeBottomLeft},
            {"bottomRight", UIViewContentModeBottomRight},
        }), [](UIImageView& v, const UIViewContentMode& m) { v.setContentMode(m); })});
        p.push_back({"UIImageView", "image", [](const json& value, Context& context) -> std::optional<Setter> {
            auto name = imageName(value, context);
            if (!name)
                return std::nullopt;
            return Setter([n = *name, bundle = context.bundle](UIView& v) {
                if (auto* imageView = as<UIImageView>(v))
                    imageView->setImage(loadImage(n, bundle));
            });
        }});

        // UIControl
        p.push_back({"UIControl", "enabled", setting<UIControl, bool>(kBoolean, [](UIControl& v, const bool& on) { v.setEnabled(on); })});
        p.push_back({"UIControl", "selected", setting<UIControl, bool>(kBoolean, [](UIControl& v, const bool& on) { v.setSelected(on); })});
        p.push_back({"UIControl", "highlighted", setting<UIControl, bool>(kBoolean, [](UIControl& v, const bool& on) { v.setHighlighted(on); })});

        // UIButton ("buttonType" is read by the loader: it decides how the button is made)
        p.push_back({"UIButton", "title", [](const json& value, Context& context) -> std::optional<Setter> {
            // A plain string sets the normal-state title; an object of states sets one title for
            // each listed state.
            auto titles = perState<std::string>(value, context, kText);
            if (!titles)
                return std::nullopt;
            return Setter([t = *titles](UIView& v) {
                if (auto* button = as<UIButton>(v))
                    for (const auto& [state, title] : t)
                        button->setTitle(title, state);
            });
        }});
        p.push_back({"UIButton", "titleColor", [](const json& value, Context& context) -> std::optional<Setter> {
            auto colors = perState<UIColorPtr>(value, context, kColor);
            if (!colors)
                return std::nullopt;
            return Setter([c = *colors](UIView& v) {
                if (auto* button = as<UIButton>(v))
                    for (const auto& [state, color] : c)
                        button->setTitleColor(color, state);
            });
        }});
        // The font is set on the button's titleLabel.
        p.push_back({"UIButton", "titleFont", setting<UIButton, UIFontPtr>(kFont, [](UIButton& v, const UIFontPtr& f) { v.titleLabel()->setFont(f); })});
        p.push_back({"UIButton", "image", [](const json& value, Context& context) -> std::optional<Setter> {
            // A named std::function, because perState takes its parser as one.
            const std::function<std::optional<std::string>(const json&, Context&)> parseName = imageName;
            auto names = perState<std::string>(value, context, parseName);
            if (!names)
                return std::nullopt;
            return Setter([n = *names, bundle = context.bundle](UIView& v) {
                if (auto* button = as<UIButton>(v))
                    for (const auto& [state, name] : n)
                        button->setImage(loadImage(name, bundle), state);
            });
        }});

        // UISlider: the range before the value, so the value is not clamped to the default range.
        p.push_back({"UISlider", "minimumValue", setting<UISlider, double>(numberIn(-1e9, 1e9), [](UISlider& v, const double& n) { v.setMinimumValue(static_cast<float>(n)); })});
        p.push_back({"UISlider", "maximumValue", setting<UISlider, double>(numberIn(-1e9, 1e9), [](UISlider& v, const double& n) { v.setMaximumValue(static_cast<float>(n)); })});
        p.push_back({"UISlider", "value", setting<UISlider, double>(numberIn(-1e9, 1e9), [](UISlider& v, const double& n) { v.setValue(static_cast<float>(n)); })});
        p.push_back({"UISlider", "continuous", setting<UISlider, bool>(kBoolean, [](UISlider& v, const bool& on) { v.setContinuous(on); })});

        // UIScrollView: the content size and limits before the offset and scale they bound.
        p.push_back({"UIScrollView", "contentSize", [](const json& value, Context& context) -> std::optional<Setter> {
            // Both numbers must be within ±1e6; unlike a frame, negative sizes are not refused
            // here.
            auto n = numbers(value, context, 2, "[width, height]");
            if (!n)
                return std::nullopt;
            return Setter([s = CGSizeMake((*n)[0], (*n)[1])](UIView& v) {
                if (auto* scroll = as<UIScrollView>(v))
                    scroll->setContentSize(s);
            });
        }});
        p.push_back({"UIScrollView", "contentInset", [](const json& value, Context& context) -> std::optional<Setter> {
            auto n = numbers(value, context, 4, "[top, left, bottom, right]");
            if (!n)
                return std::nullopt;
            return Setter([i = UIEdgeInsetsMake((*n)[0], (*n)[1], (*n)[2], (*n)[3])](UIView& v) {
                if (auto* scroll = as<UIScrollView>(v))
                    scroll->setContentInset(i);
            });
        }});
        // Each zoom scale is checked on its own, from 0.001 to 1000.
        p.push_back({"UIScrollView", "minimumZoomScale", setting<UIScrollView, double>(numberIn(1e-3, 1e3), [](UIScrollView& v, const double& s) { v.setMinimumZoomScale(s); })});
        p.push_back({"UIScrollView", "maximumZoomScale", setting<UIScrollView, double>(numberIn(1e-3, 1e3), [](UIScrollView& v, const double& s) { v.setMaximumZoomScale(s); })});
        p.push_back({"UIScrollView", "zoomScale", setting<UIScrollView, double>(numberIn(1e-3, 1e3), [](UIScrollView& v, const double& s) { v.setZoomScale(s); })});
        p.push_back({"UIScrollView", "contentOffset", [](const json& value, Context& context) -> std::optional<Setter> {
            auto n = numbers(value, context, 2, "[x, y]");
            if (!n)
                return std::nullopt;
            return Setter([o = CGPointMake((*n)[0], (*n)[1])](UIView& v) {
                if (auto* scroll = as<UIScrollView>(v))
                    scroll->setContentOffset(o);
            });
        }});

        // UIStackView (its subviews in the storyboard are its arranged subviews)
        p.push_back({"UIStackView", "axis", setting<UIStackView, UILayoutConstraintAxis>(oneOf<UILayoutConstraintAxis>({
            {"horizontal", UILayoutConstraintAxisHorizontal}, {"vertical", UILayoutConstraintAxisVertical},
        }), [](UIStackView& v, const UILayoutConstraintAxis& a) { v.setAxis(a); })});
        p.push_back({"UIStackView", "distribution", setting<UIStackView, UIStackViewDistribution>(oneOf<UIStackViewDistribution>({
            {"fill", UIStackViewDistributionFill}, {"fillEqually", UIStackViewDistributionFillEqually},
            {"fillProportionally", UIStackViewDistributionFillProportionally},
            {"equalSpacing", UIStackViewDistributionEqualSpacing}, {"equalCentering", UIStackViewDistributionEqualCentering},
        }), [](UIStackView& v, const UIStackViewDistribution& d) { v.setDistribution(d); })});
        p.push_back({"UIStackView", "alignment", setting<UIStackView, UIStackViewAlignment>(oneOf<UIStackViewAlignment>({
            {"fill", UIStackViewAlignmentFill}, {"leading", UIStackViewAlignmentLeading}, {"top", UIStackViewAlignmentTop},
            {"firstBaseline", UIStackViewAlignmentFirstBaseline}, {"center", UIStackViewAlignmentCenter},
            {"trailing", UIStackViewAlignmentTrailing}, {"bottom", UIStackViewAlignmentBottom},
            {"lastBaseline", UIStackViewAlignmentLastBaseline},
        }), [](UIStackView& v, const UIStackViewAlignment& a) { v.setAlignment(a); })});
        p.push_back({"UIStackView", "spacing", setting<UIStackView, double>(numberIn(0, kMaximumCoordinate), [](UIStackView& v, const double& s) { v.setSpacing(s); })});

        // UITextField
        p.push_back({"UITextField", "text", setting<UITextField, std::string>(kText, [](UITextField& v, const std::string& t) { v.setText(t); })});
        p.push_back({"UITextField", "placeholder", setting<UITextField, std::string>(kText, [](UITextField& v, const std::string& t) { v.setPlaceholder(t); })});
        p.push_back({"UITextField", "font", setting<UITextField, UIFontPtr>(kFont, [](UITextField& v, const UIFontPtr& f) { v.setFont(f); })});
        p.push_back({"UITextField", "textColor", setting<UITextField, UIColorPtr>(kColor, [](UITextField& v, const UIColorPtr& c) { v.setTextColor(c); })});
        p.push_back({"UITextField", "textAlignment", setting<UITextField, NSTextAlignment>(oneOf(kAlignments), [](UITextField& v, const NSTextAlignment& a) { v.setTextAlignment(a); })});
        p.push_back({"UITextField", "borderStyle", setting<UITextField, UITextBorderStyle>(oneOf<UITextBorderStyle>({
            {"none", UITextBorderStyleNone}, {"line", UITextBorderStyleLine},
            {"bezel", UITextBorderStyleBezel}, {"roundedRect", UITextBorderStyleRoundedRect},
        }), [](UITextField& v, const UITextBorderStyle& s) { v.setBorderStyle(s); })});
        return p;
    }();
    return properties;
}

} // namespace

// For each key, uses the first table entry with that key whose owner class viewClass descends
// from. A key with no entry, or a value its parser refuses, fails the whole parse. The setters are
// then ordered by table index: for a UIScrollView with contentOffset and contentSize, the
// contentSize setter comes first, whatever order the JSON holds.
std::optional<std::vector<Setter>> StoryboardProperties::parse(const ClassRegistry::Class& viewClass,
                                                               const json& properties, const NSBundlePtr& bundle,
                                                               std::string& error)
{
    const auto& all = table();
    std::vector<std::pair<size_t, Setter>> parsed;
    for (const auto& item : properties.items()) {
        const std::string& key = item.key();
        size_t index = all.size();
        // The loop stops at the first match, so when a key exists for several classes, the earlier
        // entry wins for a view that descends from more than one of them.
        for (size_t i = 0; i < all.size() && index == all.size(); ++i) {
            if (key == all[i].key && viewClass.isSubclassOfClass(NSClassFromString(all[i].ownerClass)))
                index = i;
        }
        if (index == all.size()) {
            error = "unknown property \"" + key + "\" for class " + viewClass.name();
            return std::nullopt;
        }
        // The context writes parser messages straight into error, which the next lines build on.
        Context context{bundle, error};
        auto setter = all[index].parse(item.value(), context);
        if (!setter) {
            // Gives, for example: property "hidden" expects true or false.
            error = "property \"" + key + "\" " + error;
            return std::nullopt;
        }
        parsed.emplace_back(index, std::move(*setter));
    }
    // Sorting by table index makes the apply order independent of the key order in the JSON
    // object.
    std::stable_sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Setter> setters;
    for (auto& [index, setter] : parsed)
        setters.push_back(std::move(setter));
    return setters;
}

// Returns 0 for an unknown name; compileAction treats a 0 result as an unknown event.
UIControlEvents StoryboardProperties::controlEventNamed(const std::string& name)
{
    static const std::map<std::string, UIControlEvents> events = {
        {"touchDown", UIControlEventTouchDown},
        {"touchDownRepeat", UIControlEventTouchDownRepeat},
        {"touchDragInside", UIControlEventTouchDragInside},
        {"touchDragOutside", UIControlEventTouchDragOutside},
        {"touchDragEnter", UIControlEventTouchDragEnter},
        {"touchDragExit", UIControlEventTouchDragExit},
        {"touchUpInside", UIControlEventTouchUpInside},
        {"touchUpOutside", UIControlEventTouchUpOutside},
        {"touchCancel", UIControlEventTouchCancel},
        {"valueChanged", UIControlEventValueChanged},
        {"primaryActionTriggered", UIControlEventPrimaryActionTriggered},
        {"editingDidBegin", UIControlEventEditingDidBegin},
        {"editingChanged", UIControlEventEditingChanged},
        {"editingDidEnd", UIControlEventEditingDidEnd},
        {"editingDidEndOnExit", UIControlEventEditingDidEndOnExit},
    };
    auto it = events.find(name);
    return it == events.end() ? 0 : it->second;
}
