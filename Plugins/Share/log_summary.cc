#include "Plugins/Share/log_summary.h"

#include "platform/foundation/value_text.h"

namespace shareplugin {

std::string logSummary(const std::string& text) {
  if (text.size() <= kMaxLoggedLength) return text;
  std::size_t cut = kMaxLoggedLength;
  // Back up to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

std::string logSummary(const nlohmann::json& value) { return logSummary(platform::textOf(value)); }

}  // namespace shareplugin
