/*
 * Parses JSON in two passes. A SAX pass with DepthCheck counts open arrays and objects and stops
 * at the first level past the limit or at the first syntax error. Only text that passes is parsed
 * a second time into a value. On any failure the document is reset to null and the error says
 * which check failed.
 */
#include "foundation/JSONReading.h"

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// A first pass that only counts levels: it builds nothing, so it cannot overflow anything.
class DepthCheck : public nlohmann::json_sax<json> {
public:
    explicit DepthCheck(size_t maximum) : m_maximum(maximum) {}

    bool tooDeep() const { return m_tooDeep; }
    const std::string& syntaxError() const { return m_syntaxError; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // Keeps the parser's message and returns false to stop the pass.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        m_syntaxError = e.what();
        return false;
    }

private:
    bool enter()
    {
        // Depth counts open containers: with a maximum of 2, "[[1]]" reaches 2 and passes, while
        // "[[[1]]]" reaches 3; returning false there stops sax_parse at once.
        if (++m_depth <= m_maximum)
            return true;
        m_tooDeep = true;
        return false;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    size_t m_maximum;
    size_t m_depth = 0;
    bool m_tooDeep = false;
    std::string m_syntaxError;
};

} // namespace

bool readJSONDocument(std::string_view text, nlohmann::json& document, std::string& error, size_t maximumDepth)
{
    DepthCheck check(maximumDepth);
    if (!json::sax_parse(text.begin(), text.end(), &check)) {
        // tooDeep tells the two ways the SAX pass can stop, so the message names the right cause.
        error = check.tooDeep() ? "values nest deeper than " + std::to_string(maximumDepth) + " levels"
                                : "it is not valid JSON (" + check.syntaxError() + ")";
        // Cleared so the caller never keeps a value from an earlier call after a failure.
        document = json();
        return false;
    }
    // allow_exceptions is false, so bad input yields a discarded value rather than an exception.
    document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        error = "it is not valid JSON";
        document = json();
        return false;
    }
    return true;
}
