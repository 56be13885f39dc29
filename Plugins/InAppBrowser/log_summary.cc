#include "Plugins/InAppBrowser/log_summary.h"

namespace inappbrowser {
namespace {

constexpr std::size_t kMaxLoggedLength = 200;
constexpr const char* kEllipsis = "...";

}  // namespace

std::string logSummary(std::string_view text) {
  if (text.size() <= kMaxLoggedLength) return std::string(text);
  // A cut inside a UTF-8 sequence would leave half a character; step back to its first byte.
  std::size_t cut = kMaxLoggedLength;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + kEllipsis;
}

}  // namespace inappbrowser
