#pragma once
// Type identifiers of media kinds and the string comparison used to test them.

#include <string>

extern const char* const kUTTypeImage; // "public.image"
extern const char* const kUTTypeMovie; // "public.movie"

enum CFComparisonResult : long {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

using CFStringCompareFlags = unsigned long;
enum : CFStringCompareFlags {
    kCFCompareCaseInsensitive = 1,
    kCFCompareLocalized = 32,
};

CFComparisonResult CFStringCompare(const std::string& theString1, const std::string& theString2,
                                   CFStringCompareFlags compareOptions);
