#pragma once

// Limits on a property list before libplist reads it. libplist reads binary lists, and frees every
// list, with one level of recursion a level of nesting, and reads an object that a binary list refers
// to more than once once a reference; a list nested thousands of levels deep, or a small binary list
// whose references fan out, would overflow the stack or exhaust memory inside the library. These
// checks walk the text without recursion.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The most values a binary list may hold once every reference is followed.
inline constexpr std::size_t kMaxPropertyListValues = 1 << 20;

// Nothing when `data` nests at most `maxDepth` dictionaries and arrays (and, binary, holds at most
// `maxValues` values once expanded); otherwise the reason, one line for the log. An XML list is
// allowed two more levels of elements (<plist> and a <string> inside the deepest array), so a list
// exactly one container too deep passes here and is stopped by the conversion to JSON. A binary list that
// cannot be walked (bad offsets, a reference loop) is refused too: libplist would refuse it or is not
// to be trusted with it.
std::optional<std::string> checkPropertyListLimits(std::string_view data, std::size_t maxDepth,
                                                   std::size_t maxValues = kMaxPropertyListValues);

}  // namespace platform
