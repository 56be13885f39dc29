/*
 * Covers the core services. Log formatting fills directives from arguments in order, and every
 * logged value is escaped so it stays on one line. Log capture sees lines from any thread. The
 * main queue runs work later in order, on the main thread and after any delay. The notification
 * center delivers to observers of a name synchronously on the posting thread, and an observation
 * lives only as long as its owner. Each notification test builds its own center.
 */
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"

using namespace platform;

// Each directive takes the next argument. %@ prints a null JSON value or nullptr as (null), %u
// prints -1 as 4294967295 (32-bit wrap), %% prints one percent sign, and a directive with no
// argument left prints nothing.
TEST(LogFormat, DirectivesTakeTheirArgumentsInOrder) {
  struct Case {
    std::string format;
    std::vector<LogArg> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"%ld", {LogArg(200L)}, "200"},
      {"%ld", {LogArg(0L)}, "0"},
      {"wechat: %@", {LogArg(nlohmann::json("wx123"))}, "wechat: wx123"},
      {"wechat: %@", {LogArg(nlohmann::json())}, "wechat: (null)"},
      {"v: %@", {LogArg(nlohmann::json::parse(R"({"a":[1,2]})"))}, R"(v: {"a":[1,2]})"},
      {"id: %u, key: %@", {LogArg(4294967295UL), LogArg(nullptr)}, "id: 4294967295, key: (null)"},
      {"%u", {LogArg(-1)}, "4294967295"},
      {"100%% %@", {LogArg("done")}, "100% done"},
      {"missing: %@", {}, "missing: "},
  };
  for (const Case& c : cases) {
    std::string out;
    // formatLog takes a braced list, so the vector of up to two arguments is spread by hand.
    switch (c.args.size()) {
      case 0: out = formatLog(c.format, {}); break;
      case 1: out = formatLog(c.format, {c.args[0]}); break;
      default: out = formatLog(c.format, {c.args[0], c.args[1]}); break;
    }
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

// oneLine escapes CR, LF, NUL and other control bytes as \r, \n or \xNN, and leaves tab and
// non-ASCII text alone. log() applies it to values, so a value holding a newline cannot forge a
// line that looks like a separate entry.
TEST(LogLine, AValueCannotStartALineOfItsOwn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"wechat: a\nwechatkey: forged", "wechat: a\\nwechatkey: forged"},
      {"a\r\nb", "a\\r\\nb"},
      {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
      {"tab\tstays, 中文 stays", "tab\tstays, 中文 stays"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(oneLine(text), expected);
  LogCapture capture;
  log("wechat: %@", {nlohmann::json("id\nwechatkey: secret")});
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"wechat: id\\nwechatkey: secret"}));
}

TEST(LogCapture, SeesLinesFromEveryThread) {
  LogCapture capture;
  log("main %@", {"thread"});
  // The thread is joined before lines() is read, so the expected order is fixed.
  std::thread([] { log("other %ld", {7L}); }).join();
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"main thread", "other 7"}));
}

TEST(MainQueue, RunsWorkOnALaterTurnInOrder) {
  std::vector<int> ran;
  dispatchAsyncMain([&] { ran.push_back(1); });
  dispatchAsyncMain([&] { ran.push_back(2); });
  // Dispatch never runs work inline; it waits for the main queue to be pumped.
  EXPECT_TRUE(ran.empty());
  runMainUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(MainQueue, WorkFromAnotherThreadRunsOnTheMainThread) {
  bool onMain = false;
  bool ran = false;
  std::thread([&] {
    EXPECT_FALSE(isMainThread());
    dispatchAsyncMain([&] {
      onMain = isMainThread();
      ran = true;
    });
  }).join();
  // The posting thread has been joined, so the work is queued; it runs only when the main thread
  // pumps.
  ASSERT_TRUE(runMainUntil([&] { return ran; }, std::chrono::seconds(2)));
  EXPECT_TRUE(onMain);
}

TEST(MainQueue, DelayedWorkWaitsForItsTime) {
  // The work notes when it ran: how far the main queue got before a preempted thread looked is luck,
  // the time between queueing and running is not.
  std::optional<std::chrono::steady_clock::time_point> ranAt;
  const auto queuedAt = std::chrono::steady_clock::now();
  dispatchAfterMain(std::chrono::milliseconds(50), [&] { ranAt = std::chrono::steady_clock::now(); });
  // Work that is not yet due may not run while the queue is drained, so runMainUntil keeps pumping
  // until it has run.
  runMainUntilIdle();
  ASSERT_TRUE(runMainUntil([&] { return ranAt.has_value(); }, std::chrono::seconds(2)));
  EXPECT_GE(*ranAt - queuedAt, std::chrono::milliseconds(50));
}

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfTheName) {
  NotificationCenter center;
  std::vector<std::string> seen;
  Observation a = center.observe("A", [&](const Notification& n) { seen.push_back("a:" + *n.objectAs<std::string>()); });
  Observation b = center.observe("B", [&](const Notification&) { seen.push_back("b"); });
  // post() has already called the "A" observer when it returns, and the "B" observer was not
  // called.
  center.post("A", std::string("x"));
  EXPECT_EQ(seen, (std::vector<std::string>{"a:x"}));
}

TEST(NotificationCenter, ObservationEndsWithItsOwner) {
  NotificationCenter center;
  int count = 0;
  {
    struct Owner {
      Observation obs;
    } owner{center.observe("N", [&](const Notification&) { ++count; })};
    center.post("N");
    // Destroying an Observation removes its observer, so leaving this scope ends it: only the
    // first post counts.
    EXPECT_EQ(center.observerCount("N"), 1u);
  }
  center.post("N");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(center.observerCount("N"), 0u);
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalled) {
  NotificationCenter center;
  Observation second;
  int secondCalls = 0;
  Observation first = center.observe("N", [&](const Notification&) { second.reset(); });
  second = center.observe("N", [&](const Notification&) { ++secondCalls; });
  // second was registered when the post began, yet the first observer's reset() keeps it from
  // being called.
  center.post("N");
  EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, DeliversOnThePostingThread) {
  NotificationCenter center;
  std::thread::id deliveredOn;
  Observation o = center.observe("N", [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id poster;
  std::thread t([&] {
    poster = std::this_thread::get_id();
    center.post("N");
  });
  // The thread is joined before deliveredOn is read; delivery happened on the poster's thread, not
  // on a main queue.
  t.join();
  EXPECT_EQ(deliveredOn, poster);
}
