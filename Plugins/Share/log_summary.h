#pragma once

// What the log shows of a value that came from outside (the page, a server): its text form, cut to a
// bounded length so that one reply cannot flood the log.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace shareplugin {

inline constexpr std::size_t kMaxLoggedLength = 512;

// The value's text form ("(null)" for null), cut after kMaxLoggedLength bytes at a character boundary,
// with "…" to show the cut.
std::string logSummary(const nlohmann::json& value);
std::string logSummary(const std::string& text);

}  // namespace shareplugin
