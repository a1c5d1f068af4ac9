/*
 * Splits kernel text into tokens in one pass, tracking a byte offset together with a line and
 * column position. run repeatedly skips whitespace and comments, then reads an identifier or
 * keyword, a number, or punctuation. It ends the list with a default token at the end position.
 * Any error throws CIKernelSourceError carrying the position of the offending text. Token texts
 * are views into the source, so the source must outlive the tokens.
 */
#include "coreimage/CIKernelLexer.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

using K = CIKernelTokenKind;

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

const std::unordered_map<std::string_view, K>& keywords()
{
    // The table is built once on first use and shared by every scan.
    static const std::unordered_map<std::string_view, K> table = {
        {"kernel", K::Kernel}, {"if", K::If},         {"else", K::Else},       {"return", K::Return},
        {"const", K::Const},   {"true", K::True},     {"false", K::False},     {"float", K::Float},
        {"vec2", K::Vec2},     {"vec3", K::Vec3},     {"vec4", K::Vec4},       {"bool", K::Bool},
        {"sampler", K::Sampler}, {"__sample", K::Sample},
    };
    return table;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    std::vector<CIKernelToken> run()
    {
        std::vector<CIKernelToken> tokens;
        // The size is only reserved up front as an estimate: one token per four bytes, plus 16.
        tokens.reserve(m_text.size() / 4 + 16);
        for (;;) {
            skipSpaceAndComments();
            CIKernelToken token;
            token.pos = m_pos;
            // The final token keeps the default kind and marks the end of the text.
            if (m_at >= m_text.size()) {
                tokens.push_back(std::move(token));
                return tokens;
            }
            char c = m_text[m_at];
            if (isIdentStart(c)) {
                size_t start = m_at;
                while (m_at < m_text.size() && isIdentChar(m_text[m_at]))
                    advance();
                std::string_view word = m_text.substr(start, m_at - start);
                auto it = keywords().find(word);
                token.kind = it == keywords().end() ? K::Identifier : it->second;
                token.text = word;
            } else if (isDigit(c) || (c == '.' && m_at + 1 < m_text.size() && isDigit(m_text[m_at + 1]))) {
                scanNumber(token);
            } else {
                token.kind = scanPunctuation(token.pos);
            }
            tokens.push_back(std::move(token));
        }
    }

private:
    // Past the end, '\0' is returned, which matches no character tested here, so loops stop.
    char peek(size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }

    void advance()
    {
        unsigned char c = static_cast<unsigned char>(m_text[m_at++]);
        if (c == '\n') {
            ++m_pos.line;
            m_pos.column = 1;
        } else if ((c & 0xC0) != 0x80) { // columns count characters, not UTF-8 continuation bytes
            ++m_pos.column;
        }
    }

    void skipSpaceAndComments()
    {
        while (m_at < m_text.size()) {
            char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (m_at < m_text.size() && m_text[m_at] != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                // The start is saved so that an unclosed comment is reported where it opens.
                CIKernelSourcePos start = m_pos;
                advance();
                advance();
                for (;;) {
                    if (m_at >= m_text.size())
                        throw CIKernelSourceError{start, "the comment is not closed ('*/' missing)"};
                    if (m_text[m_at] == '*' && peek(1) == '/') {
                        advance();
                        advance();
                        break;
                    }
                    advance();
                }
            } else {
                return;
            }
        }
    }

    // Every number is a float: 1, 1.0, .5, 2., 1e-3, 1.5E+2, optionally with an f suffix.
    void scanNumber(CIKernelToken& token)
    {
        size_t start = m_at;
        while (isDigit(peek()))
            advance();
        if (peek() == '.') {
            advance();
            while (isDigit(peek()))
                advance();
        }
        if (peek() == 'e' || peek() == 'E') {
            // An exponent needs a digit, either directly or after a sign. "1e+" throws, while in
            // "1e5" the 'e' and then the digits are consumed.
            size_t signAt = (peek(1) == '+' || peek(1) == '-') ? 2 : 1;
            if (!isDigit(peek(signAt)))
                throw CIKernelSourceError{m_pos, "expected digits after the exponent of the number"};
            for (size_t i = 0; i < signAt; ++i)
                advance();
            while (isDigit(peek()))
                advance();
        }
        // The span ends before the f suffix so from_chars parses only the digits.
        size_t end = m_at;
        if (peek() == 'f' || peek() == 'F')
            advance();
        // Text such as "2x" or "1.5.2" is rejected instead of being split into two tokens.
        if (isIdentChar(peek()) || peek() == '.')
            throw CIKernelSourceError{m_pos, "unexpected character after the number"};

        token.kind = K::Number;
        token.text = m_text.substr(start, m_at - start);
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + end;
        float value = 0.0f;
        auto [ptr, ec] = std::from_chars(first, last, value);
        // When the value does not fit a float, it is parsed again as a double. "1e39" exceeds
        // float's maximum and throws, while "1e-50" is kept.
        if (ec == std::errc::result_out_of_range) {
            double wide = 0.0;
            std::from_chars(first, last, wide);
            // The test is written as !(... <= ...) so that a NaN would also be reported.
            if (!(std::fabs(wide) <= double(std::numeric_limits<float>::max())))
                throw CIKernelSourceError{token.pos, "the number " + std::string(token.text) + " is too large for a float"};
            value = static_cast<float>(wide); // too small: rounds to a subnormal or zero
        } else if (ec != std::errc() || ptr != last) {
            throw CIKernelSourceError{token.pos, "malformed number " + std::string(token.text)};
        }
        token.number = value;
    }

    // pos is the token's start, so errors point to the operator even after advancing.
    K scanPunctuation(CIKernelSourcePos pos)
    {
        char c = m_text[m_at];
        char n = peek(1);
        auto two = [&](K kind) {
            advance();
            advance();
            return kind;
        };
        auto one = [&](K kind) {
            advance();
            return kind;
        };
        switch (c) {
        case '(': return one(K::LeftParen);
        case ')': return one(K::RightParen);
        case '{': return one(K::LeftBrace);
        case '}': return one(K::RightBrace);
        case ',': return one(K::Comma);
        case ';': return one(K::Semicolon);
        case '.': return one(K::Dot);
        case '?': return one(K::Question);
        case ':': return one(K::Colon);
        case '+':
            if (n == '+')
                throw CIKernelSourceError{pos, "'++' is not supported; write 'x += 1.0'"};
            return n == '=' ? two(K::PlusAssign) : one(K::Plus);
        case '-':
            if (n == '-')
                throw CIKernelSourceError{pos, "'--' is not supported; write 'x -= 1.0'"};
            return n == '=' ? two(K::MinusAssign) : one(K::Minus);
        case '*': return n == '=' ? two(K::StarAssign) : one(K::Star);
        case '/': return n == '=' ? two(K::SlashAssign) : one(K::Slash);
        case '!': return n == '=' ? two(K::NotEqual) : one(K::Bang);
        case '<': return n == '=' ? two(K::LessEqual) : one(K::Less);
        case '>': return n == '=' ? two(K::GreaterEqual) : one(K::Greater);
        case '=': return n == '=' ? two(K::EqualEqual) : one(K::Assign);
        case '&':
            if (n == '&')
                return two(K::AndAnd);
            throw CIKernelSourceError{pos, "'&' is not an operator of the kernel language (did you mean '&&'?)"};
        case '|':
            if (n == '|')
                return two(K::OrOr);
            throw CIKernelSourceError{pos, "'|' is not an operator of the kernel language (did you mean '||'?)"};
        case '%':
            throw CIKernelSourceError{pos, "'%' is not an operator of the kernel language; use mod()"};
        case '#':
            throw CIKernelSourceError{pos, "preprocessor directives are not supported"};
        default: break;
        }
        // Printable ASCII characters are quoted in the message; any other byte is shown in hex.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x21 && u < 0x7F)
            throw CIKernelSourceError{pos, std::string("unexpected character '") + c + "'"};
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", u);
        throw CIKernelSourceError{pos, std::string("unexpected character (byte ") + hex + ")"};
    }

    std::string_view m_text;
    size_t m_at = 0;
    CIKernelSourcePos m_pos;
};

} // namespace

std::vector<CIKernelToken> CIKernelLexer::tokenize(std::string_view source)
{
    // Each call scans with a fresh Scanner, so no state carries over between texts.
    return Scanner(source).run();
}
