// The callback identifier rule, and the answer script built for an identifier and a message: an
// identifier is accepted exactly when it is 1 to 100 letters, digits, ".", "_" and "-", and whatever
// the message holds, the script's arguments are JSON literals that read back as what was sent.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/command_delegate_impl.h"

using fuzzsupport::check;

namespace {

bool followsTheRule(const std::string& id) {
  return !id.empty() && id.size() <= 100 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The identifier is the input up to its first line break, the message the rest.
  const auto [id, message] = fuzzsupport::splitAtFirstLine(fuzzsupport::text(data, size));

  const bool valid = shell::CommandDelegateImpl::isValidCallbackId(id);
  check(valid == followsTheRule(id), "the identifier rule");
  if (!valid) return 0;

  const auto result = shell::BridgeResult::resultWithStatusMessageAsString(shell::CommandStatus::Error, message);
  const std::string script = shell::CommandDelegateImpl::callbackScript(result, id);
  const std::string prefix = "window.bridge&&window.bridge.callbackFromNative(";
  const std::string suffix = ");";
  check(script.starts_with(prefix) && script.ends_with(suffix), "the shape of the answer script");
  const std::string inner = script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  const nlohmann::json arguments = nlohmann::json::parse("[" + inner + "]", nullptr, false);
  check(arguments.is_array() && arguments.size() == 4, "the answer's arguments are not JSON literals");
  check(arguments[0] == id && arguments[1] == 9 && arguments[3] == false, "the answer's arguments");
  check(arguments[2] == nlohmann::json::parse(platform::jsonText(nlohmann::json(message))), "the answer's message");
  return 0;
}
