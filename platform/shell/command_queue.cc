#include "platform/shell/command_queue.h"

#include <exception>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/command_delegate.h"

namespace shell {
namespace {

constexpr const char* kLogBatchNotArray = "ERROR: bridge batch is not an array: %@";
constexpr const char* kLogBatchRefused = "ERROR: bridge batch refused: %@";
constexpr const char* kLogBadCommand = "ERROR: bridge command skipped (%@): %@";
constexpr const char* kLogPluginNotFound =
    "ERROR: Plugin '%@' not found, or is not a BridgePlugin. Check your plugin mapping in config.xml.";
constexpr const char* kLogMethodNotDefined = "ERROR: Method '%@' not defined in Plugin '%@'";
constexpr const char* kLogActionThrew = "ERROR: Plugin '%@' action '%@' failed: %@";
constexpr const char* kLogActionThrewAfterAnswer =
    "ERROR: Plugin '%@' action '%@' failed after it had answered: %@; no second answer sent";
constexpr const char* kMessageClassNotFound = "Class not found";
constexpr const char* kMessageInvalidAction = "Invalid action";
constexpr const char* kMessageActionFailed = "Action failed";
constexpr const char* kUnknownException = "unknown exception";

}  // namespace

CommandQueue::CommandQueue(std::weak_ptr<CommandDelegate> commandDelegate)
    : commandDelegate_(std::move(commandDelegate)) {}

void CommandQueue::enqueueCommandBatch(const nlohmann::json& batch) {
  // Checked before anything copies the batch or writes it out: both recurse once a level.
  if (std::optional<std::string> tooDeep = platform::checkJSONDepth(batch)) {
    platform::log(kLogBatchRefused, {*tooDeep});
    return;
  }
  // The queue belongs to the main thread; a batch handed over elsewhere joins it there.
  if (!platform::isMainThread()) {
    platform::dispatchAsyncMain([weak = weak_from_this(), batch] {
      if (auto self = weak.lock()) self->enqueueCommandBatch(batch);
    });
    return;
  }
  if (!batch.is_string()) {
    takeCalls(batch);
    return;
  }
  const platform::JSONReadResult read = platform::readJSON(batch.get_ref<const std::string&>());
  if (!read) {
    platform::log(kLogBatchRefused, {read.error});
    return;
  }
  takeCalls(read.value);
}

void CommandQueue::takeCalls(const nlohmann::json& calls) {
  if (!calls.is_array()) {
    platform::log(kLogBatchNotArray, {calls});
    return;
  }
  for (const nlohmann::json& entry : calls) {
    std::string problem;
    if (auto command = BridgeCommand::fromJSON(entry, &problem)) {
      pending_.push_back(std::move(*command));
    } else {
      platform::log(kLogBadCommand, {problem, entry});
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
  if (pending_.empty()) {
    if (auto delegate = commandDelegate_.lock()) delegate->commandQueueDidEmpty();
  }
}

bool CommandQueue::execute(const BridgeCommand& command) {
  auto delegate = commandDelegate_.lock();
  if (!delegate) return false;
  auto answer = [&](CommandStatus status, const char* message) {
    delegate->sendPluginResult(BridgeResult::resultWithStatusMessageAsString(status, message),
                               command.callbackId());
  };
  // The names come from the page: the log shows them cut to a bounded length.
  const std::string service = platform::textSummary(command.className());
  const std::string action = platform::textSummary(command.methodName());
  std::shared_ptr<BridgePlugin> plugin = delegate->getCommandInstance(command.className());
  if (!plugin) {
    platform::log(kLogPluginNotFound, {service});
    answer(CommandStatus::ClassNotFoundException, kMessageClassNotFound);
    return false;
  }
  if (!plugin->hasAction(command.methodName())) {
    platform::log(kLogMethodNotDefined, {action, service});
    answer(CommandStatus::InvalidAction, kMessageInvalidAction);
    return false;
  }
  std::string failure;
  delegate->watchAnswersTo(command.callbackId());
  try {
    plugin->runAction(command.methodName(), command);
    return true;
  } catch (const std::exception& e) {
    failure = platform::textSummary(e.what());
  } catch (...) {
    failure = kUnknownException;
  }
  // The page's callback has its answer already: a second one would reach a callback that the page
  // has let go of, or call a kept one twice.
  if (delegate->watchedCallbackAnswered()) {
    platform::log(kLogActionThrewAfterAnswer, {service, action, failure});
    return false;
  }
  platform::log(kLogActionThrew, {service, action, failure});
  answer(CommandStatus::Error, kMessageActionFailed);
  return false;
}

}  // namespace shell
