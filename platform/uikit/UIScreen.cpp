/*
 * Holds the one main screen, built on first use from the defaults or a usable ZYM_SCREEN value,
 * and lets the program replace its size and scale later. Text such as 390x844@3 goes through
 * parse, which checks its exact shape, and usable, which bounds each value. Only values passing
 * both reach UIScreenAccess::set. Every read and write of the size and scale takes the same mutex.
 */
#include "uikit/UIScreen.h"

#include "foundation/NSLog.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

constexpr CGFloat kMaxPoints = 10000;
constexpr CGFloat kMaxScale = 4;
constexpr CGSize kDefaultSize{390, 844};
constexpr CGFloat kDefaultScale = 3;

// Guards the one screen's size and scale, which the program may set while others read them.
std::mutex& screenMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool usable(CGSize points, CGFloat scale)
{
    // A side must be finite and in (0, kMaxPoints], and the scale finite and in (0, kMaxScale];
    // NaN, infinity, zero and negatives all fail.
    auto side = [](CGFloat v) { return std::isfinite(v) && v > 0 && v <= kMaxPoints; };
    return side(points.width) && side(points.height) && std::isfinite(scale) && scale > 0 && scale <= kMaxScale;
}

// "<w>x<h>@<scale>", nothing else around it.
std::optional<std::pair<CGSize, CGFloat>> parse(const std::string& text)
{
    const char* s = text.c_str();
    // Reads one number that must end exactly at terminator. Leading whitespace is refused here
    // because strtod would skip it. After a nonzero terminator the cursor steps past it, while the
    // final '\0' leaves it at the end. For 390x844@3 the three calls read 390, 844 and 3; with a
    // trailing space the last number ends at the space and the parse fails.
    auto number = [&s](char terminator, CGFloat& out) {
        char* end = nullptr;
        if (*s == '\0' || std::isspace(static_cast<unsigned char>(*s)))
            return false;
        out = std::strtod(s, &end);
        if (end == s || *end != terminator)
            return false;
        s = terminator ? end + 1 : end;
        return true;
    };
    CGSize size;
    CGFloat scale;
    if (!number('x', size.width) || !number('@', size.height) || !number('\0', scale))
        return std::nullopt;
    // strtod also reads words such as inf and nan, so this range check is what turns them away.
    if (!usable(size, scale))
        return std::nullopt;
    return std::make_pair(size, scale);
}

} // namespace

class UIScreenAccess {
public:
    static UIScreenPtr make()
    {
        CGSize size = kDefaultSize;
        CGFloat scale = kDefaultScale;
        // An unset or empty variable keeps the defaults silently; a set but unusable one is logged
        // and the defaults are used.
        if (const char* env = std::getenv("ZYM_SCREEN"); env && *env) {
            if (auto parsed = parse(env)) {
                size = parsed->first;
                scale = parsed->second;
            } else {
                NSLog("ZYM_SCREEN=%s is not a usable screen (<width>x<height>@<scale>, up to %gx%g@%g); using "
                      "%gx%g@%g",
                      env, kMaxPoints, kMaxPoints, kMaxScale, kDefaultSize.width, kDefaultSize.height, kDefaultScale);
            }
        }
        return std::make_shared<UIScreen>(size, scale);
    }

    static void set(UIScreen& screen, CGSize size, CGFloat scale)
    {
        std::lock_guard lock(screenMutex());
        screen.m_size = size;
        screen.m_scale = scale;
    }
};

UIScreenPtr UIScreen::mainScreen()
{
    // Built once, on the first call, as a function-local static whose initialisation C++ makes
    // thread-safe; later size changes alter this same object in place.
    static const UIScreenPtr screen = UIScreenAccess::make();
    return screen;
}

bool UIScreen::setMainScreenSize(const std::string& text)
{
    // Unlike the other overload, bad text is not logged; the caller only gets false.
    auto parsed = parse(text);
    if (!parsed)
        return false;
    UIScreenAccess::set(*mainScreen(), parsed->first, parsed->second);
    return true;
}

void UIScreen::setMainScreenSize(CGSize points, CGFloat scale)
{
    if (!usable(points, scale)) {
        NSLog("UIScreen: %g x %g points at scale %g is not a usable screen; keeping the current one", points.width,
              points.height, scale);
        return;
    }
    UIScreenAccess::set(*mainScreen(), points, scale);
}

CGRect UIScreen::bounds() const
{
    std::lock_guard lock(screenMutex());
    return {{0, 0}, m_size};
}

CGFloat UIScreen::scale() const
{
    std::lock_guard lock(screenMutex());
    return m_scale;
}

CGRect UIScreen::nativeBounds() const
{
    std::lock_guard lock(screenMutex());
    // Pixels are points times scale, rounded: 390 x 844 at scale 3 gives 1170 x 2532.
    return {{0, 0}, {std::round(m_size.width * m_scale), std::round(m_size.height * m_scale)}};
}
