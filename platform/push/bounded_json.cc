/*
 * Parses text as JSON under two limits, checked in order: a byte count, then a bracket nesting
 * depth, both before the parser runs. Each failure returns nullopt and sets `problem` to a short
 * reason; on success `problem` is left as it was. The object variant also rejects any value that
 * is not an object at the top.
 */
#include "platform/push/bounded_json.h"

namespace push {
namespace {

// The deepest nesting of arrays and objects in `text`, counting brackets outside strings. Run before
// the parser so that the parsed value is never too deep to print or compare.
int nestingOf(std::string_view text, int stopAbove) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash escapes only the next character, so in "a\"]" the quote and bracket stay
      // inside the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Stops early, returning stopAbove + 1, so a long run of brackets is not scanned to its end.
      if (deepest > stopAbove) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, std::size_t maxBytes, int maxNesting,
                                               std::string& problem) {
  if (text.size() > maxBytes) {
    problem = "larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  if (nestingOf(text, maxNesting) > maxNesting) {
    problem = "nested deeper than " + std::to_string(maxNesting);
    return std::nullopt;
  }
  // With no callback and exceptions off, bad input gives a discarded value instead of throwing.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    problem = "not JSON";
    return std::nullopt;
  }
  return value;
}

std::optional<nlohmann::json> parseBoundedJSONObject(std::string_view text, std::size_t maxBytes, int maxNesting,
                                                     std::string& problem) {
  std::optional<nlohmann::json> value = parseBoundedJSON(text, maxBytes, maxNesting, problem);
  if (value && !value->is_object()) {
    problem = "not a JSON object";
    return std::nullopt;
  }
  return value;
}

}  // namespace push
