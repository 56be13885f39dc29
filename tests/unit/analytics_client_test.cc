/*
 * Tests of the analytics client: how events and page views are stored, how settings are checked
 * and logged, how reports go to a fake report server and what each answer does to the store, how
 * sessions are renewed, and what a corrupt store does. The fixture builds each client over a
 * temporary root, with the fake server's uploader and a clock that reads the fixture's `now`, so a
 * test moves time by adding to that field. The server's answers are given by hand with
 * `server.answer`, so a test can look at the client while a report is still in flight.
 */
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "tests/unit/analytics_test_support.h"

using analytics::AnalyticsClient;
using analytics::AnalyticsConfig;
using analytics_test::FakeReportServer;
using analytics_test::kAppKey;
using analytics_test::kReportURL;
using analytics_test::storedNames;
using analytics_test::storedRows;
using nlohmann::json;

namespace {

class AnalyticsClientTest : public testing::Test {
 protected:
  // The loop is drained before anything is set, so work still queued from earlier does not run
  // inside this test. The channel set here is the one that the rows are later expected to carry.
  void SetUp() override {
    platform::runMainUntilIdle();
    platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, kReportURL);
    config.setChannel("appstore");
  }
  // The client is destroyed first, so draining the loop afterwards cannot reach a live client. The
  // overrides are cleared only after that queued work has run.
  void TearDown() override {
    client.reset();
    platform::runMainUntilIdle();
    platform::Settings::shared().clearOverrides();
  }

  // A started client over the store of this test's root; the launch report has been handed over.
  AnalyticsClient& startClient() {
    // The third argument is the client's clock: a lambda that captures `this` and returns the
    // current `now`, so each reading follows the test's changes to that field.
    client = std::make_unique<AnalyticsClient>(config, server.uploader(), [this] { return now; });
    client->start(kAppKey);
    platform::runMainUntilIdle();
    return *client;
  }

  std::vector<std::string> names() const { return storedNames(root.storeFile()); }

  analytics_test::TemporaryRoot root;
  AnalyticsConfig config;
  FakeReportServer server;
  // Milliseconds. A page view whose end comes after `now += 250` is stored with a duration_ms of
  // 250.
  std::int64_t now = 1'700'000'000'000;
  std::unique_ptr<AnalyticsClient> client;
};

TEST_F(AnalyticsClientTest, EventsAreStoredInOrderWithTheirValuesWhole) {
  const std::vector<json> values = {
      json::array({nullptr}),
      json::array({json::array({1, "two", nullptr})}),
      json::array({json::parse(R"({"a":{"b":[1,2]},"c":null})")}),
      json::array({"text"}),
      json::array({1.5, true}),
      json::array(),
  };
  AnalyticsClient& c = startClient();
  for (std::size_t i = 0; i < values.size(); ++i) {
    now += 10;
    c.event("event" + std::to_string(i), values[i]);
  }

  const auto rows = storedRows(root.storeFile());
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].kind, "event");
    EXPECT_EQ(rows[i].name, "event" + std::to_string(i));
    EXPECT_EQ(json::parse(rows[i].valueJson), values[i]);
    EXPECT_EQ(rows[i].session, c.sessionId());
    EXPECT_EQ(rows[i].channel, "appstore");
    // Each event is stored with the clock reading at its call. For example, i = 2 comes after
    // three steps of 10, so it is stored at 1'700'000'000'030.
    EXPECT_EQ(rows[i].createdAt, 1'700'000'000'000 + 10 * static_cast<std::int64_t>(i + 1));
    if (i > 0) {
      EXPECT_GT(rows[i].id, rows[i - 1].id);
    }
  }
}

TEST_F(AnalyticsClientTest, TextsWithQuotesAndSqlMetacharactersAreStoredAndReportedIntact) {
  // The string with a NUL inside is built with an explicit length of 10. A plain literal would end
  // at the NUL and lose "inside".
  const std::vector<std::string> texts = {
      "'); DROP TABLE events; --",
      "\"quoted\" and 'single'",
      "100% _under_score_ \\back\\slash ?1 :name @p $v",
      std::string("nul\0inside", 10),
      "微信朋友圈\nnew line\ttab",
  };
  AnalyticsClient& c = startClient();
  for (const std::string& text : texts) c.event(text, json::array({text}));

  const auto rows = storedRows(root.storeFile());
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(rows[i].name, texts[i]);
    EXPECT_EQ(json::parse(rows[i].valueJson), json::array({texts[i]}));
  }

  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  // The report must carry the names byte for byte and in the order they were recorded.
  EXPECT_EQ(server.requests[0].names(), texts);
}

