#pragma once

// Reading JSON that comes from outside the process: a page's bridge batch, a server's reply, a file.
// Every such text is read with a limit on its size and on how deeply it nests. The depth limit matters
// beyond the reading itself: copying, comparing and writing out a JSON value all recurse once a level,
// so a value nested tens of thousands of levels deep would overflow the stack of whatever touches it
// later. The reader itself never recurses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr std::size_t kDefaultMaxJSONBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kDefaultMaxJSONDepth = 512;

struct JSONLimits {
  std::size_t maxBytes = kDefaultMaxJSONBytes;
  // Arrays and objects inside one another: "[[1]]" is two levels deep, a bare number none.
  std::size_t maxDepth = kDefaultMaxJSONDepth;
};

enum class JSONReadFailure { None, TooLarge, TooDeep, NotJSON };

// A value read, or why it was refused: the kind, and the reason as one short line for the caller's
// log, which never repeats the input itself.
struct JSONReadResult {
  nlohmann::json value;  // null when refused
  JSONReadFailure failure = JSONReadFailure::None;
  std::string error;  // empty when read

  bool ok() const { return failure == JSONReadFailure::None; }
  explicit operator bool() const { return ok(); }
  // Refused for its size or depth, not for what it says.
  bool exceededLimit() const { return failure == JSONReadFailure::TooLarge || failure == JSONReadFailure::TooDeep; }
};

// Reads one JSON value from `text` (nothing but white space may follow it).
JSONReadResult readJSON(std::string_view text, const JSONLimits& limits = {});

// The reason given for a text of `size` bytes read with a limit of `limit`, for a reader that takes a
// text whole (as a string of a web engine) and checks only its size.
std::string tooLargeReason(std::size_t size, std::size_t limit);

// For a value that arrived already built (by a web engine, from a property list): nothing when it nests
// at most `maxDepth` levels, otherwise the reason. Walks the value without recursion and stops at the
// first level too deep.
std::optional<std::string> checkJSONDepth(const nlohmann::json& value, std::size_t maxDepth = kDefaultMaxJSONDepth);

}  // namespace platform
