#pragma once
// Reading a JSON document with a bound on how deeply its values nest. Walking, copying or printing
// a value recurses once per level, so a document nested a hundred thousand levels deep would
// overflow the stack of whoever handles it later; such a document is refused here, before a
// value of it exists.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// Deeper than any storyboard, property list or manifest of ours nests (a storyboard's views are
// held to 64 levels, which take about 130).
inline constexpr size_t kMaximumJSONDepth = 256;

// The document in `text`; false with `error` set (no value) when it is not JSON or nests deeper
// than `maximumDepth` arrays and objects.
bool readJSONDocument(std::string_view text, nlohmann::json& document, std::string& error,
                      size_t maximumDepth = kMaximumJSONDepth);
