/*
 * Checks that NSStringsFile::parse turns strings-file text, in UTF-8 or in UTF-16 led by a byte
 * order mark, into a key/value table. A fault writes exactly one stderr line naming the file and
 * line, and clean input writes nothing. Table cases run through one parameterised test, with
 * stderr captured around the parse alone. A second test cuts and randomly damages inputs and
 * requires every key and value the parser returns to be well-formed UTF-8.
 */
#include "foundation/NSStringsFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

using Table = NSStringsFile::Table;

namespace {

// Writes the byte order mark for the chosen order, then splits each code unit into low and high
// bytes. For example, 0x00E9 becomes E9 00 little-endian and 00 E9 big-endian; a surrogate pair is
// already two units in the u16string and is written as two.
std::string utf16(const std::u16string& text, bool littleEndian)
{
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

bool isValidUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<uint8_t>(s[i]);
        // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2,
        // 1110xxxx gives 3 and 11110xxx gives 4; any other lead, including a stray continuation
        // byte, gives 0 and fails.
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A sequence that would run past the end fails, as a lone 0xC3 as the last byte does.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// The generator lambda at the end of the suite turns name into the test's name suffix, and
// expected is compared with the whole returned table.
struct ParseCase {
    const char* name;
    std::string input;
    Table expected;
    const char* log; // what the one log line must hold; null when nothing may be logged
};

class StringsParse : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(StringsParse, GivesPairsAndLogsOnlyFaults)
{
    const ParseCase& c = GetParam();
    // The capture wraps only the parse call, so log holds nothing but what parse wrote.
    testing::internal::CaptureStderr();
    Table table = NSStringsFile::parse(c.input.data(), c.input.size(), "fixture.strings");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(table, c.expected);
    if (c.log) {
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(NSStringsFile, StringsParse, testing::Values(
    ParseCase{"Comments",
        "/* a block\n   comment */\n\"a\" = \"1\"; // trailing\n\"b\"/*x*/=/*y*/\"2\" ;\n// \"c\" = \"3\";\n",
        {{"a", "1"}, {"b", "2"}}, nullptr},
    ParseCase{"Escapes", R"("k" = "q\"b\\s\nn\tt\rr\'x";)", {{"k", "q\"b\\s\nn\tt\rr'x"}}, nullptr},
    ParseCase{"NulEscape", R"("k" = "a\0b";)", {{"k", std::string("a\0b", 3)}}, nullptr},
    ParseCase{"UnicodeEscapes", R"("e" = "caf\U00e9"; "smile" = "\UD83D\UDE00!"; "lone" = "\UD83Dx";)",
        {{"e", "caf\xC3\xA9"}, {"smile", "\xF0\x9F\x98\x80!"}, {"lone", "\xEF\xBF\xBDx"}}, nullptr},
    ParseCase{"Unquoted", "key_1 = value.2;\nk2 = \"v\";\n\"k3\" = v3;", {{"key_1", "value.2"}, {"k2", "v"}, {"k3", "v3"}}, nullptr},
    ParseCase{"KeyAlone", "\"same\";", {{"same", "same"}}, nullptr},
    ParseCase{"LaterDuplicateWins", "\"a\" = \"1\";\n\"a\" = \"2\";", {{"a", "2"}}, nullptr},
    ParseCase{"MultiLineValue", "\"a\" = \"x\ny\";", {{"a", "x\ny"}}, nullptr},
    ParseCase{"Utf8Bom", "\xEF\xBB\xBF\"a\" = \"\xC3\xBC\";", {{"a", "\xC3\xBC"}}, nullptr},
    ParseCase{"Utf16LittleEndian", utf16(u"/* c */\n\"a\" = \"\u00fc\U0001F600\";", true), {{"a", "\xC3\xBC\xF0\x9F\x98\x80"}}, nullptr},
    ParseCase{"Utf16BigEndian", utf16(u"\"\u00e9\" = \"\\U00e8\";", false), {{"\xC3\xA9", "\xC3\xA8"}}, nullptr},
    ParseCase{"Empty", "", {}, nullptr},
    ParseCase{"OnlyComment", "// nothing\n/* else */", {}, nullptr},
    ParseCase{"MissingSemicolonKeepsEarlierPairs", "\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", {{"a", "1"}},
        "fixture.strings:3:"},
    ParseCase{"UnterminatedString", "\"a\" = \"1\";\n\n\"b\" = \"open\n\n", {{"a", "1"}}, "fixture.strings:3:"},
    ParseCase{"UnterminatedComment", "\"a\" = \"1\";\n/* open", {{"a", "1"}}, "fixture.strings:2:"},
    ParseCase{"MissingValue", "\"a\" = \"1\";\n\"b\" = ;", {{"a", "1"}}, "fixture.strings:2:"},
    ParseCase{"KeyAtEndOfFile", "\"a\" = \"1\";\n\"b\" =", {{"a", "1"}}, "fixture.strings:2:"},
    ParseCase{"ShortUnicodeEscape", "\"a\" = \"1\";\n\"b\" = \"\\U12G4\";", {{"a", "1"}}, "fixture.strings:2:"},
    ParseCase{"Garbage", "\"a\" = \"1\";\n{}", {{"a", "1"}}, "fixture.strings:2:"},
    ParseCase{"InvalidUtf8IsReplaced", "\"a\" = \"x\xFFy\";\n\"b\" = \"\xC0\x80\";", {{"a", "x\xEF\xBF\xBDy"}, {"b", "\xEF\xBF\xBD\xEF\xBF\xBD"}},
        "fixture.strings:1:"},
    ParseCase{"OddUtf16Length", utf16(u"\"a\" = \"1\"; //", true) + "x", {{"a", "1"}}, "fixture.strings:1:"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(NSStringsFile, DamagedInputNeverCrashesAndGivesValidUTF8)
{
    // The sample holds one of each construct: a block comment, an escaped quote inside a key, \U
    // escapes including a surrogate pair, an unquoted pair, a key alone and a line comment.
    const std::string sample = "/* c */\n\"k\\\"1\" = \"v\\U00e9\\UD83D\\UDE00\\n\";\nkey = value;\n\"x\";\n// end\n";
    std::vector<std::string> inputs;
    // Every prefix is tried, from the empty string to the whole sample, so a truncation at each
    // byte is covered.
    for (size_t cut = 0; cut <= sample.size(); ++cut)
        inputs.push_back(sample.substr(0, cut));
    // A fixed seed makes the damaged inputs the same on every run.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds damage the UTF-8 sample and even rounds damage a UTF-16 text.
        std::string damaged = round % 2 ? sample : utf16(u"\"k\" = \"\\UD83D\\UDE00\u00e9\";", round % 4 == 1);
        // Each round makes 1 to 4 edits, each one an insert, a delete or an overwrite of a random
        // byte. at may equal the size, so an insert can append, while a delete or overwrite at
        // that position is skipped.
        for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
            size_t at = random() % (damaged.size() + 1);
            switch (random() % 3) {
            case 0: damaged.insert(at, 1, static_cast<char>(random())); break;
            case 1: if (at < damaged.size()) damaged.erase(at, 1); break;
            default: if (at < damaged.size()) damaged[at] = static_cast<char>(random()); break;
            }
        }
        inputs.push_back(std::move(damaged));
    }
    // Damaged input is expected to log, so stderr is captured and thrown away. The test checks
    // only that parse returns and that what it returns is valid UTF-8.
    testing::internal::CaptureStderr();
    for (const std::string& input : inputs) {
        for (const auto& [key, value] : NSStringsFile::parse(input.data(), input.size(), "damaged")) {
            ASSERT_TRUE(isValidUTF8(key)) << input;
            ASSERT_TRUE(isValidUTF8(value)) << input;
        }
    }
    testing::internal::GetCapturedStderr();
}
