#pragma once

// Text forms of values as the log shows them: a text as itself, a number in decimal, an absent value
// "(null)", any other JSON value compact. Also the compact JSON text of a value, which never throws.

#include <string>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr const char* kNullText = "(null)";

std::string textOf(const nlohmann::json& value);

// What the log shows of a secret: "(null)" when there is none, otherwise its length only
// ("<hidden, 32 characters>"), never the value.
std::string hiddenSecretText(const nlohmann::json& secret);

// Compact JSON text of `value` (a text quoted). Text that is not valid UTF-8 is repaired (U+FFFD),
// never an exception.
std::string jsonText(const nlohmann::json& value);

}  // namespace platform
