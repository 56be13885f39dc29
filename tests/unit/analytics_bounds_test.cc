// The analytics client's bounds: the size of a recorded event, the bytes of the store, the batch one
// report carries (built away from the main loop), and the back-off of reports while the server fails.

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation_test_support.h"
#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/analytics/event_store.h"
#include "platform/analytics/report_builder.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/log.h"
#include "tests/support/turn_meter.h"
#include "tests/unit/analytics_test_support.h"

using analytics::AnalyticsClient;
using analytics::AnalyticsConfig;
using analytics::EventStore;
using analytics::StoredEvent;
using analytics_test::FakeReportServer;
using nlohmann::json;

namespace {

// A JSON array of numbers whose text takes about `bytes`: costly to read and write out, as a report's
// values are.
json numbersOfAboutBytes(std::size_t bytes) {
  json numbers = json::array();
  for (std::size_t i = 0; i < bytes / 6; ++i) numbers.push_back(10000 + static_cast<int>(i % 80000));
  return numbers;
}

// The calling thread's processor time.
double boundsTestProcessorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

StoredEvent boundsTestRow(const std::string& name, std::string valueJson) {
  return {0, "session", analytics::kKindEvent, name, std::move(valueJson), 5, "appstore"};
}

class AnalyticsBoundsTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::runMainUntilIdle();
    platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, analytics_test::kReportURL);
    config.setChannel("appstore");
  }
  void TearDown() override {
    client.reset();
    platform::runMainUntilIdle();
    platform::Settings::shared().clearOverrides();
  }

  AnalyticsClient& startClient(analytics::Uploader uploader) {
    client = std::make_unique<AnalyticsClient>(config, std::move(uploader));
    client->start(analytics_test::kAppKey);
    platform::runMainUntilIdle();
    return *client;
  }

  analytics_test::TemporaryRoot root;
  AnalyticsConfig config;
  FakeReportServer server;
  std::unique_ptr<AnalyticsClient> client;
};

TEST_F(AnalyticsBoundsTest, AnEventLargerThanItsBoundIsRefusedWithOneLineAndTheStoreStaysSmall) {
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, "");
  AnalyticsClient& c = startClient(server.uploader());
  // The name, and the value's brackets and quotes, take 8 bytes.
  const std::string largest(analytics::kMaxEventBytes - 8, 'x');
  c.event("fits", json::array({largest}));

  platform::LogCapture log;
  const std::string tenMegabytes(10 * 1024 * 1024, 'v');
  for (int i = 0; i < 3; ++i) c.event("huge", json::array({tenMegabytes}));
  c.event("one byte over", json::array({std::string(analytics::kMaxEventBytes - 13 - 4 + 1, 'x')}));
  c.event(std::string(analytics::kMaxEventBytes + 1, 'n'), json::array());

  EXPECT_EQ(analytics_test::storedNames(root.storeFile()), std::vector<std::string>{"fits"});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "analytics: event huge refused: its name and value take 10485768 bytes, more than 65536");
  EXPECT_EQ(lines[3], "analytics: event one byte over refused: its name and value take 65537 bytes, more than 65536");
  EXPECT_LT(lines[4].size(), 300u) << "a refused name is summarised";
  EXPECT_LT(std::filesystem::file_size(root.storeFile()), 1024u * 1024u);
}

