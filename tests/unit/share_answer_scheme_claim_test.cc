// The answer schemes of the credentials become the application's on the desktop once the library is
// registered: the credentials, and with them the schemes, are only known at run time.

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/share/answer_scheme.h"
#include "share_test_support.h"
#include "tests/support/temp_directory.h"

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

// Registers WeChat with `weChatId`, QQ with `qqId` and Sina Weibo with `weiboKey`, and returns the
// schemes claimed on the desktop.
std::vector<std::string> claimedForCredentials(sharetest::DesktopOpener& desktop, const std::string& weChatId,
                                               const std::string& qqId, const std::string& weiboKey) {
  platform::runMainUntilIdle();
  desktop.claimed.clear();
  share::ShareLibrary::registerApp("0123456789abc", {23, 998, 1}, nullptr,
                                   [&](int family, share::FamilyConfiguration& config) {
                                     if (family == share::WeChatFamily) {
                                       share::ShareLibrary::setupWeChat(config, weChatId, "secret");
                                     }
                                     if (family == share::QQFamily) share::ShareLibrary::setupQQ(config, qqId, "k", "both");
                                     if (family == share::SinaWeibo) {
                                       share::ShareLibrary::setupSinaWeibo(config, weiboKey, "s", "http://r.example", "both");
                                     }
                                   });
  platform::runMainUntilIdle();
  return desktop.claimed;
}

TEST_F(AnswerSchemeClaim, OnlyASchemeOfTheFamilysShapeThatNothingElseUsesIsClaimed) {
  // The application's own scheme, as its Info.plist names it.
  testsupport::TempDirectory bundle;
  bundle.write("Info.plist",
               "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleURLTypes</key><array><dict>"
               "<key>CFBundleURLSchemes</key><array><string>HybridApp</string></array></dict></array></dict></plist>");
  platform::Bundle::setMainBundlePath(bundle.path());
  const std::string longest(share::kMaxAnswerIdentifierLength, '7');
  struct Case {
    std::string weChatId;
    std::string qqId;
    std::string weiboKey;
    std::vector<std::string> claimed;  // Sina Weibo, WeChat, QQ
  };
  const Case cases[] = {
      {"wxAB12", "123", "456", {"wb456", "wxab12", "qq123"}},
      {"wx" + longest.substr(2), longest, longest, {"wb" + longest, "wx" + longest.substr(2), "qq" + longest}},
      // Schemes the desktop uses for the web, files, mail, data, scripts and magnet links.
      {"https", "1", "2", {"wb2", "qq1"}},
      {"HTTP", "1", "2", {"wb2", "qq1"}},
      {"magnet", "1", "2", {"wb2", "qq1"}},
      {"javascript", "1", "2", {"wb2", "qq1"}},
      {"file", "1", "2", {"wb2", "qq1"}},
      {"mailto", "1", "2", {"wb2", "qq1"}},
      {"ftp", "1", "2", {"wb2", "qq1"}},
      {"data", "1", "2", {"wb2", "qq1"}},
      // The platforms' share schemes and the application's own.
      {"hybridshare-qq", "1", "2", {"wb2", "qq1"}},
      {"hybridapp", "1", "2", {"wb2", "qq1"}},
      // Identifiers longer than any a platform issues, or with characters no scheme has.
      {"wx" + longest, longest + "8", std::string(1000 * 1000, 'k'), {}},
      {"wx:1", "1/2", "a b", {}},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    EXPECT_EQ(claimedForCredentials(*desktop, c.weChatId, c.qqId, c.weiboKey), c.claimed)
        << c.weChatId.substr(0, 80);
    for (const std::string& line : log.lines()) EXPECT_LT(line.size(), 2 * platform::kSummaryLength) << line.substr(0, 80);
  }
}

}  // namespace
