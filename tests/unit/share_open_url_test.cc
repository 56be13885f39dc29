// The platforms' answers reach the sharing library through the application's open-URL path, before
// the delegate, which still gets every URL.

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/share/share_connector.h"
#include "platform/share/share_library.h"
#include "platform/ui/application.h"

namespace share {
namespace {

using nlohmann::json;

// Keeps the absolute text of each URL that reaches the delegate and answers true for any parsed
// URL, so every delivery in these tests is expected to return true whether or not the sharing
// library took it as an answer.
class OpenURLRecordingDelegate : public platform::ApplicationDelegate {
 public:
  bool applicationOpenURLSourceApplicationAnnotation(platform::Application&,
                                                     const std::optional<platform::URL>& url,
                                                     const std::string&, const json&) override {
    if (url) opened.push_back(url->absoluteString());
    return url.has_value();
  }
  std::vector<std::string> opened;
};

class ShareOpenURLTest : public testing::Test {
 protected:
  void SetUp() override {
    ShareLibrary::resetForTesting();
    platform::Application::shared().reset();
    // The hook is installed twice before each test, so the last test's single log line for one URL
    // checks that a repeated install does not take an answer twice.
    ShareLibrary::installOpenURLHook();
    ShareLibrary::installOpenURLHook();
  }
  void TearDown() override {
    // Both shared singletons are reset after each test as well as before it, so no delegate, hook
    // or registration outlives a test.
    platform::Application::shared().reset();
    ShareLibrary::resetForTesting();
  }

  // Registers WeChat, QQ and Sina Weibo with identifiers; the families in `link` get linked.
  static void registerFamilies(std::initializer_list<int> link) {
    std::vector<int> linked(link);
    // Only the connect callback depends on `link`; the configure callback gives every family its
    // identifier, and those identifiers make the schemes used below: wx1234, qq5678 and WBkey9 for
    // "Key9".
    ShareLibrary::registerApp(
        "0123456789abc", {23, 22, 998, 1},
        [&](int family) {
          // A family left out of `link` returns here without connecting and stays unlinked, which
          // is what UnlinkedFamilyIgnoresItsScheme relies on.
          if (std::find(linked.begin(), linked.end(), family) == linked.end()) return;
          if (family == WeChatFamily) ShareConnector::connectWeChat(kWeChatClient);
          if (family == QQFamily) ShareConnector::connectQQ(kQQApiClient, kQQSignInClient);
          if (family == SinaWeibo) ShareConnector::connectSinaWeibo(kWeiboClient);
        },
        [](int family, FamilyConfiguration& config) {
          if (family == WeChatFamily) ShareLibrary::setupWeChat(config, "wx1234", "secret");
          if (family == QQFamily) ShareLibrary::setupQQ(config, "5678", "key", "both");
          if (family == SinaWeibo) ShareLibrary::setupSinaWeibo(config, "Key9", "s", "http://r.example", "both");
        });
  }

  // Parses the text, delivers it with a fixed source application, checks that the delegate saw it
  // last and returns the application's answer.
  bool open(const std::string& text, OpenURLRecordingDelegate& delegate) {
    auto url = platform::URL::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    bool answer = platform::Application::shared().deliverOpenURL(url, "org.example.source", json());
    // This holds for answers too: the library's hook runs before the delegate and does not keep
    // the URL from it.
    EXPECT_EQ(delegate.opened.back(), text);
    return answer;
  }
};

TEST_F(ShareOpenURLTest, LinkedFamiliesRecogniseTheirAnswersAndTheDelegateStillGetsEveryURL) {
  registerFamilies({WeChatFamily, QQFamily, SinaWeibo});
  auto delegate = std::make_shared<OpenURLRecordingDelegate>();
  platform::Application::shared().setDelegate(delegate);

  struct Case {
    std::string url;
    std::optional<int> family;  // nullopt: not an answer
  };
  const Case cases[] = {
      {"wx1234://oauth?code=abc", WeChatFamily},
      {"qq5678://response?state=1", QQFamily},
      {"WBkey9://response", SinaWeibo},  // schemes compare without case
      {"wx9999://oauth", std::nullopt},
      {"http://wx1234.example/", std::nullopt},
      {"hybridapp://open", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each case starts from a fresh registration, so lastAnswer can only come from this case's
    // URL.
    ShareLibrary::resetForTesting();
    registerFamilies({WeChatFamily, QQFamily, SinaWeibo});
    EXPECT_TRUE(open(c.url, *delegate));
    auto answer = ShareLibrary::lastAnswer();
    EXPECT_EQ(answer.has_value(), c.family.has_value());
    if (answer && c.family) {
      EXPECT_EQ(answer->family, *c.family);
      EXPECT_EQ(answer->url, c.url);
      EXPECT_EQ(answer->sourceApplication, "org.example.source");
    }
  }
}

TEST_F(ShareOpenURLTest, UnlinkedFamilyIgnoresItsScheme) {
  registerFamilies({QQFamily});
  auto delegate = std::make_shared<OpenURLRecordingDelegate>();
  platform::Application::shared().setDelegate(delegate);
  // WeChat is registered but not linked, so its scheme is passed over while the linked QQ scheme
  // is still taken.
  open("wx1234://oauth", *delegate);
  EXPECT_FALSE(ShareLibrary::lastAnswer().has_value());
  open("qq5678://response", *delegate);
  EXPECT_EQ(ShareLibrary::lastAnswer()->family, QQFamily);
}

TEST_F(ShareOpenURLTest, AnswerIsTakenOnceWhenTheDelegateWasSetAgainAndLogsNoQuery) {
  registerFamilies({WeChatFamily});
  auto first = std::make_shared<OpenURLRecordingDelegate>();
  auto second = std::make_shared<OpenURLRecordingDelegate>();
  platform::Application::shared().setDelegate(first);
  // Setting a second delegate must not add a second path for answers: one URL gives exactly one
  // log line, and that line leaves the query with its token out.
  platform::Application::shared().setDelegate(second);
  platform::LogCapture log;
  open("wx1234://oauth?code=private-token", *second);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("private-token"), std::string::npos) << log.lines()[0];
}

}  // namespace
}  // namespace share
