/*
 * Checks the client's own uploader end to end against a loopback HTTP server. The test switches
 * the server's answer between 500 and 200 while the client reports. It waits on the server's hit
 * count and on the client's isReporting flag, then reads the store file and the last POST body the
 * server received.
 */
#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation_test_support.h"
#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/foundation/cookie_store.h"
#include "tests/unit/analytics_test_support.h"

using analytics::AnalyticsClient;
using analytics::AnalyticsConfig;
using foundation_test::LoopbackServer;
using nlohmann::json;

namespace {

constexpr const char* kPath = "/analytics";

// The client's own uploader against a real HTTP server on loopback: the report travels as one JSON
// POST body, and only a 2xx answer takes the rows out of the store.
TEST(AnalyticsReportOverHttp, PostsTheStoredEventsAndDeletesThemOnlyWhenAcknowledged) {
  analytics_test::TemporaryRoot root;
  platform::CookieStore::shared().reopen();
  LoopbackServer server;
  // Every request to the path is answered 500 until it is rerouted, so both the launch report and
  // the first explicit report fail and the share row stays stored.
  server.route(kPath, {500});
  // The report URL is taken from a settings override that points at this server; clearOverrides at
  // the end of the test removes it.
  platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, server.url(kPath));

  AnalyticsConfig config;
  config.setChannel("appstore");
  {
    AnalyticsClient client(config);
    client.start(analytics_test::kAppKey);
    client.event("share", json::array({json::object({{"target", "wechat"}})}));
    platform::runMainUntilIdle();  // the launch report, refused by the server

    client.report();
    // Waits up to ten seconds for at least one hit and for the report to finish, so the store
    // check that follows sees the refused outcome.
    ASSERT_TRUE(platform::runMainUntil([&] { return server.hits(kPath) >= 1 && !client.isReporting(); },
                                       std::chrono::seconds(10)));
    EXPECT_EQ(analytics_test::storedNames(root.storeFile()), std::vector<std::string>{"share"});

    server.route(kPath, {200});
    client.report();
    ASSERT_TRUE(platform::runMainUntil(
        [&] { return !client.isReporting() && analytics_test::storedRows(root.storeFile()).empty(); },
        std::chrono::seconds(10)));
  }

  // Read after the client has been destroyed; the last request is the acknowledged one, and its
  // body must hold the share event alone.
  const auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().method, "POST");
  const json body = json::parse(seen.back().body);
  EXPECT_EQ(body["appkey"], analytics_test::kAppKey);
  EXPECT_EQ(body["channel"], "appstore");
  ASSERT_EQ(body["events"].size(), 1u);
  EXPECT_EQ(body["events"][0]["name"], "share");
  EXPECT_EQ(body["events"][0]["value"], json::parse(R"([{"target":"wechat"}])"));
  platform::Settings::shared().clearOverrides();
}

}  // namespace
