#pragma once
// String tables: the `"key" = "value";` text files under <lang>.lproj/ in a bundle.
// Accepts UTF-8 (with or without a byte-order mark) and UTF-16 with a byte-order mark; gives UTF-8.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

class NSStringsFile {
public:
    using Table = std::map<std::string, std::string>;

    // Larger files are refused: a string table is text written by people.
    static constexpr size_t maximumFileSize = 16u << 20;

    // Parses a whole table. At the first fault the pairs read before it are kept and one log line
    // names `sourceName` and the line. A later duplicate key replaces the earlier one.
    static Table parse(const void* bytes, size_t length, const std::string& sourceName);
    // Nothing when there is no such file; an empty table (and a log line) when it cannot be read.
    static std::optional<Table> tableWithContentsOfFile(const std::string& path);
};
