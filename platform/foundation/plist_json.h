#pragma once

// Property lists (XML or binary) read through libplist and given as JSON.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// Dictionaries become objects, arrays arrays, strings strings, integers numbers (unsigned when not
// negative), reals numbers and booleans booleans; a date becomes its ISO 8601 text in UTC and data its
// Base64 text. Nothing when the text is not a property list, or nests deeper than 512 levels (or is
// otherwise beyond the limits of plist_limits.h; `problem` then says why).
std::optional<nlohmann::json> jsonFromPropertyList(std::string_view data, std::string* problem = nullptr);

}  // namespace platform
