// A page that queues ten thousand bridge calls in one task gets every answer, in order, while the
// window stays responsive: the bridge posts the calls a few hundred to a message, the engine reads one
// message a turn of the main loop, and the command queue yields after 8 ms. The longest turn is
// recorded (the bench measures it). The bound is on the main thread's processor time in one turn, not
// on the turn's wall time, which on a loaded machine includes waiting for a processor; it catches a
// stall of the old kind (a whole flood read in one turn), not a slow machine.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/e2e/app_fixture.h"
#include "tests/support/turn_meter.h"

namespace e2e {
namespace {

constexpr int kCalls = 10000;
constexpr double kLongestTurnBoundMilliseconds = 500;

using BridgeFloodTest = LaunchedAppTest;

TEST_F(BridgeFloodTest, TenThousandCallsInOneTaskAreAllAnsweredInOrderWithoutALongStall) {
  testsupport::TurnMeter meter;
  ASSERT_EQ(evaluate("window.floodAnswers = [];"
                     "for (var i = 0; i < " + std::to_string(kCalls) + "; i++) {"
                     "  (function (n) {"
                     "    window.bridge.exec(function () { window.floodAnswers.push(n); },"
                     "                       function () { window.floodAnswers.push(-1 - n); },"
                     "                       'Device', 'getDeviceInfo', []);"
                     "  })(i);"
                     "}"
                     "true"),
            "true");
  ASSERT_TRUE(waitForPage("window.floodAnswers.length === " + std::to_string(kCalls)));
  EXPECT_EQ(evaluate("window.floodAnswers.every(function (n, i) { return n === i; })"), "true")
      << evaluate("(function () { var a = window.floodAnswers; for (var i = 0; i < a.length; i++) if (a[i] !== i)"
                  " return i + ': ' + JSON.stringify(a.slice(Math.max(0, i - 3), i + 8)); return 'none'; })()")
             .value_or("");
  RecordProperty("longest_main_loop_turn_ms", std::to_string(meter.longestTurnMilliseconds()));
  RecordProperty("most_main_thread_processor_in_a_turn_ms", std::to_string(meter.mostTurnProcessorMilliseconds()));
  EXPECT_LT(meter.mostTurnProcessorMilliseconds(), kLongestTurnBoundMilliseconds);
}

}  // namespace
}  // namespace e2e
