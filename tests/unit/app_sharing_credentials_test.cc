// The credentials request and its completion, against a real server on loopback.

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/sharing_credentials.h"
#include "app_test_support.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url_session.h"
#include "platform/share/family_configuration.h"
#include "platform/share/share_types.h"
#include "platform/shell/web_host_view_controller.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A delegate that tells the test on which thread its completion ran.
class ObservedDelegate : public app::AppDelegate {
 public:
  // The thread id lives in a shared atomic so the fixture can still read it after the delegate has
  // been destroyed, because the fixture keeps only a weak reference to the delegate.
  explicit ObservedDelegate(std::shared_ptr<std::atomic<std::thread::id>> thread) : thread_(std::move(thread)) {}
  // Stores the calling thread before handing over to the base class, so the id is already set when
  // the base does its own handling. The tests expect the status code as the first log line.
  void showResponseCode(const std::optional<platform::HTTPURLResponse>& response) const override {
    *thread_ = std::this_thread::get_id();
    AppDelegate::showResponseCode(response);
  }

 private:
  // Shared with sendAndWait's local, which outlives this delegate.
  std::shared_ptr<std::atomic<std::thread::id>> thread_;
};

// Each test gets its own loopback server and a temporary application whose server address is that
// server's root, so the credentials request lands on the server in this fixture.
class SharingCredentials : public testing::Test {
 protected:
  foundation_test::LoopbackServer server;
  // Built from server.url(""), so it depends on server being declared, and therefore constructed,
  // first.
  apptest::TempApp app{server.url("")};

  // Sends the application's own credentials request and waits for its completion to have run whole:
  // the completion holds the delegate to its end, then lets it go on the main thread.
  void sendAndWait(std::chrono::seconds limit = 10s) {
    auto thread = std::make_shared<std::atomic<std::thread::id>>();
    // Weak, so the fixture holds no strong reference. Expiry then means the request's completion
    // has dropped the last one.
    std::weak_ptr<ObservedDelegate> watched;
    {
      // The inner scope ends right after the send, so from then on only the request's completion
      // keeps the delegate alive.
      auto delegate = std::make_shared<ObservedDelegate>(thread);
      watched = delegate;
      app::sendCredentialsRequest(delegate);
    }
    // Pumps the main queue until the delegate is gone. If the limit passes, the ASSERT fails the
    // test and returns from this function, leaving completionThread at its default id.
    ASSERT_TRUE(platform::runMainUntil([&] { return watched.expired(); }, limit)) << "the completion did not end";
    // Read only after expiry, so this is the id stored by showResponseCode, or a default id if
    // that method never ran.
    completionThread = thread->load();
  }

  // Gives a family's configuration values as a plain map, or an empty map when the library holds
  // none, so an absent configuration and an empty one compare equal.
  std::map<std::string, std::string> config(int family) {
    auto c = share::ShareLibrary::configuration(family);
    return c ? c->values() : std::map<std::string, std::string>{};
  }

  // Holds the default thread id, which names no thread, until sendAndWait stores the completion's
  // thread.
  std::thread::id completionThread;
};

// First checks the request as it is built, then checks what actually reaches the server when the
// application sends it.
TEST_F(SharingCredentials, TheRequestIsAPostWithoutBodyToShareAppIdWithAFiveSecondTimeout) {
  const platform::URLRequest request = app::makeCredentialsRequest();
  EXPECT_EQ(request.url.absoluteString(), server.url("/shareappid"));
  EXPECT_EQ(request.httpMethod, "POST");
  // The interval's count is compared with 5.0, so it is held as a duration in seconds.
  EXPECT_EQ(request.timeoutInterval.count(), 5.0);
  EXPECT_FALSE(request.httpBody);

  // An empty object lets the completion run to its end quickly.
  server.route("/shareappid", {200, "{}"});
  sendAndWait();
  const auto seen = server.requests();
  // Exactly one request must arrive; a second one would show a retry or a double send.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/shareappid");
  EXPECT_EQ(seen[0].body, "");
}