TEST_F(AnalyticsClientTest, InvalidUtf8IsStoredAndReportedWithoutFailing) {
  AnalyticsClient& c = startClient();
  // Only the count of events in the report is checked, not their text.
  c.event("bad\xff\xfe", json::array({std::string("value\xc3")}));
  ASSERT_EQ(names(), std::vector<std::string>{"bad\xff\xfe"});
  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].body["events"].size(), 1u);
}

// Only the begin and end of "home" make a row. An end with no begin makes none, a second end makes
// none, and an empty name makes none even when it has a begin and an end.
TEST_F(AnalyticsClientTest, PageViewIsRecordedForABeginAndEndPairOnly) {
  AnalyticsClient& c = startClient();
  c.endLogPageView("");          // an empty name, as the page-count action passes on
  c.endLogPageView("never");     // an end without a begin
  c.beginLogPageView("");
  c.endLogPageView("");
  c.beginLogPageView("home");
  now += 250;
  c.endLogPageView("home");
  c.endLogPageView("home");      // the pair was used up by the first end

  const auto rows = storedRows(root.storeFile());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, "page");
  EXPECT_EQ(rows[0].name, "home");
  EXPECT_EQ(json::parse(rows[0].valueJson), json::parse(R"({"duration_ms":250})"));
}

// `early` is never started. The capture opens before its calls, so their refusal is logged. The
// empty identifier is then tried on a started client.
TEST_F(AnalyticsClientTest, NothingIsRecordedWithoutAnIdentifierOrBeforeStart) {
  AnalyticsClient early(config, server.uploader());
  platform::LogCapture capture;
  early.event("before", json::array({1}));
  early.beginLogPageView("page");
  early.endLogPageView("page");
  EXPECT_FALSE(early.isStarted());

  AnalyticsClient& c = startClient();
  c.event("", json::array({1}));
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(capture.contains("analytics: event not recorded: client not started"));
  EXPECT_TRUE(capture.contains("analytics: event without an identifier ignored"));
}

// The call log is static, so it is cleared before the client starts. The recorder's state is read
// between the two crash-capture calls because the second one removes it again.
TEST_F(AnalyticsClientTest, StartAndTheFourSettingsAreLoggedInTheOrderMade) {
  AnalyticsClient::clearCallLog();
  AnalyticsClient& c = startClient();
  AnalyticsConfig& settings = c.config();
  settings.setReportStrategy(1);
  settings.setChannel("appstore");
  settings.setSessionTimeout(60);
  settings.setCrashCapture(true);
  const bool installed = analytics::CrashRecorder::isInstalled();
  settings.setCrashCapture(false);

  EXPECT_EQ(AnalyticsClient::callLog(),
            (std::vector<std::string>{"start A1B2C3D4E5F6", "reportStrategy 1", "channel appstore",
                                      "sessionTimeout 60", "crashCapture on", "crashCapture off"}));
  EXPECT_TRUE(installed);
  EXPECT_FALSE(analytics::CrashRecorder::isInstalled());
  EXPECT_EQ(settings.reportStrategy(), analytics::kReportBatch);
  EXPECT_EQ(settings.sessionTimeout(), 60);
}

// The settings are made on the config alone, with no client. An invalid value leaves the last
// valid one in place: strategy 0 still reads as kReportRealtime after 7 is refused, and 45 stays
// after -1.
TEST_F(AnalyticsClientTest, InvalidSettingsAreLoggedAndIgnored) {
  config.setReportStrategy(0);
  config.setSessionTimeout(45);
  platform::LogCapture capture;
  config.setReportStrategy(7);
  config.setSessionTimeout(-1);
  EXPECT_EQ(config.reportStrategy(), analytics::kReportRealtime);
  EXPECT_EQ(config.sessionTimeout(), 45);
  EXPECT_TRUE(capture.contains("analytics: unknown report strategy 7 ignored"));
  EXPECT_TRUE(capture.contains("analytics: negative session time-out -1 ignored"));
}

