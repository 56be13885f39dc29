#include "Plugins/InAppBrowser/system_version.h"

#include <string>

#include "platform/foundation/device.h"

namespace inappbrowser {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits that starts at `i`, without its leading zeros; `i` moves past the run.
std::string_view digitRun(std::string_view text, std::size_t& i) {
  while (i < text.size() && text[i] == '0' && i + 1 < text.size() && isDigit(text[i + 1])) ++i;
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  return text.substr(start, i - start);
}

}  // namespace

int compareVersionsNumerically(std::string_view left, std::string_view right) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < left.size() && j < right.size()) {
    if (isDigit(left[i]) && isDigit(right[j])) {
      const std::string_view a = digitRun(left, i);
      const std::string_view b = digitRun(right, j);
      // Without leading zeros, the longer run is the larger number.
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
      if (const int c = a.compare(b); c != 0) return c < 0 ? -1 : 1;
      continue;
    }
    if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < left.size()) return 1;
  if (j < right.size()) return -1;
  return 0;
}

bool systemVersionIsAtLeast(std::string_view version) {
  return compareVersionsNumerically(platform::Device::current().systemVersion(), version) >= 0;
}

}  // namespace inappbrowser
