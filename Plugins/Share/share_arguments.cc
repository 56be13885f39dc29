/*
 * Reads a command's first arguments by position as texts, putting the empty text wherever a
 * position cannot be read, and logs all such positions together in one line.
 */
#include "Plugins/Share/share_arguments.h"

#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"

namespace shareplugin {
namespace {

constexpr const char* kLogNotTexts = "share: %@: arguments %@ are missing or not texts and read as empty texts";

}  // namespace

std::vector<std::string> readTextArguments(const shell::BridgeCommand& command, const char* action, std::size_t count,
                                           const std::set<std::size_t>& numberPositions) {
  std::vector<std::string> texts;
  texts.reserve(count);
  // The unreadable positions joined by commas, for example "1, 3" when arguments 1 and 3 are
  // missing or null.
  std::string unreadable;
  for (std::size_t index = 0; index < count; ++index) {
    const nlohmann::json value = command.argumentAtIndex(index);
    if (value.is_string()) {
      texts.push_back(value.get<std::string>());
    } else if (value.is_number() && numberPositions.contains(index)) {
      texts.push_back(platform::textOf(value));
    } else {
      // An empty text keeps every later argument at its own index in the result.
      texts.emplace_back();
      unreadable += (unreadable.empty() ? "" : ", ") + std::to_string(index);
    }
  }
  if (!unreadable.empty()) platform::log(kLogNotTexts, {action, unreadable});
  return texts;
}

}  // namespace shareplugin
