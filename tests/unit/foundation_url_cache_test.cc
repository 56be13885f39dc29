/*
 * Checks the shared URL cache as URLSession uses it: a test installs a cache under a temporary app
 * root, fetches from a loopback server through a session, and counts the server's hits to tell a
 * cached answer from a fetched one. SetUp points the app directories at the temporary root and
 * reopens the cookie store; TearDown clears the shared cache before it resets the directories. A
 * response with max-age=600 is answered from the cache, and one without freshness headers is
 * fetched every time.
 */
#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/url_cache.h"
#include "platform/foundation/url_session.h"

using namespace platform;
using foundation_test::Eventually;
using foundation_test::LoopbackServer;

namespace {

// 8 MiB in memory and 32 MiB on disk; KeepsItsCapacitiesAndDirectory reads both back unchanged.
constexpr std::uint64_t kMemoryCapacity = 8 * 1024 * 1024;
constexpr std::uint64_t kDiskCapacity = 32 * 1024 * 1024;

class URLCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    AppDirectories::setRoot(root_.path());
    CookieStore::shared().reopen();
    // max-age=600 keeps "/cached" fresh for ten minutes, far longer than any test runs.
    server_.route("/cached", {200, "v1", {{"Cache-Control", "max-age=600"}}});
  }
  void TearDown() override {
    URLCache::setShared(nullptr);
    AppDirectories::reset();
  }

  std::shared_ptr<URLCache> installCache() {
    // The last argument names the cache's subdirectory, so the cache lands in
    // <root>/cache/nsurlcache.
    auto cache = std::make_shared<URLCache>(kMemoryCapacity, kDiskCapacity, "nsurlcache");
    URLCache::setShared(cache);
    return cache;
  }

  std::optional<std::string> get(URLSession& session, const std::string& path) {
    // Shared with the completion, which may still run after a failed wait has returned.
    auto body = std::make_shared<Eventually<std::optional<std::string>>>();
    session.dataTask(URLRequest(*URL::parse(server_.url(path))),
                     [body](auto data, auto, auto) { body->set(std::move(data)); });
    // A timed-out wait gives an empty optional, and value_or turns it into nullopt, the same
    // result as a request that delivered no data.
    return body->wait().value_or(std::nullopt);
  }

  foundation_test::TempDirectory root_;
  LoopbackServer server_;
};


TEST_F(URLCacheTest, KeepsItsCapacitiesAndDirectory) {
  auto cache = installCache();
  EXPECT_EQ(cache->memoryCapacity(), kMemoryCapacity);
  EXPECT_EQ(cache->diskCapacity(), kDiskCapacity);
  EXPECT_EQ(cache->directory(), root_.path() / "cache" / "nsurlcache");
  EXPECT_TRUE(std::filesystem::is_directory(cache->directory()));
  EXPECT_EQ(URLCache::shared(), cache);
}

TEST_F(URLCacheTest, AnswersFromTheCacheUntilEmptiedThenCachesAgain) {
  auto cache = installCache();
  int cleared = 0;
  cache->setClearObserver([&] { ++cleared; });
  URLSession session;

  EXPECT_EQ(get(session, "/cached"), "v1");
  EXPECT_EQ(get(session, "/cached"), "v1");
  // Two gets but one hit: the second "v1" came from the cache.
  EXPECT_EQ(server_.hits("/cached"), 1);
  EXPECT_GT(cache->currentDiskUsage(), 0U);

  // The clear observer has run by the time this call returns, so cleared is already 1 on the next
  // line.
  cache->removeAllCachedResponses();
  EXPECT_EQ(cleared, 1);
  server_.route("/cached", {200, "v2", {{"Cache-Control", "max-age=600"}}});
  EXPECT_EQ(get(session, "/cached"), "v2");
  EXPECT_EQ(server_.hits("/cached"), 2);
  EXPECT_EQ(get(session, "/cached"), "v2");
  // Once refilled, the cache answers again: the second "v2" leaves the hit count at 2.
  EXPECT_EQ(server_.hits("/cached"), 2);
}

TEST_F(URLCacheTest, ResponsesWithoutFreshnessAreFetchedEachTime) {
  installCache();
  server_.route("/plain", {200, "p"});
  URLSession session;
  EXPECT_EQ(get(session, "/plain"), "p");
  EXPECT_EQ(get(session, "/plain"), "p");
  EXPECT_EQ(server_.hits("/plain"), 2);
}

TEST_F(URLCacheTest, WithoutASharedCacheNothingIsCached) {
  URLSession session;
  EXPECT_EQ(get(session, "/cached"), "v1");
  EXPECT_EQ(get(session, "/cached"), "v1");
  // TearDown of the earlier test left no shared cache, so both gets reach the server.
  EXPECT_EQ(server_.hits("/cached"), 2);
}

TEST_F(URLCacheTest, ContentPersistsToTheNextLaunch) {
  {
    installCache();
    URLSession session;
    EXPECT_EQ(get(session, "/cached"), "v1");
    // Dropping the shared cache ends this "launch"; the next installCache opens the same
    // directory, and its stored "v1" answers without a second hit.
    URLCache::setShared(nullptr);
  }
  installCache();
  URLSession session;
  EXPECT_EQ(get(session, "/cached"), "v1");
  EXPECT_EQ(server_.hits("/cached"), 1);
}

TEST_F(URLCacheTest, EmptyingWithoutASessionWorksAndNotifies) {
  auto cache = installCache();
  int cleared = 0;
  cache->setClearObserver([&] { ++cleared; });
  cache->removeAllCachedResponses();
  EXPECT_EQ(cleared, 1);
}

}  // namespace
