/*
 * Exercises EventStore directly and through AnalyticsClient. Rows go in with append, which returns
 * the new row's id; oldest, count and remove read and delete rows. A second EventStore opened on
 * the same file checks what survived. A bound passed to the constructor caps the row count: an
 * append past it drops the oldest rows and logs one line per drop, which LogCapture collects. The
 * last test supplies the bound through a setting and checks which values fall back to the default.
 */
#include <gtest/gtest.h>

#include "platform/analytics/analytics_client.h"
#include "platform/analytics/event_store.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "tests/unit/analytics_test_support.h"

using analytics::EventStore;
using analytics::StoredEvent;

namespace {

// Only the name differs between rows, so the tests tell rows apart by name.
StoredEvent row(const std::string& name) { return {0, "session", analytics::kKindEvent, name, "[]", 5, "appstore"}; }

TEST(AnalyticsEventStore, RemovesExactlyTheGivenRowsAndKeepsTheRestAcrossReopening) {
  analytics_test::TemporaryRoot root;
  std::vector<std::int64_t> ids;
  {
    EventStore store(root.storeFile());
    ASSERT_TRUE(store.isOpen());
    for (const char* name : {"a", "b", "c", "d", "e"}) ids.push_back(store.append(row(name)).value());
    // Removes b and d, the second and fourth rows, by the ids their appends returned.
    ASSERT_TRUE(store.remove({ids[1], ids[3]}));
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(store.oldest(2).size(), 2u);
  }
  EXPECT_EQ(analytics_test::storedNames(root.storeFile()), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(AnalyticsEventStore, AnUnopenableFileGivesAClosedStoreThatDoesNothing) {
  analytics_test::TemporaryRoot root;
  // The parent directory does not exist, so the store stays closed, and every call then returns
  // its empty or failing value.
  EventStore store(root.storeFile().parent_path() / "missing" / "analytics.sqlite");
  EXPECT_FALSE(store.isOpen());
  EXPECT_FALSE(store.append(row("a")).has_value());
  EXPECT_TRUE(store.oldest(10).empty());
  EXPECT_FALSE(store.remove({1}));
  EXPECT_EQ(store.count(), 0);
}

TEST(AnalyticsEventStore, AFullStoreDropsItsOldestRowsFirstAndSaysHowMany) {
  analytics_test::TemporaryRoot root;
  platform::LogCapture log;
  {
    EventStore store(root.storeFile(), 3);
    // With bound 3, the appends of d and e each find three rows and drop one, hence the two
    // identical log lines.
    for (const char* name : {"a", "b", "c", "d", "e"}) ASSERT_TRUE(store.append(row(name)));
    EXPECT_EQ(store.count(), 3);
  }
  EXPECT_EQ(analytics_test::storedNames(root.storeFile()), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"analytics: the store is full (limit 3 events); dropped the 1 oldest",
                                                   "analytics: the store is full (limit 3 events); dropped the 1 oldest"}));

  // A lower bound on a later start drops everything above it at the next append, in one step.
  log.clear();
  // Reopens the file holding c, d and e with bound 1; the single append of f drops all three in
  // one step.
  EventStore smaller(root.storeFile(), 1);
  ASSERT_TRUE(smaller.append(row("f")));
  EXPECT_EQ(analytics_test::storedNames(root.storeFile()), std::vector<std::string>{"f"});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"analytics: the store is full (limit 1 events); dropped the 3 oldest"});
}

TEST(AnalyticsEventStore, AFullStoreDropsABatchAtOnceAndLogsOncePerDrop) {
  analytics_test::TemporaryRoot root;
  platform::LogCapture log;
  EventStore store(root.storeFile(), 300);
  for (int i = 0; i < 310; ++i) ASSERT_TRUE(store.append(row(std::to_string(i))));
  // Three rows go at once, so the ten appends past the limit drop and log four times, not ten.
  const std::string dropped = "analytics: the store is full (limit 300 events); dropped the 3 oldest";
  EXPECT_EQ(log.lines(), std::vector<std::string>(4, dropped));
  // 310 appends with 4 drops of 3 rows each: 310 - 12 = 298 rows. Rows 0 through 11 are gone, so
  // row 12 is the oldest.
  EXPECT_EQ(store.count(), 298);
  EXPECT_EQ(store.oldest(1).at(0).name, "12");
}

TEST(AnalyticsEventStore, TheClientTakesItsBoundFromTheSettings) {
  struct Case {
    const char* setting;  // nullptr: none
    std::size_t bound;
    bool logged;
  };
  // The default bound is 10000. A zero, fractional or non-numeric setting falls back to it and
  // logs exactly one line about the setting.
  const Case cases[] = {{nullptr, 10000, false}, {"2", 2, false}, {"0", 10000, true}, {"2.5", 10000, true},
                        {"many", 10000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(none)");
    analytics_test::TemporaryRoot root;
    if (c.setting) platform::Settings::shared().setOverride(analytics::kSettingMaxStoredEvents, c.setting);
    platform::LogCapture log;
    analytics::AnalyticsConfig config;
    analytics::AnalyticsClient client(config, [](const std::string&, const std::string&, analytics::ReportDone) {});
    client.start(analytics_test::kAppKey);
    for (const char* name : {"a", "b", "c"}) client.event(name, nlohmann::json::array());
    // Three events fit under every bound except 2, which keeps two.
    EXPECT_EQ(analytics_test::storedNames(root.storeFile()).size(), std::min<std::size_t>(3, c.bound));
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("analytics: the setting"); }),
              c.logged ? 1 : 0);
    platform::Settings::shared().clearOverrides();
    // Drains the main-loop work the client queued before the next case points the root elsewhere.
    platform::runMainUntilIdle();
  }
}

}  // namespace
