// The analytics bridge services: their answers and what they record.

#include <functional>

#include <gtest/gtest.h>

#include "Plugins/Analytics/analytics_event_plugin.h"
#include "Plugins/Analytics/analytics_page_plugin.h"
#include "platform/analytics/analytics_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "plugin_test_support.h"
#include "tests/unit/analytics_test_support.h"

namespace {

using nlohmann::json;
using plugintest::RecordingCommandDelegate;

// Takes a look at the analytics client each time an answer leaves, so a test can tell what the client
// had been asked by then.
class AnalyticsAnswerWatcher : public RecordingCommandDelegate {
 public:
  void sendPluginResult(const shell::BridgeResult& result, const std::string& callbackId) override {
    if (onAnswer) onAnswer();
    RecordingCommandDelegate::sendPluginResult(result, callbackId);
  }
  std::function<void()> onAnswer;
};

class AnalyticsBridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::runMainUntilIdle();
    // No reports: what the services record stays in the store for the test to read.
    platform::Settings::shared().setOverride(platform::kSettingAnalyticsReportURL, "");
    analytics::AnalyticsClient::shared().resetForTesting();
    analytics::AnalyticsClient::shared().start(analytics_test::kAppKey);
    eventPlugin->attach({}, {}, delegate);
    pagePlugin->attach({}, {}, delegate);
  }
  void TearDown() override {
    analytics::AnalyticsClient::shared().resetForTesting();
    platform::runMainUntilIdle();
    platform::Settings::shared().clearOverrides();
  }

  // The answer to one call, as {"status", "message", "keepCallback"}.
  json call(shell::BridgePlugin& plugin, const std::string& action, const json& arguments) {
    delegate->results.clear();
    plugin.runAction(action, shell::BridgeCommand(arguments, "Analytics1", "Analytics", action));
    EXPECT_EQ(delegate->results.size(), 1u);
    return delegate->results.empty() ? json() : delegate->results[0].second.toJSON();
  }
  // What the store holds: kind, name and value of each row.
  std::vector<json> recorded() const {
    std::vector<json> rows;
    for (const auto& row : analytics_test::storedRows(root.storeFile())) {
      rows.push_back({row.kind, row.name, json::parse(row.valueJson)});
    }
    return rows;
  }

  analytics_test::TemporaryRoot root;
  std::shared_ptr<AnalyticsAnswerWatcher> delegate = std::make_shared<AnalyticsAnswerWatcher>();
  std::shared_ptr<plugins::AnalyticsEventPlugin> eventPlugin = std::make_shared<plugins::AnalyticsEventPlugin>();
  std::shared_ptr<plugins::AnalyticsPagePlugin> pagePlugin = std::make_shared<plugins::AnalyticsPagePlugin>();
};

const json kError = {{"status", 9}, {"message", nullptr}, {"keepCallback", false}};

json ok(const std::string& message) { return {{"status", 1}, {"message", message}, {"keepCallback", false}}; }

TEST_F(AnalyticsBridgeTest, CustomEventRecordsTheValueWholeInAOneElementArrayForANonEmptyIdentifier) {
  struct Case {
    json arguments;
    json answer;
    json values;  // null: nothing recorded
  };
  const Case cases[] = {
      {json::array({"buy", 3}), ok("buy"), json::array({3})},
      {json::array({"buy", nullptr}), ok("buy"), json::array({nullptr})},
      {json::array({"buy", json::array({1, "two"})}), ok("buy"), json::array({json::array({1, "two"})})},
      {json::array({"buy", {{"sku", "a1"}}}), ok("buy"), json::array({{{"sku", "a1"}}})},
      {json::array({"buy"}), ok("buy"), json::array({nullptr})},
      {json::array({"", 3}), kError, nullptr},
      {json::array({nullptr, 3}), kError, nullptr},
      {json::array({7, 3}), kError, nullptr},
      {json::array({json::array({"buy"}), 3}), kError, nullptr},
      {json::array(), kError, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    const std::size_t before = recorded().size();
    EXPECT_EQ(call(*eventPlugin, "customevent", c.arguments), c.answer);
    const auto rows = recorded();
    if (c.values.is_null()) {
      EXPECT_EQ(rows.size(), before);
    } else {
      ASSERT_EQ(rows.size(), before + 1);
      EXPECT_EQ(rows.back(), (json{"event", "buy", c.values}));
    }
  }
}

TEST_F(AnalyticsBridgeTest, PageCountRecordsOneWholePageViewForANonEmptyNameAndEndsAnyOther) {
  analytics::AnalyticsClient::clearCallLog();
  EXPECT_EQ(call(*pagePlugin, "countpagecount", json::array({"home"})), ok("home"));
  EXPECT_EQ(analytics::AnalyticsClient::callLog(),
            (std::vector<std::string>{"beginLogPageView home", "endLogPageView home"}));
  const auto rows = recorded();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "page");
  EXPECT_EQ(rows[0][1], "home");

  // The end is still called, with the page's own value, for a name that is empty or not a text, and
  // records nothing.
  platform::LogCapture log;
  const std::pair<json, const char*> cases[] = {{json::array({""}), "endLogPageView "},
                                                {json::array({nullptr}), "endLogPageView (null)"},
                                                {json::array({5}), "endLogPageView 5"},
                                                {json::array({json::array({"home"})}), R"(endLogPageView ["home"])"},
                                                {json::array(), "endLogPageView (null)"}};
  for (const auto& [arguments, endCall] : cases) {
    SCOPED_TRACE(arguments.dump());
    analytics::AnalyticsClient::clearCallLog();
    EXPECT_EQ(call(*pagePlugin, "countpagecount", arguments), kError);
    EXPECT_EQ(analytics::AnalyticsClient::callLog(), std::vector<std::string>{endCall});
  }
  EXPECT_EQ(recorded().size(), 1u);
  EXPECT_TRUE(log.lines().empty()) << "the answer is the only error report";
}

// The answer leaves only after the client calls of the same action: when the page hears back, the
// event or page view is recorded already.
TEST_F(AnalyticsBridgeTest, TheAnswerIsSentAfterTheClientCalls) {
  std::vector<std::string> callsAtAnswer;
  std::size_t rowsAtAnswer = 0;
  delegate->onAnswer = [&] {
    callsAtAnswer = analytics::AnalyticsClient::callLog();
    rowsAtAnswer = recorded().size();
  };

  call(*eventPlugin, "customevent", json::array({"buy", 3}));
  EXPECT_EQ(rowsAtAnswer, 1u);

  struct Case {
    json arguments;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {json::array({"home"}), {"beginLogPageView home", "endLogPageView home"}},
      {json::array({""}), {"endLogPageView "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    analytics::AnalyticsClient::clearCallLog();
    call(*pagePlugin, "countpagecount", c.arguments);
    EXPECT_EQ(callsAtAnswer, c.calls);
  }
  EXPECT_EQ(rowsAtAnswer, 2u);
}

}  // namespace
