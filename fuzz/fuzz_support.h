#pragma once

// What the fuzz targets share: the application's own log lines go nowhere (a target that logs every
// refused input would spend its time writing), while libFuzzer and the sanitizers still report on
// standard error; and the input as text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace fuzzsupport {

// The application's log writes through the C stream `stderr`; libFuzzer took its own copy of that
// stream when it started, and the sanitizers write to file descriptor 2, so both keep reporting.
inline void silenceApplicationLog() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink != nullptr) stderr = sink;
}

inline std::string text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Two inputs in one: the text up to its first line break, and the rest.
inline std::pair<std::string, std::string> splitAtFirstLine(const std::string& input) {
  const std::size_t cut = input.find('\n');
  if (cut == std::string::npos) return {input, ""};
  return {input.substr(0, cut), input.substr(cut + 1)};
}

// An invariant of the code under test was broken: a finding, like a crash.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stdout, "invariant broken: %s\n", what);
  __builtin_trap();
}

}  // namespace fuzzsupport