// Each row keeps the channel that was set when it was recorded. The report body carries the
// channel set when the report is made.
TEST_F(AnalyticsClientTest, ChannelSettingGovernsLaterEventsAndReports) {
  AnalyticsClient& c = startClient();
  c.event("first", json::array());
  config.setChannel("beta");
  c.event("second", json::array());
  const auto rows = storedRows(root.storeFile());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].channel, "appstore");
  EXPECT_EQ(rows[1].channel, "beta");

  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  const json& body = server.requests[0].body;
  EXPECT_EQ(server.requests[0].url, kReportURL);
  EXPECT_EQ(body["appkey"], kAppKey);
  EXPECT_EQ(body["channel"], "beta");
  EXPECT_EQ(body["events"][0]["channel"], "appstore");
  EXPECT_EQ(body["events"][0]["kind"], "event");
  EXPECT_EQ(body["events"][0]["value"], json::array());
  EXPECT_EQ(body["events"][0]["session"], c.sessionId());
}

// A 204 counts as success. The row recorded while the report was in flight survives, so only the
// rows that were sent are deleted.
TEST_F(AnalyticsClientTest, SuccessfulReportDeletesExactlyTheReportedRows) {
  AnalyticsClient& c = startClient();
  c.event("one", json::array({1}));
  c.event("two", json::array({2}));
  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].names(), (std::vector<std::string>{"one", "two"}));

  c.event("during", json::array({3}));  // recorded while the report is in flight
  server.answer(0, 204);

  EXPECT_FALSE(c.isReporting());
  EXPECT_EQ(names(), std::vector<std::string>{"during"});
  EXPECT_EQ(server.requests.size(), 1u);  // the batch strategy waits for its next occasion
}

// Statuses 0, 199, 302, 404 and 500 are all failures, and each one leaves every row in the store.
// So the third report, answered 302, carries kept0, kept199 and kept302.
TEST_F(AnalyticsClientTest, FailedReportKeepsEveryRowForTheNextAttempt) {
  AnalyticsClient& c = startClient();
  std::vector<std::string> expected;
  for (long status : {0L, 199L, 302L, 404L, 500L}) {
    SCOPED_TRACE(status);
    expected.push_back("kept" + std::to_string(status));
    c.event(expected.back(), json::array());
    c.report();
    ASSERT_TRUE(server.waitForRequests(expected.size()));
    ASSERT_EQ(server.requests.size(), expected.size());
    EXPECT_EQ(server.requests.back().names(), expected);  // the rows of every failed report again
    server.answer(server.requests.size() - 1, status);
    EXPECT_FALSE(c.isReporting());
    EXPECT_EQ(names(), expected);
  }
}

// The second and third calls to report, made while the first is in flight, lead to one follow-up
// request, and it goes only after the first report's answer.
TEST_F(AnalyticsClientTest, OnlyOneReportIsInFlightAndAskingDuringItReportsAfterIt) {
  AnalyticsClient& c = startClient();
  c.event("one", json::array());
  c.report();
  c.event("two", json::array());
  c.report();
  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_TRUE(c.isReporting());
  EXPECT_EQ(server.requests[0].names(), std::vector<std::string>{"one"});

  server.answer(0, 200);
  ASSERT_TRUE(server.waitForRequests(2));
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[1].names(), std::vector<std::string>{"two"});
  // A second answer to the first report is given straight to its callback. The second report must
  // stay in flight, and "two" must stay stored.
  server.requests[0].done(200);  // a second answer to the finished report changes nothing
  platform::runMainUntilIdle();
  EXPECT_TRUE(c.isReporting());
  EXPECT_EQ(names(), std::vector<std::string>{"two"});

  server.answer(1, 200);
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(server.requests.size(), 2u);
}

// The answer to a report whose client is gone deletes nothing. The next client's launch report
// sends the leftover row under the session in which it was recorded.
TEST_F(AnalyticsClientTest, RestartedClientReportsWhatAnEarlierOneLeft) {
  startClient();
  client->event("left", json::array({"a"}));
  const std::string firstSession = client->sessionId();
  client->report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  client.reset();  // the process stops while the report is in flight
  server.answer(0, 200);  // its answer finds no client and deletes nothing
  ASSERT_EQ(names(), std::vector<std::string>{"left"});

  // The list is cleared so that the restarted client's requests are counted again from index 0.
  server.requests.clear();
  AnalyticsClient& restarted = startClient();
  EXPECT_NE(restarted.sessionId(), firstSession);
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);  // the launch report
  EXPECT_EQ(server.requests[0].names(), std::vector<std::string>{"left"});
  EXPECT_EQ(server.requests[0].body["events"][0]["session"], firstSession);
  server.answer(0, 200);
  EXPECT_TRUE(names().empty());
}

