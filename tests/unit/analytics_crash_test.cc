#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/analytics/crash_recorder.h"
#include "tests/unit/analytics_test_support.h"

using analytics::AnalyticsClient;
using analytics::AnalyticsConfig;
using analytics::CrashRecorder;

namespace {

struct CrashCase {
  const char* name;
  std::function<void()> crash;
  const char* reason;
};

void throwUnhandled() { throw std::runtime_error("unhandled"); }
void throwThroughNoexcept() noexcept { throwUnhandled(); }

// A process that crashes with capture on leaves one record, which the next start stores as a crash
// row and takes out of the record file.
TEST(AnalyticsCrashCapture, AFatalEndLeavesOneRecordThatTheNextStartStores) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<CrashCase> cases = {
      {"abort", [] { std::abort(); }, "signal 6"},
      {"raised fault", [] { std::raise(SIGSEGV); }, "signal 11"},
      {"floating point signal", [] { std::raise(SIGFPE); }, "signal 8"},
      {"terminate", [] { throwThroughNoexcept(); }, "terminate"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    analytics_test::TemporaryRoot root;
    EXPECT_DEATH(
        {
          AnalyticsConfig config;
          config.setCrashCapture(true);
          c.crash();
        },
        "");
    const auto records = CrashRecorder::readRecords(CrashRecorder::recordFile());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, c.reason);
    EXPECT_GT(records[0].timeMs, 1'600'000'000'000);

    AnalyticsConfig config;
    config.setChannel("appstore");
    AnalyticsClient client(config, [](const std::string&, const std::string&, analytics::ReportDone) {});
    client.start(analytics_test::kAppKey);
    platform::runMainUntilIdle();
    const auto rows = analytics_test::storedRows(root.storeFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "crash");
    EXPECT_EQ(rows[0].name, c.reason);
    EXPECT_EQ(rows[0].createdAt, records[0].timeMs);
    EXPECT_EQ(rows[0].session, client.sessionId());
    EXPECT_TRUE(CrashRecorder::readRecords(CrashRecorder::recordFile()).empty());
  }
}

TEST(AnalyticsCrashCapture, WithCaptureOffACrashLeavesNoRecord) {
  GTEST_FLAG_SET(death_test_style, "fast");
  analytics_test::TemporaryRoot root;
  EXPECT_DEATH(
      {
        AnalyticsConfig config;
        config.setCrashCapture(true);
        config.setCrashCapture(false);
        std::abort();
      },
      "");
  EXPECT_TRUE(CrashRecorder::readRecords(CrashRecorder::recordFile()).empty());
}

TEST(AnalyticsCrashCapture, RecordFileLinesThatAreNotRecordsAreSkipped) {
  analytics_test::TemporaryRoot root;
  {
    std::ofstream file(CrashRecorder::recordFile());
    file << "signal 11 1700000000123\n"
         << "garbage\n"
         << "signal 6 notanumber\n"
         << "other 5 1700000000000\n"
         << "terminate 1700000000456\n"
         << "signal 9 ";  // cut short before its time
  }
  const auto records = CrashRecorder::readRecords(CrashRecorder::recordFile());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].reason, "signal 11");
  EXPECT_EQ(records[0].timeMs, 1'700'000'000'123);
  EXPECT_EQ(records[1].reason, "terminate");
  EXPECT_EQ(records[1].timeMs, 1'700'000'000'456);
}

}  // namespace