TEST_F(AnalyticsBoundsTest, TheStoresByteBoundSettingIsAWholeNumberOfAtLeastAMegabyte) {
  struct Case {
    const char* setting;
    bool refused;
  };
  const Case cases[] = {{"1048576", false}, {"33554432", false}, {"1048575", true}, {"-1", true},
                        {"1.5e7", false},   {"16777216.5", true}, {"lots", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    platform::Settings::shared().setOverride(analytics::kSettingMaxStoredBytes, c.setting);
    platform::LogCapture log;
    startClient(server.uploader());
    const std::vector<std::string> refusal = {
        std::string("analytics: the setting analytics_max_stored_bytes is not a whole number from 1048576 (") +
        c.setting + "); using 16777216"};
    EXPECT_EQ(log.lines(), c.refused ? refusal : std::vector<std::string>{});
    client.reset();
  }
}

TEST_F(AnalyticsBoundsTest, TheStoreKeepsToItsBytesDroppingTheOldestInBatches) {
  constexpr std::size_t kBound = 2 * 1024 * 1024;
  platform::LogCapture log;
  EventStore store(root.storeFile(), 100000, kBound);
  const std::string value = json(std::string(30 * 1024, 'v')).dump();
  constexpr int kAppends = 300;  // about 9 MB
  for (int i = 0; i < kAppends; ++i) {
    ASSERT_TRUE(store.append(boundsTestRow(std::to_string(i), value))) << i;
    ASSERT_LE(store.usedBytes(), static_cast<std::int64_t>(kBound)) << i;
  }
  EXPECT_LE(std::filesystem::file_size(root.storeFile()), kBound + 64 * 1024);
  const auto names = analytics_test::storedNames(root.storeFile());
  ASSERT_FALSE(names.empty());
  EXPECT_GT(names.size(), 40u);
  EXPECT_EQ(names.back(), std::to_string(kAppends - 1));  // the newest stay, in order
  EXPECT_EQ(names.front(), std::to_string(kAppends - static_cast<int>(names.size())));

  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("analytics: the store is full (limit 2097152 bytes); dropped the ")) << line;
  }
  EXPECT_LT(lines.size(), static_cast<std::size_t>(kAppends) / 2) << "a drop makes room for more than one append";
}

// A store that an earlier version filled with a value larger than an event may be now: each report holds one bounded batch,
// built away from the main loop, and the reports that follow carry the rest in order.
TEST_F(AnalyticsBoundsTest, AReportHoldsOneBoundedBatchBuiltOffTheMainLoop) {
  std::vector<std::string> expected;
  {
    EventStore earlier(root.storeFile(), 100000, 256 * 1024 * 1024);
    ASSERT_TRUE(earlier.append(boundsTestRow("huge", json(std::string(512 * 1024, 'h')).dump())));
    expected.push_back("huge");
    const std::string numbers = numbersOfAboutBytes(60 * 1024).dump();
    for (int i = 0; i < 60; ++i) {
      expected.push_back("n" + std::to_string(i));
      ASSERT_TRUE(earlier.append(boundsTestRow(expected.back(), numbers)));
    }
  }

  // What building the first batch costs the thread that builds it, in this build on this machine.
  const double buildStarted = boundsTestProcessorMilliseconds();
  const analytics::ReportBatch probe =
      analytics::buildReportBatch(root.storeFile(), INT64_MAX, analytics_test::kAppKey, "appstore");
  const double buildMilliseconds = boundsTestProcessorMilliseconds() - buildStarted;
  ASSERT_FALSE(probe.ids.empty());

  // The turn that sends a report is marked: the main thread's processor time in it is the main loop's
  // share of building the report. The bodies are only kept then, and read afterwards.
  testsupport::TurnMeter meter;
  std::vector<std::string> bodies;
  std::vector<analytics::ReportDone> answers;
  AnalyticsClient& c = startClient([&](const std::string&, const std::string& body, analytics::ReportDone done) {
    meter.markOwnTurn();
    bodies.push_back(body);
    answers.push_back(std::move(done));
  });
  for (std::size_t answered = 0;; ++answered) {
    ASSERT_TRUE(platform::runMainUntil([&] { return bodies.size() > answered || !c.isReporting(); },
                                       std::chrono::seconds(20)));
    if (bodies.size() == answered) break;  // nothing left to report
    answers[answered](200);
  }

  std::vector<std::string> reported;
  for (const std::string& body : bodies) {
    EXPECT_LE(body.size(), analytics::kMaxReportBytes + 64 * 1024);
    const json parsed = json::parse(body);
    for (const auto& event : parsed.at("events")) reported.push_back(event.at("name").get<std::string>());
  }
  EXPECT_EQ(reported, expected);
  EXPECT_GT(bodies.size(), 3u);
  EXPECT_EQ(json::parse(bodies.at(0)).at("events").at(0).at("value"), nullptr) << "too large to send";
  EXPECT_TRUE(analytics_test::storedRows(root.storeFile()).empty());
  // Handing a built batch on takes a small part of building it.
  EXPECT_LT(meter.mostOwnTurnProcessorMilliseconds(), buildMilliseconds / 4) << "building took " << buildMilliseconds;
}

