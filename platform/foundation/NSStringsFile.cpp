/*
 * Turns the raw bytes of a string table into a key-to-value map in two passes. First decodeText
 * converts the bytes to UTF-8, replacing what it cannot decode and remembering the first bad line.
 * Then Parser walks that text once, reading keys, optional values, separators and comments.
 * tableWithContentsOfFile checks the file with stat before reading it through NSData, so a missing
 * file, an unreadable one and a readable one give three distinct results. Parsing stops at the
 * first syntax fault, and the pairs read before it stay in the table.
 */
#include "foundation/NSStringsFile.h"
#include "foundation/NSData.h"
#include "foundation/NSLog.h"
#include "foundation/UTF8.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at p (0 when it is not one).
size_t validSequenceLength(const uint8_t* p, size_t left)
{
    uint8_t c = p[0];
    if (c < 0x80)
        return 1;
    size_t length;
    char32_t cp, minimum;
    // The lead byte sets the sequence length and keeps its payload bits; minimum is the smallest
    // code point that needs that many bytes.
    if ((c & 0xE0) == 0xC0) {
        length = 2, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, cp = c & 0x07, minimum = 0x10000;
    } else {
        // Stray continuation bytes (0x80..0xBF) and 0xF8..0xFF cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid.
    if (left < length)
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and encoded surrogates. For example, C3 A9
    // gives cp 0xE9 and length 2; C0 80 gives cp 0, below 0x80, so 0; ED A0 80 gives 0xD800, so 0.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// The file's text as UTF-8; undecodable bytes become U+FFFD. `badLine` gets the first such line.
std::string decodeText(const uint8_t* p, size_t n, int& badLine)
{
    std::string out;
    badLine = 0;
    int line = 1;
    auto bad = [&] {
        if (!badLine)
            badLine = line;
        appendUTF8(out, kReplacement);
    };
    // UTF-16 is recognised only by its byte-order mark (FF FE little-endian, FE FF big-endian);
    // anything else is read as UTF-8.
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        bool little = p[0] == 0xFF;
        auto unit = [&](size_t at) -> char32_t {
            return little ? char32_t(p[at] | (p[at + 1] << 8)) : char32_t((p[at] << 8) | p[at + 1]);
        };
        // Two input bytes yield at most three UTF-8 bytes, hence 1.5 times n.
        out.reserve(n + n / 2);
        size_t i = 2;
        while (i + 1 < n) {
            char32_t u = unit(i);
            i += 2;
            // A high half followed by a low half makes one code point. For example, D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unit(i) >= 0xDC00 && unit(i) <= 0xDFFF) {
                appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i) - 0xDC00));
                i += 2;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                bad();
            } else {
                if (u == '\n')
                    ++line;
                appendUTF8(out, u);
            }
        }
        // An odd trailing byte cannot form a unit.
        if (i < n)
            bad();
        return out;
    }
    // A UTF-8 byte-order mark is skipped, not copied into the text.
    size_t i = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    out.reserve(n - i);
    while (i < n) {
        size_t length = validSequenceLength(p + i, n - i);
        // Each undecodable byte becomes its own U+FFFD, and the scan resumes at the very next
        // byte.
        if (length == 0) {
            bad();
            ++i;
            continue;
        }
        if (p[i] == '\n')
            ++line;
        out.append(reinterpret_cast<const char*>(p + i), length);
        i += length;
    }
    return out;
}

bool isUnquotedCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
        || c == '-' || c == '$' || c == ':';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One pass over the text, no recursion: memory and time grow with the file alone.
class Parser {
public:
    // Holds references only, so the text and name must outlive the parser; parse() keeps both
    // alive around the temporary.
    Parser(const std::string& text, const std::string& name) : m_text(text), m_name(name) {}

    NSStringsFile::Table run()
    {
        NSStringsFile::Table table;
        for (;;) {
            // A false from skipSpace means an unterminated comment was already logged.
            if (!skipSpace() || atEnd())
                break;
            std::string key;
            if (!readString(key, "a key"))
                break;
            if (!skipSpace())
                break;
            // A key followed directly by ";" maps to itself.
            if (!atEnd() && peek() == ';') {
                ++m_at;
                table[key] = key;
                continue;
            }
            if (atEnd() || peek() != '=') {
                fail(m_line, "expected \"=\" or \";\" after a key");
                break;
            }
            ++m_at;
            std::string value;
            if (!skipSpace() || !readString(value, "a value") || !skipSpace())
                break;
            if (atEnd() || peek() != ';') {
                fail(m_line, "expected \";\" after a value");
                break;
            }
            ++m_at;
            // A later duplicate key overwrites the earlier value.
            table[std::move(key)] = std::move(value);
        }
        return table;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return m_text[m_at]; }
    bool startsWith(const char* s) const { return m_text.compare(m_at, std::strlen(s), s) == 0; }

