#include <gtest/gtest.h>

#include "platform/analytics/event_store.h"
#include "tests/unit/analytics_test_support.h"

using analytics::EventStore;
using analytics::StoredEvent;

namespace {

StoredEvent row(const std::string& name) { return {0, "session", analytics::kKindEvent, name, "[]", 5, "appstore"}; }

TEST(AnalyticsEventStore, RemovesExactlyTheGivenRowsAndKeepsTheRestAcrossReopening) {
  analytics_test::TemporaryRoot root;
  std::vector<std::int64_t> ids;
  {
    EventStore store(root.storeFile());
    ASSERT_TRUE(store.isOpen());
    for (const char* name : {"a", "b", "c", "d", "e"}) ids.push_back(store.append(row(name)).value());
    ASSERT_TRUE(store.remove({ids[1], ids[3]}));
    EXPECT_EQ(store.count(), 3);
    EXPECT_EQ(store.oldest(2).size(), 2u);
  }
  EXPECT_EQ(analytics_test::storedNames(root.storeFile()), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(AnalyticsEventStore, AnUnopenableFileGivesAClosedStoreThatDoesNothing) {
  analytics_test::TemporaryRoot root;
  EventStore store(root.storeFile().parent_path() / "missing" / "analytics.sqlite");
  EXPECT_FALSE(store.isOpen());
  EXPECT_FALSE(store.append(row("a")).has_value());
  EXPECT_TRUE(store.oldest(10).empty());
  EXPECT_FALSE(store.remove({1}));
  EXPECT_EQ(store.count(), 0);
}

}  // namespace