TEST_F(SharingCredentials, AFullReplyRegistersEveryFamilyOffTheMainThreadAndHidesTheSecret) {
  // The "unused" key must not appear in any family's configuration; the comparisons below match
  // each configuration whole.
  server.route("/shareappid", {200, R"({"qq":"100424468","qqkey":"qqsecretkey","wechat":"wx4868b35061f87885",
    "wechatkey":"64720e00cc3565e3693b99f3c5760b5b","sinaweibo":"568898243","sinaweibokey":"383b3cb1ce17313fefe19b916e43f86f",
    "unused":"x"})"});
  // Collects the log lines written from here on for the comparison below.
  platform::LogCapture log;
  sendAndWait();

  // The test thread is the one that pumps the main queue, so this proves the completion ran on
  // another thread.
  EXPECT_NE(completionThread, std::this_thread::get_id());
  // Only the WeChat id is logged in full. The WeChat key shows only its length, 32 characters, and
  // the QQ and Weibo values are not logged at all.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"200", "wechat: wx4868b35061f87885", "wechatkey: <hidden, 32 characters>"}));
  // Also checks that no line carries a prefix of the secret in any other form.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("64020361b8ec"), std::string::npos);

  ASSERT_TRUE(share::ShareLibrary::isRegistered());
  // The registration key is not one of the reply's values.
  EXPECT_EQ(share::ShareLibrary::appKey(), "0123456789abc");
  // QQ takes its id and key as AppId and AppKey, plus an auth type of "both" that does not come
  // from the reply.
  EXPECT_EQ(config(share::QQFamily), (std::map<std::string, std::string>{
                                          {share::kConfigAppId, "100424468"},
                                          {share::kConfigAppKey, "qqsecretkey"},
                                          {share::kConfigAuthType, "both"}}));
  // For WeChat the key goes under AppSecret, and there is no auth type.
  EXPECT_EQ(config(share::WeChatFamily), (std::map<std::string, std::string>{
                                             {share::kConfigAppId, "wx4868b35061f87885"},
                                             {share::kConfigAppSecret, "64720e00cc3565e3693b99f3c5760b5b"}}));
  // For Weibo the id is stored as AppKey and the key as AppSecret, and the redirect URI and auth
  // type do not come from the reply.
  EXPECT_EQ(config(share::SinaWeibo), (std::map<std::string, std::string>{
                                          {share::kConfigAppKey, "568898243"},
                                          {share::kConfigAppSecret, "383b3cb1ce17313fefe19b916e43f86f"},
                                          {share::kConfigRedirectUri, "http://redirect.test"},
                                          {share::kConfigAuthType, "both"}}));
  for (int family : {share::WeChatFamily, share::QQFamily, share::SinaWeibo}) {
    EXPECT_TRUE(share::ShareLibrary::isLinked(family)) << family;
  }
}

// With no credentials at all, registration still happens. Each family keeps only its fixed
// entries, WeChat has none, and the log shows "(null)" for the two missing WeChat values.
TEST_F(SharingCredentials, AnEmptyObjectStillRegistersWithWhatIsLeft) {
  server.route("/shareappid", {200, "{}"});
  platform::LogCapture log;
  sendAndWait();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{"200", "wechat: (null)", "wechatkey: (null)"}));
  ASSERT_TRUE(share::ShareLibrary::isRegistered());
  EXPECT_EQ(config(share::QQFamily), (std::map<std::string, std::string>{{share::kConfigAuthType, "both"}}));
  EXPECT_TRUE(config(share::WeChatFamily).empty());
  EXPECT_EQ(config(share::SinaWeibo), (std::map<std::string, std::string>{
                                          {share::kConfigRedirectUri, "http://redirect.test"},
                                          {share::kConfigAuthType, "both"}}));
}

TEST_F(SharingCredentials, CredentialsThatAreNotTextsAreLeftOut) {
  // A number for qq, null for qqkey and an array for wechatkey are all kinds that must not reach a
  // configuration.
  server.route("/shareappid", {200, R"({"qq":12345,"qqkey":null,"wechat":"wxid","wechatkey":["x"]})"});
  platform::LogCapture log;
  sendAndWait();

  // The logged length of 5 is that of the array's JSON text ["x"], yet the configuration below
  // leaves the array out.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"200", "wechat: wxid", "wechatkey: <hidden, 5 characters>"}));
  EXPECT_EQ(config(share::QQFamily), (std::map<std::string, std::string>{{share::kConfigAuthType, "both"}}));
  EXPECT_EQ(config(share::WeChatFamily), (std::map<std::string, std::string>{{share::kConfigAppId, "wxid"}}));
}

