#pragma once

// What the tests of the application's bridge services share: a command delegate that keeps every
// answer, so that a service can be driven without the shell.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/bridge_plugin.h"
#include "platform/shell/command_delegate.h"

namespace plugintest {

class RecordingCommandDelegate : public shell::CommandDelegate {
 public:
  void sendPluginResult(const shell::BridgeResult& result, const std::string& callbackId) override {
    results.emplace_back(callbackId, result);
  }
  void evalJs(const std::string&) override {}
  std::string userAgent() const override { return ""; }
  bool URLIsWhitelisted(const platform::URL&) const override { return false; }
  std::shared_ptr<shell::BridgePlugin> getCommandInstance(const std::string&) override { return nullptr; }
  std::optional<std::filesystem::path> pathForResource(const std::string&) const override { return {}; }

  // The answers to one callback, in order.
  std::vector<shell::BridgeResult> resultsFor(const std::string& callbackId) const {
    std::vector<shell::BridgeResult> found;
    for (const auto& [id, result] : results) {
      if (id == callbackId) found.push_back(result);
    }
    return found;
  }

  std::vector<std::pair<std::string, shell::BridgeResult>> results;
};

}  // namespace plugintest
