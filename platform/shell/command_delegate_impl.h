#pragma once

// The shell's command delegate: answers go to the main web view of its view controller.

#include <deque>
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

  // Main thread. From the moment the page's message is read until the queue has run every call it
  // has, answers go back as message replies (the JSON text of a list of [callbackId, status, message,
  // keepCallback], in the order given) instead of one evaluated script each: each answer joins the newest open reply, and
  // the open replies are sent, oldest first, once the queue is empty. The engine may hand the page a
  // reply after a script evaluated later, so no answer is evaluated while a reply is open; the page
  // gets its answers in the order they were given. A reply that cannot be sent is not opened.
  void answerThrough(platform::ScriptMessageReply reply);
  void commandQueueDidEmpty() override { sendReplies(); }
  // Sends every open reply with the text of what it collected (null when nothing), oldest first.
  void sendReplies();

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
  struct OpenReply {
    platform::ScriptMessageReply reply;
    nlohmann::json answers = nlohmann::json::array();
  };
  std::deque<OpenReply> openReplies_;
};

}  // namespace shell
