#pragma once

// Text forms of values as the log shows them: a text as itself, a number in decimal, an absent value
// "(null)", any other JSON value compact.

#include <string>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr const char* kNullText = "(null)";

std::string textOf(const nlohmann::json& value);

}  // namespace platform
