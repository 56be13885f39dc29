/*
 * Orders script evaluations. While waiting, scripts are held; otherwise each script starts at once
 * and, if it has a completion, is tracked under a new ticket. Completions run strictly in start
 * order, so an early answer waits until every entry before it is answered. clear drops held and
 * tracked entries alike.
 */
#include "platform/ui/script_queue.h"

#include <algorithm>

#include "platform/foundation/log.h"

namespace platform {

ScriptQueue::Evaluation ScriptQueue::start(Entry entry) {
  Evaluation evaluation{0, std::move(entry.script)};
  // A script without a completion keeps ticket 0 and is not tracked, so any answer for it is never
  // looked for.
  if (entry.completion) {
    entry.ticket = nextTicket_++;
    evaluation.ticket = entry.ticket;
    evaluating_.push_back(std::move(entry));
  }
  return evaluation;
}

std::optional<ScriptQueue::Evaluation> ScriptQueue::add(std::string script, Completion completion) {
  Entry entry{0, std::move(script), std::move(completion), std::nullopt, false};
  if (waiting_) {
    waitingScripts_.push_back(std::move(entry));
    return std::nullopt;
  }
  return start(std::move(entry));
}

std::vector<ScriptQueue::Evaluation> ScriptQueue::setWaiting(bool waiting) {
  waiting_ = waiting;
  std::vector<Evaluation> ready;
  if (waiting) return ready;
  while (!waitingScripts_.empty()) {
    Entry entry = std::move(waitingScripts_.front());
    waitingScripts_.pop_front();
    ready.push_back(start(std::move(entry)));
  }
  return ready;
}

void ScriptQueue::complete(std::uint64_t ticket, std::optional<std::string> result) {
  const auto it = std::find_if(evaluating_.begin(), evaluating_.end(),
                               [ticket](const Entry& entry) { return entry.ticket == ticket; });
  if (it == evaluating_.end()) return;  // forgotten since
  it->result = std::move(result);
  it->answered = true;
  // If tickets 5 and 6 are pending and 6 answers first, its result is stored; when 5 answers, this
  // loop runs 5 and then 6.
  while (!evaluating_.empty() && evaluating_.front().answered) {
    Entry due = std::move(evaluating_.front());
    evaluating_.pop_front();
    logExceptions("a script completion", [&] { due.completion(std::move(due.result)); });
  }
}

void ScriptQueue::clear() {
  waitingScripts_.clear();
  evaluating_.clear();
}

}  // namespace platform