// With the URL empty before start, neither the realtime strategy nor an explicit report sends
// anything, and the event stays stored.
TEST_F(AnalyticsClientTest, NoReportIsSentWhileTheReportUrlIsEmpty) {
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, "");
  config.setReportStrategy(analytics::kReportRealtime);
  AnalyticsClient& c = startClient();
  c.event("kept", json::array());
  c.report();
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(names(), std::vector<std::string>{"kept"});
}

TEST_F(AnalyticsClientTest, ReportStrategyDecidesWhenEventsAreSent) {
  config.setReportStrategy(analytics::kReportRealtime);
  AnalyticsClient& c = startClient();
  c.event("now", json::array());
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  server.answer(0, 200);

  config.setReportStrategy(analytics::kReportBatch);
  // The first event's report has already been answered, so the count starts again. The count minus
  // one "batched" events send nothing; the event after them completes the batch and sends it.
  for (int i = 1; i < analytics::kBatchReportEventCount; ++i) c.event("batched", json::array());
  EXPECT_FALSE(c.isReporting());  // no report is on its way
  EXPECT_EQ(server.requests.size(), 1u);
  c.event("last of the batch", json::array());
  ASSERT_TRUE(server.waitForRequests(2));
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[1].body["events"].size(), static_cast<std::size_t>(analytics::kBatchReportEventCount));
}

// The URL is empty while the events are recorded, so no report starts before every row is stored.
// The expected names e500 to e502 hold only while kMaxEventsPerReport is 500.
TEST_F(AnalyticsClientTest, ReportsOfManyRowsFollowOneAnother) {
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, "");
  AnalyticsClient& c = startClient();
  const std::size_t total = analytics::kMaxEventsPerReport + 3;
  for (std::size_t i = 0; i < total; ++i) c.event("e" + std::to_string(i), json::array());
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, kReportURL);
  c.report();
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].body["events"].size(), analytics::kMaxEventsPerReport);
  server.answer(0, 200);
  ASSERT_TRUE(server.waitForRequests(2));
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[1].names(), (std::vector<std::string>{"e500", "e501", "e502"}));
  server.answer(1, 200);
  EXPECT_TRUE(names().empty());
}

// The time-out of 60 s is measured in the background, on the fixture's clock. Starting the client
// again also begins a new session.
TEST_F(AnalyticsClientTest, SessionsBeginAtEachStartAndAfterTheTimeOutInTheBackground) {
  config.setSessionTimeout(60);
  AnalyticsClient& c = startClient();
  const std::string first = c.sessionId();
  EXPECT_FALSE(first.empty());

  c.applicationDidEnterBackground();
  // 59'999 ms is one millisecond short of the 60'000 ms time-out, so the session is kept. The
  // later step of exactly 60'000 ms ends it.
  now += 59'999;
  c.applicationWillEnterForeground();
  EXPECT_EQ(c.sessionId(), first);

  // The application's own notifications drive the same hooks.
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidEnterBackgroundNotification);
  now += 60'000;
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillEnterForegroundNotification);
  const std::string second = c.sessionId();
  EXPECT_NE(second, first);
  c.event("in second", json::array());
  EXPECT_EQ(storedRows(root.storeFile()).back().session, second);

  c.start(kAppKey);
  EXPECT_NE(c.sessionId(), second);
}

TEST(AnalyticsClientStore, ACorruptStoreIsLoggedAndNothingIsRecorded) {
  analytics_test::TemporaryRoot root;
  {
    // The file holds 4096 bytes of 'x' before any client opens it, so the store cannot open it as
    // a store.
    std::ofstream garbage(root.storeFile(), std::ios::binary);
    garbage << std::string(4096, 'x');
  }
  platform::LogCapture capture;
  AnalyticsConfig config;
  // The uploader does nothing. The test needs no report to be sent.
  AnalyticsClient client(config, [](const std::string&, const std::string&, analytics::ReportDone) {});
  client.start(kAppKey);
  client.event("lost", json::array());
  client.report();
  platform::runMainUntilIdle();
  EXPECT_FALSE(client.isStarted());
  bool logged = false;
  // `rfind` from position 0 can only match at the start of the line, so this is a prefix test.
  for (const std::string& line : capture.lines()) logged |= line.rfind("analytics: store ", 0) == 0;
  EXPECT_TRUE(logged);
}

}  // namespace
