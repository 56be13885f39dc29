#pragma once

// Everything the native side puts into a script for the page goes through these, so that page data
// can only ever be a literal value, never code.

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// `value` as a JavaScript literal safe to place anywhere in a script, inline <script> blocks included:
// JSON with every non-ASCII character escaped (so U+2028 and U+2029 cannot end a line) and "</" written
// as "<\/" (so a "</script>" inside a text cannot end the block).
std::string scriptLiteral(const nlohmann::json& value);

}  // namespace shell
