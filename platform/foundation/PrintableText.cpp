/*
 * Makes text safe to print as one terminal line by decoding it one UTF-8 code point at a time.
 * `decode` rejects malformed sequences, and `printableLine` turns each result into a space, U+FFFD
 * or its own unchanged bytes.
 */
#include "foundation/PrintableText.h"

#include "foundation/UTF8.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isLineBreakOrTab(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Marks that reorder the text around them when shown.
bool isBidiFormatting(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point at `at`, and how many bytes it takes; 0 bytes for a malformed sequence.
char32_t decode(std::string_view s, size_t at, size_t& length)
{
    const auto b0 = static_cast<uint8_t>(s[at]);
    length = 0;
    size_t need;
    char32_t cp;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A lead byte with too few bytes after it is malformed: "\xE2\x82" at the end has 2 left and
    // needs 2 more.
    if (s.size() - at <= need)
        return 0;
    for (size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<uint8_t>(s[at + i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // "\xE0\x80\x80" decodes to 0, below 0x800, so it is rejected.
    if (cp < kSmallest[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    length = need + 1;
    return cp;
}

} // namespace

std::string printableLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        const char32_t cp = decode(text, at, length);
        if (length == 0) {
            appendUTF8(out, kReplacement);
            // Only one byte is skipped, so the next byte gets its own chance: "\xE2\x82A" gives
            // U+FFFD then "A".
            ++at;
            continue;
        }
        // This comes before the control check because tab, LF and CR are also controls and must
        // become spaces, not U+FFFD.
        if (isLineBreakOrTab(cp))
            out += ' ';
        else if (isControl(cp) || isBidiFormatting(cp))
            appendUTF8(out, kReplacement);
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}
