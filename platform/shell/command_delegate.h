#pragma once

// What a bridge service uses to answer the page and to reach the shell.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "platform/shell/bridge_result.h"

namespace shell {

class BridgePlugin;

class CommandDelegate {
 public:
  virtual ~CommandDelegate() = default;

  // Delivers `result` to the page's callbacks for `callbackId`. Safe from any thread.
  virtual void sendPluginResult(const BridgeResult& result, const std::string& callbackId) = 0;
  // Evaluates `script` in the main web view, on the main thread (queued there from another thread).
  virtual void evalJs(const std::string& script) = 0;
  // The user agent of the shell's web view.
  virtual std::string userAgent() const = 0;
  virtual bool URLIsWhitelisted(const platform::URL& url) const = 0;
  // The bridge service object for `serviceName`, made on first use; nullptr when none is configured.
  virtual std::shared_ptr<BridgePlugin> getCommandInstance(const std::string& serviceName) = 0;
  // The path of `fileName` among the web application's resources ("www/" of the bundle).
  virtual std::optional<std::filesystem::path> pathForResource(const std::string& fileName) const = 0;

  // A call gets one answer from the queue's side: the queue watches each call while its action runs and
  // asks afterwards, so that an action that answered and then threw gets no second answer. Main thread
  // only; an answer sent from another thread during the action is not seen. A delegate that does not
  // watch reports no answer.
  virtual void watchAnswersTo(const std::string& /*callbackId*/) {}
  virtual bool watchedCallbackAnswered() const { return false; }
  // The queue has run every call it was given. Main thread.
  virtual void commandQueueDidEmpty() {}
};

}  // namespace shell
