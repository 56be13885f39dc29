#pragma once

// What the shell's bridge script posts for the page, built in a test: the calls wrapped with the
// page's secret, which the test reads from the script the shell injected into the test engine, as the
// page would hold it.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/ui/test_web_engine.h"

namespace testsupport {

// The secret in the bridge script of `engine`'s page (the text literal its last call passes first);
// empty when the engine has no bridge script.
inline std::string bridgeSecretOf(const platform::TestWebEngine& engine) {
  for (const std::string& script : engine.userScripts()) {
    const std::size_t open = script.rfind("(\"");
    if (open == std::string::npos) continue;
    const std::size_t close = script.find('"', open + 2);
    if (close != std::string::npos) return script.substr(open + 2, close - open - 2);
  }
  return {};
}

// The message the bridge script posts for `calls` (moved in: a deep test value is never copied).
inline nlohmann::json bridgeMessage(const platform::TestWebEngine& engine, nlohmann::json calls) {
  nlohmann::json message = nlohmann::json::object();
  message["token"] = bridgeSecretOf(engine);
  message["calls"] = std::move(calls);
  return message;
}

// The JSON text the bridge script posts for `calls`: the secret first, as the page's bridge writes it
// and the shell checks it before it reads the rest.
inline std::string bridgeMessageText(const platform::TestWebEngine& engine, const nlohmann::json& calls) {
  return "{\"token\":" + nlohmann::json(bridgeSecretOf(engine)).dump() + ",\"calls\":" + calls.dump() + "}";
}

}  // namespace testsupport