TEST_F(SharingCredentials, AReplyThatIsNotAJsonObjectOnlyLogsItsStatus) {
  // Covers an array, invalid JSON, an empty body, a bare number and a bare string; none of them is
  // an object.
  for (const char* body : {R"(["qq","wechat"])", "not json", "", "42", R"("text")"}) {
    SCOPED_TRACE(body);
    // Resets the library each round so a registration from an earlier body cannot satisfy the
    // check below.
    share::ShareLibrary::resetForTesting();
    server.route("/shareappid", {200, body});
    platform::LogCapture log;
    sendAndWait();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"200"}));
    EXPECT_FALSE(share::ShareLibrary::isRegistered());
  }
}

// What a hostile server can send: nothing crashes the callback thread, and each refusal is one line.
TEST_F(SharingCredentials, ADeepOrHugeReplyIsRefusedWithALogLine) {
  // 50000 opening brackets followed by as many closing ones form valid JSON, nested far past 512
  // levels.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  struct Case {
    std::string body;
    std::vector<std::string> lines;
  };
  // The deep case is refused after the status line. For the huge case the session gives up at
  // 1048576 bytes (1 MiB) of a 4 MiB body, and the completion then logs status 0.
  const Case cases[] = {
      {R"({"wechat":)" + deep + "}", {"200", "credentials reply refused: it nests deeper than 512 levels"}},
      // Four times the limit: the session stops reading at the limit whatever the size.
      {std::string(4 * 1024 * 1024, ' '),
       {"URLSession: the response from " + server.url("/shareappid") +
            " passed the limit of 1048576 bytes; the request fails",
        "0"}},
  };
  for (const Case& c : cases) {
    // Resets the library each round, for the same reason as in the loop above.
    share::ShareLibrary::resetForTesting();
    server.route("/shareappid", {200, c.body});
    platform::LogCapture log;
    sendAndWait();
    EXPECT_EQ(log.lines(), c.lines);
    EXPECT_FALSE(share::ShareLibrary::isRegistered());
  }
}

TEST_F(SharingCredentials, ALongValueIsLoggedAsABoundedSummary) {
  // 40 × 1024 = 40960 'w' characters, used both as the id and as the key.
  const std::string longId(40 * 1024, 'w');
  server.route("/shareappid", {200, json{{"wechat", longId}, {"wechatkey", longId}}.dump()});
  platform::LogCapture log;
  sendAndWait();
  // The id is cut to its first 200 characters, followed by "..." and the full length. The key
  // shows only its length.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"200", "wechat: " + std::string(200, 'w') + "... (40960 characters)",
                                                   "wechatkey: <hidden, 40960 characters>"}));
  // The value itself is registered whole.
  EXPECT_EQ(config(share::WeChatFamily).at(share::kConfigAppId), longId);
}

TEST_F(SharingCredentials, AnErrorStatusWithAnObjectStillRegisters) {
  // The status is ignored when deciding whether to register: a 500 that carries an object still
  // registers.
  server.route("/shareappid", {500, R"({"wechat":"wxid"})"});
  platform::LogCapture log;
  sendAndWait();
  EXPECT_EQ(log.lines().front(), "500");
  EXPECT_TRUE(share::ShareLibrary::isRegistered());
  EXPECT_EQ(config(share::WeChatFamily), (std::map<std::string, std::string>{{share::kConfigAppId, "wxid"}}));
}

TEST_F(SharingCredentials, AServerThatDoesNotAnswerInFiveSecondsGivesStatusZeroAndNoRegistration) {
  server.route("/shareappid", foundation_test::LoopbackServer::Reply::never());
  platform::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  // A limit of 15 seconds leaves room past the request's 5-second time-out.
  sendAndWait(15s);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The request's own time-out is checked exactly above; this bound only tells it from none at all, with
  // room for a loaded machine.
  EXPECT_GE(waited, 4900ms);
  // Staying under the 15-second wait limit tells the request's own time-out apart from
  // runMainUntil giving up.
  EXPECT_LT(waited, 14s);
  // No name lines follow the status, because there was no reply object to read.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"0"}));
  EXPECT_FALSE(share::ShareLibrary::isRegistered());
}

