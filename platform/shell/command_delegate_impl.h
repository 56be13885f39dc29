#pragma once

// The shell's command delegate: answers go to the main web view of its view controller.

#include <memory>
#include <string>

#include "platform/shell/command_delegate.h"
#include "platform/ui/web_view.h"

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

  // Main thread. While the page's message is read, the answers its calls give at once go back as the
  // message's reply ([callbackId, status, message, keepCallback] each, in order) instead of one
  // evaluated script each. Anything else evaluated in the page meanwhile sends the reply first, so the
  // page gets everything in the order it was given. A reply that cannot be sent collects nothing.
  void answerThrough(platform::ScriptMessageReply reply);
  // Sends the reply with what was collected (null when nothing was), and stops collecting.
  void sendReply();

  // Main thread: after this the delegate reaches no view controller; answers are dropped.
  void detach() { viewController_ = nullptr; }

  // 1 to 100 characters, each a letter, a digit, ".", "_" or "-".
  static bool isValidCallbackId(const std::string& callbackId);
  // The script that hands `result` to the page's callbacks for `callbackId`: every value in it, the
  // message included, is a JSON literal, so the page gets the values without parsing any text.
  static std::string callbackScript(const BridgeResult& result, const std::string& callbackId);

 private:
  void evalJsOnMain(const std::string& script);

  WebHostViewController* viewController_;
  // Main thread.
  std::string watchedCallbackId_;
  bool watchedAnswered_ = false;
  platform::ScriptMessageReply reply_;
  nlohmann::json collected_ = nlohmann::json::array();
};

}  // namespace shell
