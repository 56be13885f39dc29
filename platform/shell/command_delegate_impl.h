#pragma once

// The shell's command delegate: answers go to the main web view of its view controller.

#include <memory>
#include <string>

#include "platform/shell/command_delegate.h"

namespace shell {

class WebHostViewController;

class CommandDelegateImpl : public CommandDelegate, public std::enable_shared_from_this<CommandDelegateImpl> {
 public:
  // The view controller owns the delegate and detaches it when it goes.
  explicit CommandDelegateImpl(WebHostViewController* viewController);

  void sendPluginResult(const BridgeResult& result, const std::string& callbackId) override;
  void evalJs(const std::string& script) override;
  std::string userAgent() const override;
  bool URLIsWhitelisted(const platform::URL& url) const override;
  std::shared_ptr<BridgePlugin> getCommandInstance(const std::string& serviceName) override;
  std::optional<std::filesystem::path> pathForResource(const std::string& fileName) const override;
  void watchAnswersTo(const std::string& callbackId) override;
  bool watchedCallbackAnswered() const override { return watchedAnswered_; }

  // Main thread: after this the delegate reaches no view controller; answers are dropped.
  void detach() { viewController_ = nullptr; }

  // 1 to 100 characters, each a letter, a digit, ".", "_" or "-".
  static bool isValidCallbackId(const std::string& callbackId);
  // The script that hands `result` to the page's callbacks for `callbackId`: every value in it is a
  // JSON literal, and the message travels as JSON text that the page parses.
  static std::string callbackScript(const BridgeResult& result, const std::string& callbackId);

 private:
  void evalJsOnMain(const std::string& script);

  WebHostViewController* viewController_;
  // Main thread.
  std::string watchedCallbackId_;
  bool watchedAnswered_ = false;
};

}  // namespace shell
