// The ordered script queue of a web engine: scripts wait while a page is on its way, and their
// completions run in call order whatever order the engine answers in.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/script_queue.h"

namespace platform {
namespace {

// Exercises a queue that hands scripts to an engine and runs their completions in the order the
// scripts were added. add returns an Evaluation with a ticket when the script may run now, or
// nothing while setWaiting(true) holds it; setWaiting(false) returns the held scripts in order.
// complete gives a result per ticket, and a completion runs only once every earlier one has been
// answered. The fixture's add records each completion as name=result in completed, with "(none)"
// for a missing result.
class ScriptQueueTest : public testing::Test {
 protected:
  // Adds a script whose completion notes "<name>=<result>".
  std::optional<ScriptQueue::Evaluation> add(const std::string& name) {
    return queue.add(name, [this, name](std::optional<std::string> result) {
      completed.push_back(name + "=" + result.value_or("(none)"));
    });
  }

  ScriptQueue queue;
  std::vector<std::string> completed;
};

TEST_F(ScriptQueueTest, CompletionsRunInCallOrderWhateverOrderTheEngineAnswersIn) {
  const auto first = add("a");
  const auto second = add("b");
  const auto third = add("c");
  ASSERT_TRUE(first && second && third);
  queue.complete(third->ticket, "3");
  queue.complete(second->ticket, std::nullopt);
  // The answers for c and b are held because a is unanswered; answering a then runs all three in
  // call order within that one call.
  EXPECT_TRUE(completed.empty());
  queue.complete(first->ticket, "1");
  EXPECT_EQ(completed, (std::vector<std::string>{"a=1", "b=(none)", "c=3"}));
  EXPECT_EQ(queue.unansweredCount(), 0u);
  queue.complete(first->ticket, "again");  // answered already: nothing more
  EXPECT_EQ(completed.size(), 3u);
}

TEST_F(ScriptQueueTest, ScriptsWaitForThePageAndLeaveInCallOrder) {
  queue.setWaiting(true);
  EXPECT_FALSE(add("a"));
  // A script with an empty completion still waits in line, and once released it carries ticket 0.
  EXPECT_FALSE(queue.add("fire and forget", {}));
  EXPECT_FALSE(add("b"));
  EXPECT_EQ(queue.waitingCount(), 3u);
  const std::vector<ScriptQueue::Evaluation> ready = queue.setWaiting(false);
  ASSERT_EQ(ready.size(), 3u);
  EXPECT_EQ(ready[0].script, "a");
  EXPECT_EQ(ready[1].script, "fire and forget");
  EXPECT_EQ(ready[1].ticket, 0u) << "nobody waits for its result";
  EXPECT_EQ(ready[2].script, "b");
  EXPECT_TRUE(add("c")) << "after the wait, a script runs at once";
  queue.complete(ready[2].ticket, "2");
  queue.complete(ready[0].ticket, "1");
  EXPECT_EQ(completed, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST_F(ScriptQueueTest, ACompletionThatClearsTheQueueStopsTheOthersAndAThrowingOneDoesNot) {
  LogCapture log;
  const auto throwing = queue.add("throws", [](std::optional<std::string>) { throw std::runtime_error("bad page"); });
  const auto closing = queue.add("closes", [this](std::optional<std::string>) {
    completed.push_back("closes");
    queue.clear();  // the web view goes
  });
  const auto later = add("later");
  queue.setWaiting(true);
  add("waiting");
  // later is answered first but waits behind closes and throws, which were added before it.
  queue.complete(later->ticket, "x");
  queue.complete(closing->ticket, "x");
  // Answering throws releases the rest. Its exception is logged, not propagated, so closes still
  // runs. closes clears the queue, so later's completion never runs and the waiting script is
  // dropped.
  queue.complete(throwing->ticket, "x");
  EXPECT_EQ(completed, std::vector<std::string>{"closes"});
  EXPECT_TRUE(log.contains("a script completion failed: bad page"));
  EXPECT_EQ(queue.waitingCount(), 0u);
  EXPECT_TRUE(queue.setWaiting(false).empty());
}

}  // namespace
}  // namespace platform
