#pragma once

// The most a page's script message may hold, as text (its JSON form when it is not a text). Reading a
// message of this size as JSON takes a few milliseconds, within one slice of the main loop; an engine
// refuses a larger message before it copies it, and the page's bridge never posts one.

#include <cstddef>

namespace platform {

inline constexpr std::size_t kMaxScriptMessageBytes = 128 * 1024;

}  // namespace platform
