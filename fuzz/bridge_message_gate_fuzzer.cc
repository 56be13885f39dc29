// Messages at the gate in front of the bridge, as any frame can post them: a text is admitted only when
// it begins with the page's secret and fits a message, and any other text is refused, whatever follows
// its first bytes. An input names the secret with the placeholder SECRET, which stands for the gate's
// own, so that the reader behind the gate is reached too.

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/shell/bridge_message_gate.h"
#include "platform/ui/script_message_limit.h"

namespace {

constexpr const char* kPlaceholder = "SECRET";

shell::BridgeMessageGate* gate = nullptr;
std::string secret;
std::string prefix;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  gate = new shell::BridgeMessageGate();
  // The secret is the first text literal of the call that ends the bridge script.
  const std::string script = gate->bridgeScript();
  const std::size_t open = script.rfind("(\"");
  secret = script.substr(open + 2, script.find('"', open + 2) - open - 2);
  prefix = "{\"token\":\"" + secret + "\"";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = fuzzsupport::text(data, size);
  // As posted: an input cannot know the secret, so nothing it says gets past the gate.
  fuzzsupport::check(gate->admit(nlohmann::json(text)) == nullptr, "a message without the secret was admitted");

  const std::size_t at = text.find(kPlaceholder);
  if (at == std::string::npos) return 0;
  text.replace(at, std::char_traits<char>::length(kPlaceholder), secret);
  gate->pageDidStart();
  if (gate->admit(nlohmann::json(text)) != nullptr) {
    fuzzsupport::check(text.starts_with(prefix), "a message that does not begin with the secret was admitted");
    fuzzsupport::check(text.size() <= platform::kMaxScriptMessageBytes,
                       "a message larger than the limit was admitted");
  }
  return 0;
}
