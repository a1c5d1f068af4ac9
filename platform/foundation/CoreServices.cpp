#include "foundation/CoreServices.h"
#include "foundation/UTF8.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <map>
#include <mutex>
#include <string_view>

const char* const kUTTypeImage = "public.image";
const char* const kUTTypeMovie = "public.movie";

namespace {

// Locales are made once per name and kept: the C library caches their data anyway, and a
// comparison must not pay for loading a locale each time.
class LocaleCache {
public:
    static LocaleCache& shared()
    {
        // Never destroyed: a comparison may still run while the program exits.
        static auto* cache = new LocaleCache;
        return *cache;
    }

    // The collation named by the environment (LC_ALL, LC_COLLATE, LANG, as setlocale reads
    // them), or null when that is the C locale or cannot be loaded: byte order then.
    locale_t collation()
    {
        std::string name = environmentCollationName();
        if (name.empty() || name == "C" || name == "POSIX")
            return nullptr;
        std::lock_guard lock(m_mutex);
        auto found = m_collations.find(name);
        if (found != m_collations.end())
            return found->second;
        locale_t loc = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
        m_collations.emplace(name, loc);
        return loc;
    }

    // Character classes of Unicode, for folding case; null if even C.UTF-8 is missing.
    locale_t unicodeCharacters()
    {
        std::call_once(m_ctypeOnce, [this] {
            m_ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        });
        return m_ctype;
    }

private:
    static std::string environmentCollationName()
    {
        for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value && *value)
                return value;
        }
        return {};
    }

    std::mutex m_mutex;
    std::map<std::string, locale_t> m_collations; // null entries: names that did not load
    std::once_flag m_ctypeOnce;
    locale_t m_ctype = nullptr;
};

// Code points of UTF-8 text. A byte that starts no valid sequence stands for itself, as a code
// point no valid text has (U+DC80...U+DCFF), so malformed text still compares consistently.
class Utf8Reader {
public:
    explicit Utf8Reader(std::string_view text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    char32_t next()
    {
        const auto byte = [this](size_t i) { return static_cast<unsigned char>(m_text[i]); };
        const unsigned char lead = byte(m_pos);
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 1) {
            ++m_pos;
            return lead;
        }
        if (length == 0 || m_pos + size_t(length) > m_text.size())
            return escape(lead);
        char32_t cp = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const unsigned char c = byte(m_pos + size_t(i));
            if ((c & 0xC0) != 0x80)
                return escape(lead);
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static const char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return escape(lead);
        m_pos += size_t(length);
        return cp;
    }

private:
    char32_t escape(unsigned char lead)
    {
        ++m_pos;
        return 0xDC00 + lead;
    }
    std::string_view m_text;
    size_t m_pos = 0;
};

bool isEscapedByte(char32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

char32_t foldCase(char32_t cp, locale_t unicode)
{
    if (isEscapedByte(cp))
        return cp;
    if (cp < 0x80)
        return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
    return unicode ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), unicode)) : cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    // A byte that was not UTF-8 goes back out as it came in.
    if (isEscapedByte(cp))
        out += static_cast<char>(cp - 0xDC00);
    else
        appendUTF8(out, cp);
}

std::string foldedText(std::string_view text, locale_t unicode)
{
    std::string out;
    out.reserve(text.size());
    for (Utf8Reader reader(text); !reader.atEnd();)
        appendUtf8(out, foldCase(reader.next(), unicode));
    return out;
}

CFComparisonResult resultOf(long difference)
{
    return difference < 0 ? kCFCompareLessThan : difference > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

// Byte order of UTF-8 is code-point order.
CFComparisonResult compareBytes(std::string_view a, std::string_view b) { return resultOf(a.compare(b)); }

// strcoll stops at a NUL, so text holding one is compared piece by piece between them.
CFComparisonResult compareCollated(std::string_view a, std::string_view b, locale_t collation)
{
    for (;;) {
        const size_t endA = a.find('\0'), endB = b.find('\0');
        const std::string pieceA(a.substr(0, endA)), pieceB(b.substr(0, endB));
        const CFComparisonResult piece = resultOf(strcoll_l(pieceA.c_str(), pieceB.c_str(), collation));
        if (piece != kCFCompareEqualTo)
            return piece;
        if (endA == std::string_view::npos || endB == std::string_view::npos)
            return resultOf(long(endA != std::string_view::npos) - long(endB != std::string_view::npos));
        a.remove_prefix(endA + 1);
        b.remove_prefix(endB + 1);
    }
}

} // namespace

CFComparisonResult CFStringCompare(const std::string& theString1, const std::string& theString2,
                                   CFStringCompareFlags compareOptions)
{
    std::string_view a = theString1, b = theString2;
    std::string foldedA, foldedB;
    if (compareOptions & kCFCompareCaseInsensitive) {
        locale_t unicode = LocaleCache::shared().unicodeCharacters();
        foldedA = foldedText(a, unicode);
        foldedB = foldedText(b, unicode);
        a = foldedA;
        b = foldedB;
    }
    if (compareOptions & kCFCompareLocalized) {
        if (locale_t collation = LocaleCache::shared().collation())
            return compareCollated(a, b, collation);
    }
    return compareBytes(a, b);
}
