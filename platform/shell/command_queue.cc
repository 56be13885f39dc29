#include "platform/shell/command_queue.h"

#include <exception>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/command_delegate.h"

namespace shell {
namespace {

constexpr const char* kLogBatchNotArray = "ERROR: bridge batch is not an array: %@";
constexpr const char* kLogBadCommand = "ERROR: bridge command skipped (%@): %@";
constexpr const char* kLogPluginNotFound =
    "ERROR: Plugin '%@' not found, or is not a BridgePlugin. Check your plugin mapping in config.xml.";
constexpr const char* kLogMethodNotDefined = "ERROR: Method '%@' not defined in Plugin '%@'";
constexpr const char* kLogActionThrew = "ERROR: Plugin '%@' action '%@' failed: %@";
constexpr const char* kMessageClassNotFound = "Class not found";
constexpr const char* kMessageInvalidAction = "Invalid action";
constexpr const char* kMessageActionFailed = "Action failed";
constexpr std::size_t kMaxLoggedCommandLength = 200;

std::string shortText(const nlohmann::json& value) {
  std::string text = platform::jsonText(value);
  if (text.size() > kMaxLoggedCommandLength) text = text.substr(0, kMaxLoggedCommandLength) + "...";
  return text;
}

}  // namespace

CommandQueue::CommandQueue(std::weak_ptr<CommandDelegate> commandDelegate)
    : commandDelegate_(std::move(commandDelegate)) {}

void CommandQueue::enqueueCommandBatch(const nlohmann::json& batch) {
  // The queue belongs to the main thread; a batch handed over elsewhere joins it there.
  if (!platform::isMainThread()) {
    platform::dispatchAsyncMain([weak = weak_from_this(), batch] {
      if (auto self = weak.lock()) self->enqueueCommandBatch(batch);
    });
    return;
  }
  nlohmann::json calls = batch;
  if (calls.is_string()) {
    calls = nlohmann::json::parse(batch.get_ref<const std::string&>(), nullptr, false);
  }
  if (!calls.is_array()) {
    platform::log(kLogBatchNotArray, {shortText(batch)});
    return;
  }
  for (const nlohmann::json& entry : calls) {
    std::string problem;
    if (auto command = BridgeCommand::fromJSON(entry, &problem)) {
      pending_.push_back(std::move(*command));
    } else {
      platform::log(kLogBadCommand, {problem, shortText(entry)});
    }
  }
  if (pending_.empty()) return;
  if (!executing_ && !turnScheduled_) {
    executePending();
  } else {
    scheduleTurn();
  }
}

void CommandQueue::scheduleTurn() {
  if (turnScheduled_) return;
  turnScheduled_ = true;
  platform::dispatchAsyncMain([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->turnScheduled_ = false;
      self->executePending();
    }
  });
}

void CommandQueue::executePending() {
  // An action that posts a batch of its own (or spins the main loop) must not run calls out of order.
  if (executing_) return;
  executing_ = true;
  // Held for the turn, so that an action that lets go of the shell cannot free the queue mid-loop.
  auto keepAlive = weak_from_this().lock();
  const auto start = std::chrono::steady_clock::now();
  while (!pending_.empty()) {
    BridgeCommand command = std::move(pending_.front());
    pending_.pop_front();
    execute(command);
    if (!pending_.empty() && std::chrono::steady_clock::now() - start >= kMaxTurnDuration) {
      scheduleTurn();
      break;
    }
  }
  executing_ = false;
}

bool CommandQueue::execute(const BridgeCommand& command) {
  auto delegate = commandDelegate_.lock();
  if (!delegate) return false;
  auto answer = [&](CommandStatus status, const char* message) {
    delegate->sendPluginResult(BridgeResult::resultWithStatusMessageAsString(status, message),
                               command.callbackId());
  };
  std::shared_ptr<BridgePlugin> plugin = delegate->getCommandInstance(command.className());
  if (!plugin) {
    platform::log(kLogPluginNotFound, {command.className()});
    answer(CommandStatus::ClassNotFoundException, kMessageClassNotFound);
    return false;
  }
  if (!plugin->hasAction(command.methodName())) {
    platform::log(kLogMethodNotDefined, {command.methodName(), command.className()});
    answer(CommandStatus::InvalidAction, kMessageInvalidAction);
    return false;
  }
  try {
    plugin->runAction(command.methodName(), command);
    return true;
  } catch (const std::exception& e) {
    platform::log(kLogActionThrew, {command.className(), command.methodName(), e.what()});
  } catch (...) {
    platform::log(kLogActionThrew, {command.className(), command.methodName(), "unknown exception"});
  }
  answer(CommandStatus::Error, kMessageActionFailed);
  return false;
}

}  // namespace shell