TEST_F(SharingCredentials, TheLaunchSendsTheRequestOnceAndTheApplicationGoesOnMeanwhile) {
  // A server that never answers keeps registration from happening while the test runs.
  server.route("/shareappid", foundation_test::LoopbackServer::Reply::never());
  apptest::NotingEngineFactory engines;
  auto delegate = app::AppDelegate::create();
  platform::Application::shared().launch(delegate, json::object());
  // The view is already loaded right after launch, so the launch did not wait for the reply.
  EXPECT_TRUE(delegate->viewController()->isViewLoaded());
  // Waits until the request has reached the server once.
  ASSERT_TRUE(platform::runMainUntil([&] { return server.hits("/shareappid") == 1; }, 20s));
  EXPECT_FALSE(share::ShareLibrary::isRegistered());
}

// The completion holds the delegate; when it holds the last reference, the delegate and the view model
// it owns must still go on the main thread.
TEST_F(SharingCredentials, TheCompletionLetsTheDelegateGoOnTheMainThread) {
  // Shared with the delegate, which may still go after a failed wait has ended the test.
  struct Farewell {
    // Atomic because the destructor may run on another thread while the test reads these fields.
    std::atomic<bool> gone = false;
    std::atomic<std::thread::id> on;
  };
  struct Watched : app::AppDelegate {
    std::shared_ptr<Farewell> farewell;
    // Stores the thread first and sets gone last. With the default sequentially consistent
    // atomics, once gone reads true, on is already set.
    ~Watched() override {
      farewell->on = std::this_thread::get_id();
      farewell->gone = true;
    }
  };
  server.route("/shareappid", {200, "{}"});
  const auto farewell = std::make_shared<Farewell>();
  {
    // The delegate leaves scope at the closing brace; after that, only the request's completion
    // holds it.
    auto delegate = std::make_shared<Watched>();
    delegate->farewell = farewell;
    app::sendCredentialsRequest(delegate);
  }
  ASSERT_TRUE(platform::runMainUntil([&] { return farewell->gone.load(); }, 20s));
  // The test thread pumps the main queue, so this shows the destructor ran on the main thread.
  EXPECT_EQ(farewell->on.load(), std::this_thread::get_id());
  EXPECT_TRUE(share::ShareLibrary::isRegistered());
}

TEST(SharingCredentialHooks, TheApplicationsListRunsTheHooksInFamilyOrder) {
  share::ShareLibrary::resetForTesting();
  // The list is pinned exactly, both its members and its order.
  EXPECT_EQ(app::sharePlatformList().dump(), "[23,22,998,1]");
  std::vector<std::string> calls;
  const auto credentials = app::SharingCredentials::fromReply(json{{"wechat", "wx1"}}, "http://redirect.test");
  share::ShareLibrary::registerApp(
      "key", app::sharePlatformList(),
      [&](int family) {
        calls.push_back("import " + std::to_string(family));
        app::importSharePlatform(family);
      },
      [&](int family, share::FamilyConfiguration& configuration) {
        calls.push_back("configuration " + std::to_string(family));
        app::configureSharePlatform(credentials, family, configuration);
      });
  // The sequence is fixed exactly, including family 997, which the list does not name and which is
  // configured twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"configuration 997", "import 997", "configuration 997",
                                             "configuration 998", "import 998", "configuration 1", "import 1"}));
}

TEST(SharingCredentialHooks, OnlyTheThreeFamiliesAreLinkedAndConfigured) {
  share::ShareLibrary::resetForTesting();
  // None of these numbers is one of the three families, so each must leave its configuration empty
  // even when credentials are present.
  for (int number : {6, 22, 23, 24, 0, 999}) {
    app::importSharePlatform(number);
    share::FamilyConfiguration configuration;
    app::configureSharePlatform(app::SharingCredentials::fromReply(json{{"qq", "q"}, {"wechat", "w"}}), number,
                                configuration);
    EXPECT_TRUE(configuration.empty()) << number;
  }
  // The families are still unlinked after the loop above, which shows those numbers linked
  // nothing. Each family becomes linked only through its own import.
  for (int family : {share::WeChatFamily, share::QQFamily, share::SinaWeibo}) {
    EXPECT_FALSE(share::ShareLibrary::isLinked(family)) << family;
    app::importSharePlatform(family);
    EXPECT_TRUE(share::ShareLibrary::isLinked(family)) << family;
  }
}

}  // namespace
