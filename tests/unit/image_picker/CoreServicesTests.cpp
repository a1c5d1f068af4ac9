// The media type identifiers and the string comparison the media flow tests them with.

#include "PickerTestSupport.h"

#include "foundation/CoreServices.h"

#include <gtest/gtest.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include "ScopedEnvironment.h"

namespace {


struct Case {
    std::string a, b;
    CFStringCompareFlags flags;
    CFComparisonResult expected;
};

} // namespace

TEST(CoreServices, TypeIdentifiers)
{
    EXPECT_STREQ(kUTTypeImage, "public.image");
    EXPECT_STREQ(kUTTypeMovie, "public.movie");
}

// Without a collation of the user's (the C locale), comparison is by code point, as the bytes of
// UTF-8 order them; the case flag folds letters beyond ASCII too.
TEST(CoreServices, CompareInTheCLocale)
{
    ScopedEnvironment all("LC_ALL", "C");
    const Case cases[] = {
        {"public.image", "public.image", kCFCompareLocalized, kCFCompareEqualTo},
        {"public.image", "public.movie", kCFCompareLocalized, kCFCompareLessThan},
        {"public.movie", "public.image", 0, kCFCompareGreaterThan},
        {"", "", kCFCompareLocalized, kCFCompareEqualTo},
        {"", "a", 0, kCFCompareLessThan},
        {"public.image", "public.imag", 0, kCFCompareGreaterThan},
        {"PUBLIC.IMAGE", "public.image", kCFCompareLocalized, kCFCompareLessThan},
        {"PUBLIC.IMAGE", "public.image", kCFCompareCaseInsensitive | kCFCompareLocalized, kCFCompareEqualTo},
        {"ÄRGER über Ödnis", "ärger ÜBER ödnis", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"ä", "b", kCFCompareLocalized, kCFCompareGreaterThan}, // code point order
        {"Z", "a", kCFCompareCaseInsensitive, kCFCompareGreaterThan},
        // A NUL does not end the text.
        {std::string("a\0b", 3), std::string("a\0c", 3), kCFCompareLocalized, kCFCompareLessThan},
        {"a", std::string("a\0", 2), kCFCompareLocalized, kCFCompareLessThan},
        // Malformed UTF-8 compares consistently and never folds.
        {"\xff", "\xfe", kCFCompareCaseInsensitive, kCFCompareGreaterThan},
        {"\xc3", "\xc3", kCFCompareCaseInsensitive | kCFCompareLocalized, kCFCompareEqualTo},
        {"A\xe2\x82", "a\xe2\x82", kCFCompareCaseInsensitive, kCFCompareEqualTo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFStringCompare(c.a, c.b, c.flags), c.expected) << '"' << c.a << "\" vs \"" << c.b << "\" flags " << c.flags;
}

TEST(CoreServices, UnknownCollationFallsBackToCodePointOrder)
{
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment collate("LC_COLLATE", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(CFStringCompare("ä", "b", kCFCompareLocalized), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare("public.movie", "public.movie", kCFCompareLocalized), kCFCompareEqualTo);
}

// With a real collation the localized flag sorts as the user's language does, where code point
// order would put every capital before every small letter and "ä" after "z".
TEST(CoreServices, LocalizedCompareFollowsTheUsersCollation)
{
    TempFolder locales;
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locales.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "no German locale can be made here";
    ScopedEnvironment path("LOCPATH", locales.path().c_str());
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment collate("LC_COLLATE", "de_DE.UTF-8");
    {
#ifdef __SANITIZE_ADDRESS__
        // The C library keeps its copy of LOCPATH's folder list unreachable once the locale is
        // loaded: its leak, not ours.
        __lsan::ScopedDisabler unchecked;
#endif
        CFStringCompare("a", "b", kCFCompareLocalized | kCFCompareCaseInsensitive); // loads the locales
    }

    EXPECT_EQ(CFStringCompare("ä", "b", kCFCompareLocalized), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare("ä", "b", 0), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare("apfel", "Birne", kCFCompareLocalized), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare("apfel", "Birne", 0), kCFCompareGreaterThan);
    EXPECT_EQ(CFStringCompare("Äpfel", "äpfel", kCFCompareLocalized | kCFCompareCaseInsensitive), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompare("public.image", "public.image", kCFCompareLocalized), kCFCompareEqualTo);
    EXPECT_NE(CFStringCompare("public.image", "public.movie", kCFCompareLocalized), kCFCompareEqualTo);
}