TEST_F(AnalyticsBoundsTest, FailedReportsBackOffDoublingToTheCeilingAndASuccessEndsIt) {
  AnalyticsClient& c = startClient(server.uploader());
  c.event("kept", json::array());
  std::vector<int> delays;
  for (int i = 0; i < 11; ++i) {
    c.report();  // made now, whatever the back-off
    ASSERT_TRUE(server.waitForRequests(static_cast<std::size_t>(i) + 1));
    server.answer(static_cast<std::size_t>(i), 503);
    delays.push_back(c.reportRetryDelaySeconds());
  }
  EXPECT_EQ(delays, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));

  c.report();
  ASSERT_TRUE(server.waitForRequests(12));
  server.answer(11, 200);
  EXPECT_EQ(c.reportRetryDelaySeconds(), 0);
  EXPECT_TRUE(analytics_test::storedNames(root.storeFile()).empty());
}

// While reports back off, neither a full batch nor the real-time strategy sends one; the retry, when
// its time comes, carries what waits.
TEST_F(AnalyticsBoundsTest, DuringTheBackOffNewEventsWaitForTheRetry) {
  AnalyticsClient& c = startClient(server.uploader());
  c.event("first", json::array());
  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  server.answer(0, 500);
  ASSERT_EQ(c.reportRetryDelaySeconds(), analytics::kReportRetryFirstSeconds);

  for (int i = 0; i < 3 * analytics::kBatchReportEventCount; ++i) c.event("batched", json::array());
  config.setReportStrategy(analytics::kReportRealtime);
  c.event("realtime", json::array());
  EXPECT_FALSE(c.isReporting());
  EXPECT_EQ(server.requests.size(), 1u);

  ASSERT_TRUE(server.waitForRequests(2)) << "the retry comes by itself";
  EXPECT_EQ(server.requests[1].names().size(), 2u + 3 * analytics::kBatchReportEventCount);
  EXPECT_EQ(server.requests[1].names().front(), "first");
  EXPECT_EQ(server.requests[1].names().back(), "realtime");
}

// The client's own uploader against a server on loopback that fails every report: events keep coming
// in full batches, yet the server hears from the client only as often as the back-off allows.
TEST(AnalyticsBackOffOverHttp, AFailingServerIsAskedOnlyAsTheBackOffAllows) {
  analytics_test::TemporaryRoot root;
  platform::CookieStore::shared().reopen();
  foundation_test::LoopbackServer loopback;
  constexpr const char* kPath = "/analytics";
  loopback.route(kPath, {500});
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, loopback.url(kPath));
  AnalyticsConfig config;
  {
    AnalyticsClient client(config);
    client.start(analytics_test::kAppKey);
    platform::runMainUntilIdle();
    for (int i = 0; i < analytics::kBatchReportEventCount; ++i) client.event("e", json::array());
    ASSERT_TRUE(platform::runMainUntil([&] { return loopback.hits(kPath) >= 1 && !client.isReporting(); },
                                       std::chrono::seconds(10)));

    // A full batch every 20 ms for 2.5 s: without a back-off each would be a report of its own. The
    // first retry comes 1 s after the failure and the next 2 s after that one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < analytics::kBatchReportEventCount; ++i) client.event("e", json::array());
      platform::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    EXPECT_LE(loopback.hits(kPath), 3);
    EXPECT_GE(client.reportRetryDelaySeconds(), analytics::kReportRetryFirstSeconds);
  }
  platform::Settings::shared().clearOverrides();
}

}  // namespace
