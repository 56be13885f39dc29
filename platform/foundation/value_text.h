#pragma once

// Text forms of values as the log shows them: a text as itself, a number in decimal, an absent value
// "(null)", any other JSON value compact. Also the compact JSON text of a value, which never throws,
// and bounded summaries for log lines about values that come from outside. None of these recurse over
// the value, so a deeply nested one cannot exhaust the stack.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr const char* kNullText = "(null)";
// How much of a value from outside a log line shows.
inline constexpr std::size_t kSummaryLength = 200;

std::string textOf(const nlohmann::json& value);

// What the log shows of a secret: "(null)" when there is none, otherwise its length only
// ("<hidden, 32 characters>"), never the value.
std::string hiddenSecretText(const nlohmann::json& secret);

// Compact JSON text of `value` (a text quoted). Text that is not valid UTF-8 is repaired (U+FFFD),
// never an exception.
std::string jsonText(const nlohmann::json& value);

// The text form of `value` (as textOf) when it has at most `maxLength` characters; otherwise its first
// characters (cut between two UTF-8 characters) followed by "... (<length> characters)".
std::string valueSummary(const nlohmann::json& value, std::size_t maxLength = kSummaryLength);
// The same for a text.
std::string textSummary(std::string_view text, std::size_t maxLength = kSummaryLength);

}  // namespace platform