    void fail(int line, const char* what)
    {
        NSLog("%s:%d: %s; the rest of the string table is ignored", m_name.c_str(), line, what);
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skipSpace()
    {
        while (!atEnd()) {
            char c = peek();
            if (c == '\n') {
                ++m_line;
                ++m_at;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_at;
            } else if (startsWith("//")) {
                // Stops on the newline itself, so the next pass of the loop counts the line.
                size_t end = m_text.find('\n', m_at);
                m_at = end == std::string::npos ? m_text.size() : end;
            } else if (startsWith("/*")) {
                size_t end = m_text.find("*/", m_at + 2);
                if (end == std::string::npos) {
                    fail(m_line, "unterminated comment");
                    return false;
                }
                // Newlines inside a block comment still advance the line count, so later messages
                // name the right line.
                for (size_t k = m_at; k < end; ++k)
                    m_line += m_text[k] == '\n';
                m_at = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool readString(std::string& out, const char* what)
    {
        if (atEnd()) {
            std::string message = std::string("expected ") + what + " at the end of the file";
            fail(m_line, message.c_str());
            return false;
        }
        // An unquoted key or value is a run of letters, digits and _ . - $ : with no escapes.
        if (peek() != '"') {
            size_t start = m_at;
            while (!atEnd() && isUnquotedCharacter(peek()))
                ++m_at;
            if (m_at == start) {
                std::string message = std::string("expected ") + what;
                fail(m_line, message.c_str());
                return false;
            }
            out.assign(m_text, start, m_at - start);
            return true;
        }
        // An unterminated string is reported at the line where it opened, not at the end of the
        // file.
        int startLine = m_line;
        ++m_at;
        for (;;) {
            if (atEnd()) {
                fail(startLine, "unterminated string");
                return false;
            }
            char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                // Raw newlines are allowed inside quotes and are counted.
                m_line += c == '\n';
                out += c;
                continue;
            }
            if (atEnd()) {
                fail(startLine, "unterminated string");
                return false;
            }
            char e = m_text[m_at++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // A \0 escape puts a NUL byte into the string.
            case '0': out += '\0'; break;
            case 'U':
            case 'u': {
                char32_t unit;
                if (!readHex4(unit)) {
                    fail(m_line, "\\U must be followed by four hexadecimal digits");
                    return false;
                }
                appendCodeUnit(out, unit);
                break;
            }
            default:
                // \" \\ \' and any other escaped character stand for themselves.
                m_line += e == '\n';
                out += e;
                break;
            }
        }
    }

    bool readHex4(char32_t& unit)
    {
        // Fewer than four characters are left; m_at never passes the size, so the subtraction
        // cannot wrap.
        if (m_text.size() - m_at < 4)
            return false;
        unit = 0;
        for (int k = 0; k < 4; ++k) {
            int v = hexValue(m_text[m_at + k]);
            if (v < 0)
                return false;
            unit = unit * 16 + static_cast<char32_t>(v);
        }
        m_at += 4;
        return true;
    }

    // A high surrogate joins with a directly following \U low surrogate; a lone half is U+FFFD.
    void appendCodeUnit(std::string& out, char32_t unit)
    {
        // For example, "\UD83D\UDE00" reads D83D here, then DE00 below, and appends U+1F600 once.
        if (unit >= 0xD800 && unit <= 0xDBFF && (startsWith("\\U") || startsWith("\\u"))) {
            size_t mark = m_at;
            m_at += 2;
            char32_t low;
            if (readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                return;
            }
            // If the next escape is not a low half, rewinds so that escape is read again on its
            // own.
            m_at = mark;
        }
        appendUTF8(out, unit); // surrogate halves come out as U+FFFD
    }

    const std::string& m_text;
    const std::string& m_name;
    size_t m_at = 0;
    int m_line = 1;
};

} // namespace

NSStringsFile::Table NSStringsFile::parse(const void* bytes, size_t length, const std::string& sourceName)
{
    // Null or empty input gives an empty table and no log line.
    if (!bytes || length == 0)
        return {};
    int badLine = 0;
    std::string text = decodeText(static_cast<const uint8_t*>(bytes), length, badLine);
    // Bad encoding is only logged once, at its first line; parsing goes on with the replaced text.
    if (badLine)
        NSLog("%s:%d: text that is not valid Unicode, shown as \uFFFD", sourceName.c_str(), badLine);
    return Parser(text, sourceName).run();
}

std::optional<NSStringsFile::Table> NSStringsFile::tableWithContentsOfFile(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        // These two errors mean the file or a folder on its path does not exist, which is the
        // no-table case.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        NSLog("cannot read string table %s: %s", path.c_str(), std::strerror(errno));
        return Table();
    }
    // Refuses directories, devices, FIFOs and oversized files before anything is read.
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maximumFileSize) {
        NSLog("cannot read string table %s: %s", path.c_str(),
            S_ISREG(st.st_mode) ? "larger than 16 MB" : "not a regular file");
        return Table();
    }
    NSDataPtr data = NSData::dataWithContentsOfFile(path);
    if (!data)
        return Table(); // NSData has said why
    return parse(data->bytes(), data->length(), path);
}
