// Registration of the sharing library: the order of the hooks, the configurations kept, and a
// registration on another thread while the main thread reads.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/share/share_connector.h"
#include "platform/share/share_library.h"

namespace share {
namespace {

// The application's import hook: links each family's client library, and nothing for other numbers.
void linkFamily(int family) {
  switch (family) {
    case SinaWeibo: ShareConnector::connectSinaWeibo(kWeiboClient); break;
    case QQFamily: ShareConnector::connectQQ(kQQApiClient, kQQSignInClient); break;
    case WeChatFamily: ShareConnector::connectWeChat(kWeChatClient); break;
    default: break;
  }
}

class ShareRegistrationTest : public testing::Test {
 protected:
  void SetUp() override { ShareLibrary::resetForTesting(); }
  void TearDown() override { ShareLibrary::resetForTesting(); }

  // Registers with hooks that record each call as "configuration N" or "import N".
  std::vector<std::string> registerRecording(const nlohmann::json& list,
                                             bool link = true) {
    std::vector<std::string> calls;
    ShareLibrary::registerApp(
        "0123456789abc", list,
        [&](int family) {
          calls.push_back("import " + std::to_string(family));
          if (link) linkFamily(family);
        },
        [&](int family, FamilyConfiguration&) {
          calls.push_back("configuration " + std::to_string(family));
        });
    return calls;
  }
};

TEST_F(ShareRegistrationTest, HooksRunInListOrderByFamilyWithOneImportPerFamily) {
  struct Case {
    nlohmann::json list;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{23, 22, 998, 1},
       {"configuration 997", "import 997", "configuration 997", "configuration 998", "import 998",
        "configuration 1", "import 1"}},
      {{24, 6, 22},
       {"configuration 998", "import 998", "configuration 998", "configuration 997", "import 997"}},
      // A number of no known family is its own family; nothing links it, so it is imported each time.
      {{5, 5}, {"configuration 5", "import 5", "configuration 5", "import 5"}},
      {nlohmann::json::array(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.dump());
    ShareLibrary::resetForTesting();
    EXPECT_EQ(registerRecording(c.list), c.calls);
    EXPECT_TRUE(ShareLibrary::isRegistered());
  }
}

TEST_F(ShareRegistrationTest, ImportRepeatsWhileTheHookLinksNothing) {
  EXPECT_EQ(registerRecording({23, 22}, /*link=*/false),
            (std::vector<std::string>{"configuration 997", "import 997", "configuration 997",
                                      "import 997"}));
  EXPECT_FALSE(ShareLibrary::isLinked(WeChatFamily));
}

TEST_F(ShareRegistrationTest, FamilyLinkedBeforeRegistrationIsNotImportedAgain) {
  ShareConnector::connectQQ(kQQApiClient, kQQSignInClient);
  EXPECT_EQ(registerRecording({24}), (std::vector<std::string>{"configuration 998"}));
}

TEST_F(ShareRegistrationTest, EntriesThatAreNotPlatformNumbersAreSkipped) {
  EXPECT_EQ(registerRecording({"23", nullptr, 1.5, 1}),
            (std::vector<std::string>{"configuration 1", "import 1"}));
  ShareLibrary::resetForTesting();
  EXPECT_TRUE(registerRecording(nlohmann::json::object()).empty());
  EXPECT_TRUE(ShareLibrary::isRegistered());
}

TEST_F(ShareRegistrationTest, KeepsEachFamilysLastConfiguration) {
  int wechatCalls = 0;
  ShareLibrary::registerApp(
      "0123456789abc", {23, 22, 998, 1}, linkFamily, [&](int family, FamilyConfiguration& config) {
        if (family == WeChatFamily) {
          config.set(kConfigAppId, "wechat-" + std::to_string(++wechatCalls));
        } else {
          config.set(kConfigAppId, "id-" + std::to_string(family));
        }
      });

  EXPECT_EQ(ShareLibrary::appKey(), "0123456789abc");
  EXPECT_EQ(ShareLibrary::configuration(WeChatFamily)->value(kConfigAppId), "wechat-2");
  EXPECT_EQ(ShareLibrary::configuration(QQFamily)->value(kConfigAppId), "id-998");
  EXPECT_EQ(ShareLibrary::configuration(SinaWeibo)->value(kConfigAppId), "id-1");
  // A platform number reads its family's configuration.
  EXPECT_EQ(ShareLibrary::configuration(WeChatTimeline), ShareLibrary::configuration(WeChatFamily));
  EXPECT_FALSE(ShareLibrary::configuration(42).has_value());
  for (int platform : {1, 6, 22, 23, 24, 997, 998}) EXPECT_TRUE(ShareLibrary::isLinked(platform));

  // A later registration replaces the families it names and keeps the others.
  ShareLibrary::registerApp("fedcba9876543", {24}, linkFamily,
                            [](int, FamilyConfiguration& config) { config.set(kConfigAppId, "new"); });
  EXPECT_EQ(ShareLibrary::appKey(), "fedcba9876543");
  EXPECT_EQ(ShareLibrary::configuration(QQFamily)->value(kConfigAppId), "new");
  EXPECT_EQ(ShareLibrary::configuration(WeChatFamily)->value(kConfigAppId), "wechat-2");
}

TEST_F(ShareRegistrationTest, HookMayReadTheLibraryAndARegistrationInsideAHookIsRefused) {
  bool nestedRan = false;
  ShareLibrary::registerApp("0123456789abc", {1}, linkFamily, [&](int, FamilyConfiguration&) {
    EXPECT_FALSE(ShareLibrary::isRegistered());
    ShareLibrary::registerApp("nested", {998}, nullptr,
                              [&](int, FamilyConfiguration&) { nestedRan = true; });
  });
  EXPECT_FALSE(nestedRan);
  EXPECT_EQ(ShareLibrary::appKey(), "0123456789abc");
}

TEST_F(ShareRegistrationTest, ThrowingHookDoesNotStopTheRegistration) {
  ShareLibrary::registerApp(
      "0123456789abc", {998, 1}, linkFamily, [](int family, FamilyConfiguration& config) {
        config.set(kConfigAppId, "x");
        if (family == QQFamily) throw std::runtime_error("bad credentials");
      });
  EXPECT_TRUE(ShareLibrary::isLinked(QQFamily));
  EXPECT_TRUE(ShareLibrary::configuration(SinaWeibo).has_value());
}

// The application registers on the URL session's thread while the main thread reads. A reader sees
// the library unregistered with nothing configured or linked, or registered with everything.
TEST_F(ShareRegistrationTest, ReadersOnTheMainThreadNeverSeeHalfARegistration) {
  std::atomic<bool> started{false};
  std::atomic<int> readsSeen{0};
  // Each step of the registration waits for the reader to have read once more, so that reads fall
  // among the steps however the two threads are scheduled (bounded, should the reader be blocked).
  auto awaitARead = [&readsSeen] {
    const int before = readsSeen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readsSeen == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  std::thread registering([&] {
    started = true;
    ShareLibrary::registerApp(
        "0123456789abc", {23, 22, 998, 1},
        [&](int family) {
          awaitARead();
          linkFamily(family);
        },
        [&](int family, FamilyConfiguration& config) {
          awaitARead();
          config.set(kConfigAppId, "id-" + std::to_string(family));
        });
  });
  while (!started) std::this_thread::yield();

  int partialViews = 0;
  int reads = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    bool registeredBefore = ShareLibrary::isRegistered();
    int present = 0;
    for (int family : {997, 998, 1}) {
      present += ShareLibrary::configuration(family).has_value() ? 1 : 0;
      present += ShareLibrary::isLinked(family) ? 1 : 0;
    }
    bool registeredAfter = ShareLibrary::isRegistered();
    // The reads are one view of the library only when the registration did not finish among them.
    if (registeredBefore == registeredAfter) {
      if (registeredAfter ? present != 6 : present != 0) ++partialViews;
      ++reads;
      ++readsSeen;
    }
    done = registeredAfter;
  }
  registering.join();
  EXPECT_TRUE(done);
  EXPECT_GT(reads, 1);
  EXPECT_EQ(partialViews, 0);
}

}  // namespace
}  // namespace share
