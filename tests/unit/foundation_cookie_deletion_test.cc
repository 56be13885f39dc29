// Deleting a selection of cookies: the shared store deletes what the selection takes, and the web
// engine's deleter gets the same selection, so that a copy of the cookies kept elsewhere goes too.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"

namespace platform {
namespace {

class CookieDeletionTest : public testing::Test {
 protected:
  void SetUp() override {
    AppDirectories::setRoot(root_.path());
    store().reopen();
  }
  void TearDown() override {
    store().setEngineCookieDeleter(nullptr);
    AppDirectories::reset();
  }
  static CookieStore& store() { return CookieStore::shared(); }
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Cookie& cookie : store().cookies()) out.push_back(cookie.name);
    std::sort(out.begin(), out.end());
    return out;
  }

  foundation_test::TempDirectory root_;
};

TEST_F(CookieDeletionTest, TheStoreAndTheEnginesDeleterTakeTheSameSelection) {
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
  store().setCookie({"session", "1", "a.example.com", "/", std::nullopt, false, false});
  store().setCookie({"kept", "1", "a.example.com", "/", later, false, false});
  // Cookies the engine holds that the store never saw.
  const std::vector<Cookie> engineOnly = {{"pageSession", "1", "b.example.com", "/", std::nullopt, false, false},
                                          {"pageKept", "1", "b.example.com", "/", later, false, false}};
  std::vector<std::string> deletedByEngine;
  int calls = 0;
  store().setEngineCookieDeleter([&](CookieStore::CookieFilter which) {
    ++calls;
    for (const Cookie& cookie : engineOnly) {
      if (which(cookie)) deletedByEngine.push_back(cookie.name);
    }
  });

  store().deleteCookies([](const Cookie& cookie) { return cookie.isSessionOnly(); });
  EXPECT_EQ(names(), std::vector<std::string>{"kept"});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(deletedByEngine, std::vector<std::string>{"pageSession"});

  // Without a deleter (the headless face) only the store deletes.
  store().setEngineCookieDeleter(nullptr);
  store().deleteCookies([](const Cookie&) { return true; });
  EXPECT_TRUE(names().empty());
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform
