/*
 * Drives CommandQueue against a fake delegate instead of a real shell. Batches go in through
 * enqueueCommandBatch, the queue finds each service through getCommandInstance and runs the
 * action, and the fake collects the answers. The tests cover order, the 8 ms slice after which the
 * queue yields to the main loop, failure statuses and their log lines, malformed batches, and
 * posting from another thread.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/command_queue.h"
#include "shell_test_support.h"

using namespace shell;
using nlohmann::json;

namespace {

// Records what the queue answers; services come from a fixed map.
class FakeCommandDelegate : public CommandDelegate {
 public:
  void sendPluginResult(const BridgeResult& result, const std::string& callbackId) override {
    // Answers are kept in arrival order as (callback id, result) pairs, so tests can check both
    // order and status.
    results.emplace_back(callbackId, result);
  }
  void evalJs(const std::string&) override {}
  std::string userAgent() const override { return ""; }
  bool URLIsWhitelisted(const platform::URL&) const override { return false; }
  // Lookup is an exact key match, so only the names placed in plugins resolve; any other name
  // gives nullptr.
  std::shared_ptr<BridgePlugin> getCommandInstance(const std::string& serviceName) override {
    auto it = plugins.find(serviceName);
    return it == plugins.end() ? nullptr : it->second;
  }
  std::optional<std::filesystem::path> pathForResource(const std::string&) const override { return {}; }

  std::map<std::string, std::shared_ptr<BridgePlugin>> plugins;
  std::vector<std::pair<std::string, BridgeResult>> results;
};

class SleepyPlugin : public BridgePlugin {
 public:
  // registerAction binds the action name "nap" to the member function that the queue calls.
  SleepyPlugin() { registerAction("nap", &SleepyPlugin::nap); }
  void nap(const BridgeCommand& command) {
    // Records its first argument, then sleeps 5 ms, so two calls (10 ms) pass the queue's 8 ms
    // slice while one does not.
    ran.push_back(command.argumentAtIndex(0).get<int>());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<int> ran;
};

class ShellCommandQueue : public testing::Test {
 protected:
  void SetUp() override {
    // Drains the main queue before building anything, so work posted by an earlier test cannot run
    // during this one.
    platform::runMainUntilIdle();
    delegate = std::make_shared<FakeCommandDelegate>();
    recorder = std::make_shared<shelltest::RecordingPlugin>();
    // Only the delegate argument is given a value; it is where the recorder's answers go.
    recorder->attach({}, {}, delegate);
    sleepy = std::make_shared<SleepyPlugin>();
    delegate->plugins = {{"Rec", recorder}, {"Sleepy", sleepy}};
    queue = std::make_shared<CommandQueue>(delegate);
    // events() is shared test-support state, cleared so each test sees only its own plugin calls.
    shelltest::events().clear();
  }
  // The fake delegate owns the services and a service holds its delegate: break the circle.
  void TearDown() override { delegate->plugins.clear(); }

  std::shared_ptr<FakeCommandDelegate> delegate;
  std::shared_ptr<shelltest::RecordingPlugin> recorder;
  std::shared_ptr<SleepyPlugin> sleepy;
  std::shared_ptr<CommandQueue> queue;
};

TEST_F(ShellCommandQueue, RunsABatchInOrderAndAnswersEachCall) {
  queue->enqueueCommandBatch(json::parse(R"([["Rec1","Rec","echo",[1]],["Rec2","Rec","echo",["two"]],
                                              ["Rec3","Rec","echo",[null]]])"));
  platform::runMainUntilIdle();
  EXPECT_EQ(shelltest::events(), (std::vector<std::string>{"echo 1", "echo \"two\"", "echo null"}));
  // echo answers Ok with its argument array as the message, which is why the second result carries
  // ["two"].
  ASSERT_EQ(delegate->results.size(), 3u);
  EXPECT_EQ(delegate->results[1].first, "Rec2");
  EXPECT_EQ(delegate->results[1].second.status(), CommandStatus::Ok);
  EXPECT_EQ(delegate->results[1].second.message(), json::array({"two"}));
}

TEST_F(ShellCommandQueue, YieldsToTheMainLoopAfterEightMillisecondsAndKeepsOrderAcrossBatches) {
  queue->enqueueCommandBatch(json::parse(R"([["S1","Sleepy","nap",[1]],["S2","Sleepy","nap",[2]],
                                              ["S3","Sleepy","nap",[3]],["S4","Sleepy","nap",[4]]])"));
  // The first turn ran at once and stopped once 8 ms had passed: two naps of 5 ms (one, on a
  // machine slow enough to oversleep), never all four.
  const std::size_t firstTurn = sleepy->ran.size();
  EXPECT_GE(firstTurn, 1u);
  EXPECT_LE(firstTurn, 2u);
  // Calls not yet run stay pending; after two naps in the first turn, 4 - 2 = 2 remain.
  EXPECT_EQ(queue->pendingCount(), 4u - firstTurn);
  // A batch that arrives meanwhile waits behind the calls already queued.
  queue->enqueueCommandBatch(json::parse(R"([["S5","Sleepy","nap",[5]]])"));
  // Enqueuing behind pending calls runs nothing at once, unlike the first batch, which began
  // inside the enqueue call.
  EXPECT_EQ(sleepy->ran.size(), firstTurn);

  int turns = 0;
  // Counts only main-loop turns that ran a task; at least two are expected because the work spans
  // more than one slice.
  while (queue->pendingCount() > 0 && turns < 20) {
    if (platform::runMainOnce()) ++turns;
  }
  EXPECT_GE(turns, 2);
  // The late batch ran after the first four calls, never between them.
  EXPECT_EQ(sleepy->ran, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(ShellCommandQueue, FailuresAnswerWithTheirStatusAndTheQueueGoesOn) {
  platform::LogCapture capture;
  // One call for each failure path (an unknown service, an unknown action, an action that fails),
  // then a normal call after them.
  queue->enqueueCommandBatch(json::parse(R"([["Nope1","Nope","echo",[]],
                                              ["Rec1","Rec","noSuchAction",[]],
                                              ["Rec2","Rec","fail",[]],
                                              ["Rec3","Rec","echo",["after"]]])"));
  platform::runMainUntilIdle();
  ASSERT_EQ(delegate->results.size(), 4u);
  // Each failure is answered with its own status, and the final echo still answers Ok, so one
  // failing call does not stop the batch.
  EXPECT_EQ(delegate->results[0].second.status(), CommandStatus::ClassNotFoundException);
  EXPECT_EQ(delegate->results[1].second.status(), CommandStatus::InvalidAction);
  EXPECT_EQ(delegate->results[2].second.status(), CommandStatus::Error);
  EXPECT_EQ(delegate->results[3].second.status(), CommandStatus::Ok);
  EXPECT_EQ(delegate->results[2].first, "Rec2");
  const auto lines = capture.lines();
  auto logged = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(logged("'Nope' not found"));
  EXPECT_TRUE(logged("'noSuchAction' not defined in Plugin 'Rec'"));
  // For the action that failed, only the fragment "broken" is checked in the log.
  EXPECT_TRUE(logged("broken"));
}

TEST_F(ShellCommandQueue, MalformedBatchesAreLoggedAndSkipped) {
  platform::LogCapture capture;
  struct Case {
    json batch;
    std::vector<std::string> lines;
  };
  // Each case lists the exact log lines expected. A JSON string is read as batch text, so "not
  // json [" fails to parse and reports a byte offset. A batch that is not an array is printed,
  // with null shown as (null). In a batch of bad entries, each entry is skipped with its own
  // reason.
  const Case cases[] = {
      {json("not json ["), {"ERROR: bridge batch refused: not valid JSON (at byte 2)"}},
      {json(42), {"ERROR: bridge batch is not an array: 42"}},
      {json::object(), {"ERROR: bridge batch is not an array: {}"}},
      {json(nullptr), {"ERROR: bridge batch is not an array: (null)"}},
      {json::parse(R"([["id","Rec"], 7, "x", ["id","Rec","echo",{}]])"),
       {R"(ERROR: bridge command skipped (a command is not an array of four entries): ["id","Rec"])",
        "ERROR: bridge command skipped (a command is not an array of four entries): 7",
        "ERROR: bridge command skipped (a command is not an array of four entries): x",
        R"(ERROR: bridge command skipped (the arguments are not an array): ["id","Rec","echo",{}])"}},
  };
  for (const Case& c : cases) {
    // The capture is cleared for every case so that lines are compared case by case.
    capture.clear();
    queue->enqueueCommandBatch(c.batch);
    platform::runMainUntilIdle();
    EXPECT_EQ(capture.lines(), c.lines) << c.batch.dump();
  }
  // No malformed batch reached a service or produced an answer.
  EXPECT_TRUE(delegate->results.empty());
  EXPECT_TRUE(shelltest::events().empty());

  // A batch posted as JSON text, with a bad entry among good ones: only the bad one is dropped.
  capture.clear();
  // The middle entry has four entries but a numeric callback id, so only it is skipped and both
  // echoes still run in order.
  queue->enqueueCommandBatch(json(R"([["Rec1","Rec","echo",[1]], [1,2,3,4], ["Rec2","Rec","echo",[2]]])"));
  platform::runMainUntilIdle();
  EXPECT_EQ(shelltest::events(), (std::vector<std::string>{"echo 1", "echo 2"}));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"ERROR: bridge command skipped (the callback id is not a text): [1,2,3,4]"});
}

TEST_F(ShellCommandQueue, BatchesFromAnotherThreadRunOnTheMainThread) {
  bool onMain = false;
  // A local service whose action records, through a pointer to the test's flag, whether it ran on
  // the main thread.
  struct Probe : BridgePlugin {
    explicit Probe(bool* flag) {
      registerAction("probe", [flag](const BridgeCommand&) { *flag = platform::isMainThread(); });
    }
  };
  delegate->plugins["Probe"] = std::make_shared<Probe>(&onMain);
  // The worker is joined before the main loop runs, so the action can only run when the main queue
  // is driven.
  std::thread([&] { queue->enqueueCommandBatch(json::parse(R"([["P1","Probe","probe",[]]])")); }).join();
  // Waits up to two seconds for an answer or the flag. A call run off the main thread then shows
  // as a false flag rather than a hang.
  ASSERT_TRUE(platform::runMainUntil([&] { return !delegate->results.empty() || onMain; },
                                     std::chrono::seconds(2)));
  EXPECT_TRUE(onMain);
}

}  // namespace
