#pragma once

// Reads JSON that comes from outside (a server, a file, a connection) with limits on its size and
// nesting, so that no input can exhaust memory or the stack.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace push {

// The value `text` holds, or nothing with `problem` set to a short reason ("larger than 65536 bytes",
// "not JSON", "nested deeper than 32").
std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, std::size_t maxBytes, int maxNesting,
                                               std::string& problem);

// The same for a value that must be a JSON object ("not a JSON object" otherwise).
std::optional<nlohmann::json> parseBoundedJSONObject(std::string_view text, std::size_t maxBytes, int maxNesting,
                                                     std::string& problem);

}  // namespace push
