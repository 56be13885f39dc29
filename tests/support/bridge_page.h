#pragma once

// What the shell's bridge script posts for the page, built in a test: the calls wrapped with the
// page's secret, which the test reads from the script the shell injected into the test engine, as the
// page would hold it. The script's form and the message's keys are the gate's own, so a change to
// either reaches these helpers.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/shell/bridge_message_gate.h"
#include "platform/shell/bridge_script.h"
#include "platform/ui/test_web_engine.h"

namespace testsupport {

// The secret that the bridge script of `engine`'s page passes to bridge.js (the first of the call's
// arguments); empty when the engine has no bridge script.
inline std::string bridgeSecretOf(const platform::TestWebEngine& engine) {
  using Gate = shell::BridgeMessageGate;
  const std::string open = std::string(shell::kBridgeScriptText) + Gate::kSecretCallOpen;
  const std::string close = Gate::kSecretCallClose;
  for (const std::string& script : engine.userScripts()) {
    if (script.size() < open.size() + close.size() || !script.starts_with(open) || !script.ends_with(close)) continue;
    // The call's arguments are script literals that JSON reads as the elements of an array.
    const nlohmann::json arguments = nlohmann::json::parse(
        "[" + script.substr(open.size(), script.size() - open.size() - close.size()) + "]", nullptr, false);
    if (arguments.is_array() && !arguments.empty() && arguments[0].is_string()) return arguments[0].get<std::string>();
  }
  return {};
}

// The message the bridge script posts for `calls` (moved in: a deep test value is never copied).
inline nlohmann::json bridgeMessage(const platform::TestWebEngine& engine, nlohmann::json calls) {
  nlohmann::json message = nlohmann::json::object();
  message[shell::BridgeMessageGate::kTokenKey] = bridgeSecretOf(engine);
  message[shell::BridgeMessageGate::kCallsKey] = std::move(calls);
  return message;
}

// The JSON text the bridge script posts for `calls`: the secret first, as the page's bridge writes it
// and the shell checks it before it reads the rest.
inline std::string bridgeMessageText(const platform::TestWebEngine& engine, const nlohmann::json& calls) {
  return "{\"token\":" + nlohmann::json(bridgeSecretOf(engine)).dump() + ",\"calls\":" + calls.dump() + "}";
}

}  // namespace testsupport
