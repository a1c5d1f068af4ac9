// Arbitrary bytes as a string table (UTF-8, or UTF-16 with a byte-order mark): the parser keeps
// what it read before a fault and never reads past the data.
#include "foundation/NSStringsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NSStringsFile::Table table = NSStringsFile::parse(data, size, "fuzz.strings");
    size_t total = 0;
    for (const auto& [key, value] : table)
        total += key.size() + value.size();
    // A table never holds much more text than its file: a byte becomes at most three (an invalid
    // one turns into U+FFFD), and a `"key";` line holds its text twice, as key and as value.
    if (total > size * 6 + 16)
        std::abort();
    return 0;
}
