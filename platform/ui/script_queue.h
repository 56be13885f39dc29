#pragma once

// The scripts an engine is asked to evaluate in a page, in call order. While a page load is on its way
// to commit they wait: evaluated at once they would run in the page that is going. Their completions
// run in call order, whatever order the engine answers in. Pure: the engine evaluates, this orders.
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ScriptQueue {
 public:
  using Completion = std::function<void(std::optional<std::string> result)>;

  // A script for the engine to evaluate now. Its ticket names it in complete(); 0 when nobody waits for
  // its result, which the engine then need not hand back.
  struct Evaluation {
    std::uint64_t ticket = 0;
    std::string script;
  };

  // The script, when it may be evaluated now; nothing while scripts wait.
  std::optional<Evaluation> add(std::string script, Completion completion);
  // Makes scripts wait, or ends the wait and returns the scripts that waited, in call order.
  std::vector<Evaluation> setWaiting(bool waiting);
  bool isWaiting() const { return waiting_; }
  // The engine's result for `ticket`: runs every completion now due, in call order. A completion may
  // clear the queue (its web view goes); the later ones then never run.
  void complete(std::uint64_t ticket, std::optional<std::string> result);
  // Forgets every script and completion: none of them runs.
  void clear();

  std::size_t waitingCount() const { return waitingScripts_.size(); }
  std::size_t unansweredCount() const { return evaluating_.size(); }

 private:
  struct Entry {
    std::uint64_t ticket = 0;
    std::string script;
    Completion completion;
    std::optional<std::string> result;
    bool answered = false;
  };
  Evaluation start(Entry entry);

  bool waiting_ = false;
  std::uint64_t nextTicket_ = 1;
  std::deque<Entry> waitingScripts_;
  std::deque<Entry> evaluating_;  // with a completion, in call order
};

}  // namespace platform
