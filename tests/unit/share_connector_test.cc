// Linking the platforms' client libraries.

#include <gtest/gtest.h>

#include "platform/share/share_connector.h"
#include "platform/share/share_library.h"

namespace share {
namespace {

// Registration state in `ShareLibrary` is global, so it is cleared both before and after each test
// to keep links from leaking between tests.
class ShareConnectorTest : public testing::Test {
 protected:
  void SetUp() override { ShareLibrary::resetForTesting(); }
  void TearDown() override { ShareLibrary::resetForTesting(); }
};

TEST_F(ShareConnectorTest, LinksAFamilyOnlyWithAllOfItsClasses) {
  struct Case {
    const char* what;
    // Each case gives a captureless lambda, which converts to this plain function pointer.
    bool (*connect)();
    int family;
    bool linked;
  };
  // The cases pair each family with its correct classes, with a class missing, and with swapped
  // classes or another family's class.
  const Case cases[] = {
      {"WeChat", [] { return ShareConnector::connectWeChat(kWeChatClient); }, WeChatFamily, true},
      {"WeChat without a class", [] { return ShareConnector::connectWeChat({}); }, WeChatFamily, false},
      {"WeChat with QQ's class", [] { return ShareConnector::connectWeChat(kQQApiClient); },
       WeChatFamily, false},
      {"QQ", [] { return ShareConnector::connectQQ(kQQApiClient, kQQSignInClient); }, QQFamily, true},
      {"QQ without sign-in", [] { return ShareConnector::connectQQ(kQQApiClient, {}); }, QQFamily,
       false},
      {"QQ without API", [] { return ShareConnector::connectQQ({}, kQQSignInClient); }, QQFamily,
       false},
      {"QQ with classes swapped",
       [] { return ShareConnector::connectQQ(kQQSignInClient, kQQApiClient); }, QQFamily, false},
      {"Sina Weibo", [] { return ShareConnector::connectSinaWeibo(kWeiboClient); }, SinaWeibo, true},
      {"Sina Weibo without a class", [] { return ShareConnector::connectSinaWeibo({}); }, SinaWeibo,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The library is reset per case, because a successful link would otherwise still count in the
    // next case.
    ShareLibrary::resetForTesting();
    EXPECT_EQ(c.connect(), c.linked);
    for (int family : {WeChatFamily, QQFamily, SinaWeibo}) {
      // Only the connected family may be linked, and only when the case expects linking. For
      // example, in "QQ without sign-in" all three families must read as unlinked.
      EXPECT_EQ(ShareLibrary::isLinked(family), c.linked && family == c.family) << family;
    }
  }
}

// A family link counts for every platform of that family: QQ covers both QQFriend and QZone, but
// it does not cover a WeChat platform.
TEST_F(ShareConnectorTest, FamilyLinkCoversItsPlatforms) {
  ShareConnector::connectQQ(kQQApiClient, kQQSignInClient);
  EXPECT_TRUE(ShareLibrary::isLinked(QQFriend));
  EXPECT_TRUE(ShareLibrary::isLinked(QZone));
  EXPECT_FALSE(ShareLibrary::isLinked(WeChatSession));
}

}  // namespace
}  // namespace share
