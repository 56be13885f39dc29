#pragma once

// Runs the page's calls one after another on the main thread. The page posts them in batches; a turn
// of the main loop runs calls until 8 ms have passed and leaves the rest, in order, for a later turn,
// so that a long batch never freezes the screen.

#include <chrono>
#include <deque>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/shell/bridge_command.h"

namespace shell {

class CommandDelegate;

class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
 public:
  static constexpr std::chrono::milliseconds kMaxTurnDuration{8};

  explicit CommandQueue(std::weak_ptr<CommandDelegate> commandDelegate);
  virtual ~CommandQueue() = default;
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Takes a batch from the page: a JSON array of [callbackId, service, action, args] calls (or that
  // array as JSON text). A batch that nests deeper than 512 levels, or a text that is not JSON or is
  // larger than the reader's limit, is refused with a log line. Malformed calls are logged and skipped. When no earlier call waits, the batch
  // starts running at once; otherwise it waits for its turn. From another thread, the batch is handed
  // to the main thread first.
  void enqueueCommandBatch(const nlohmann::json& batch);
  // Runs waiting calls until the turn's time is up; schedules a later turn for the rest.
  void executePending();
  // Runs one call: finds the service and its action, answers status 2 for an unknown service, 7 for
  // an unknown action and 9 for an action that threw before it answered (one that threw after it had
  // answered is only logged). False when the call could not run.
  virtual bool execute(const BridgeCommand& command);

  std::size_t pendingCount() const { return pending_.size(); }
  bool currentlyExecuting() const { return executing_; }

 private:
  void takeCalls(const nlohmann::json& calls);
  void scheduleTurn();

  std::weak_ptr<CommandDelegate> commandDelegate_;
  std::deque<BridgeCommand> pending_;
  bool executing_ = false;
  bool turnScheduled_ = false;
};

}  // namespace shell
