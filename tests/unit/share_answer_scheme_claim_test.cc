// The answer schemes of the credentials become the application's on the desktop once the library is
// registered: the credentials, and with them the schemes, are only known at run time.

#include <gtest/gtest.h>

#include "platform/share/answer_scheme.h"
#include "share_test_support.h"

namespace {

class AnswerSchemeClaim : public sharetest::ShareFixture {};

TEST_F(AnswerSchemeClaim, RegistrationClaimsEachConfiguredFamilysSchemeOnTheMainQueue) {
  // The fixture registered all three families; the claim waits for a turn of the main queue. The
  // families come in number order: Sina Weibo (1), WeChat (997), QQ (998).
  platform::runMainUntilIdle();
  EXPECT_EQ(desktop->claimed, (std::vector<std::string>{sharetest::kWeiboAnswerScheme,
                                                        sharetest::kWeChatAnswerScheme,
                                                        sharetest::kQQAnswerScheme}));
}

TEST_F(AnswerSchemeClaim, AFamilyWithoutItsIdentifierClaimsNothing) {
  platform::runMainUntilIdle();
  desktop->claimed.clear();
  share::ShareLibrary::registerApp(
      "0123456789abc", {23, 998, 1}, nullptr, [](int family, share::FamilyConfiguration& config) {
        // WeChat without an app id; QQ with one no scheme can carry; Sina Weibo with its key.
        if (family == share::WeChatFamily) share::ShareLibrary::setupWeChat(config, nullptr, "secret");
        if (family == share::QQFamily) share::ShareLibrary::setupQQ(config, "56 78", "key", "both");
        if (family == share::SinaWeibo) {
          share::ShareLibrary::setupSinaWeibo(config, "K", "s", "http://r.example", "both");
        }
      });
  EXPECT_TRUE(desktop->claimed.empty());
  platform::runMainUntilIdle();
  EXPECT_EQ(desktop->claimed, std::vector<std::string>{"wbk"});
}

}  // namespace
