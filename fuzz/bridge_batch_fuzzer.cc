// The page's batches through the command queue, as text and as the value a web engine hands over:
// every call is run, answered or refused, and every answer is a script of JSON literals.

#include <memory>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/command_delegate.h"
#include "platform/shell/command_delegate_impl.h"
#include "platform/shell/command_queue.h"

namespace {

using nlohmann::json;

// Answers go through the shell's own script builder; the services come from a fixed map.
class Delegate : public shell::CommandDelegate {
 public:
  // Ids the shell would reject, and the invalid-id marker, are dropped without an answer; for any
  // other id the answer script is built but never run, and only its emptiness is checked.
  void sendPluginResult(const shell::BridgeResult& result, const std::string& callbackId) override {
    if (callbackId == shell::kInvalidCallbackId || !shell::CommandDelegateImpl::isValidCallbackId(callbackId)) return;
    const std::string script = shell::CommandDelegateImpl::callbackScript(result, callbackId);
    fuzzsupport::check(!script.empty(), "an empty callback script");
  }
  void evalJs(const std::string&) override {}
  std::string userAgent() const override { return ""; }
  bool URLIsWhitelisted(const platform::URL&) const override { return false; }
  // Only the name "Echo" resolves to a service, so calls naming any other service must be refused
  // by the queue rather than run.
  std::shared_ptr<shell::BridgePlugin> getCommandInstance(const std::string& name) override {
    return name == "Echo" ? service : nullptr;
  }
  std::optional<std::filesystem::path> pathForResource(const std::string&) const override { return {}; }

  std::shared_ptr<shell::BridgePlugin> service;
};

// Reads its arguments every way a service does and answers with them.
class Echo : public shell::BridgePlugin {
 public:
  Echo() {
    // Sends the call's arguments back unchanged as an array, whatever JSON shape they have.
    registerAction("echo", [this](const shell::BridgeCommand& command) {
      commandDelegate()->sendPluginResult(
          shell::BridgeResult::resultWithStatusMessageAsArray(shell::CommandStatus::Ok, command.arguments()),
          command.callbackId());
    });
    registerAction("read", [this](const shell::BridgeCommand& command) {
      json read = json::array();
      // Reads indexes 0 to 3 raw, as a string defaulting to "default" and as an object defaulting
      // to {}, so missing and wrongly typed arguments go through every read path.
      for (std::size_t i = 0; i < 4; ++i) {
        read.push_back(command.argumentAtIndex(i));
        read.push_back(command.argumentAtIndex(i, "default", shell::ArgumentKind::String));
        read.push_back(command.argumentAtIndex(i, json::object(), shell::ArgumentKind::Object));
      }
      auto result = shell::BridgeResult::resultWithStatusMessageAsDictionary(shell::CommandStatus::Ok,
                                                                             {{"read", read}});
      // Keeps the callback only when the first argument is a boolean, so inputs reach both the
      // kept and the released callback paths.
      result.setKeepCallback(command.argumentAtIndex(0).is_boolean());
      commandDelegate()->sendPluginResult(result, command.callbackId());
    });
    registerAction("answerThenFail", [this](const shell::BridgeCommand& command) {
      commandDelegate()->sendPluginResult(shell::BridgeResult::resultWithStatus(shell::CommandStatus::Ok),
                                          command.callbackId());
      // Throws after answering, so the queue must survive a failing action whose callback was
      // already answered.
      throw std::runtime_error("failed after answering");
    });
  }
};

// Built once in LLVMFuzzerInitialize and shared by every input.
std::shared_ptr<Delegate> delegate;
std::shared_ptr<shell::CommandQueue> queue;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::silenceApplicationLog();
  platform::adoptMainThread();
  delegate = std::make_shared<Delegate>();
  auto service = std::make_shared<Echo>();
  // The service is attached with the delegate before the queue exists, since its actions answer
  // through commandDelegate().
  service->attach({}, {}, delegate);
  delegate->service = service;
  queue = std::make_shared<shell::CommandQueue>(delegate);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzzsupport::text(data, size);
  // json(text) is a JSON string holding the raw input, not parsed JSON, so the queue also sees a
  // batch of the wrong type.
  queue->enqueueCommandBatch(json(text));
  if (platform::JSONReadResult read = platform::readJSON(text)) queue->enqueueCommandBatch(read.value);
  platform::runMainUntilIdle();
  // Once the main loop is idle, every enqueued call must have been run or refused.
  fuzzsupport::check(queue->pendingCount() == 0, "calls left waiting after the main loop went idle");
  return 0;
}
