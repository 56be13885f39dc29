// The outcome of a share: the toast the user sees and the report a successful share sends, from the
// state handler and through the whole way, the share URL to the client application and its answer.

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "Plugins/Share/share_outcome.h"
#include "platform/foundation/log.h"
#include "share_plugin_test_support.h"
#include "tools/shareclient/received_share.h"

namespace {

using nlohmann::json;
using shareplugin::ShareOutcome;
using shareplugin::ShareTypeCodes;

// The five codes in order, as the tests below expect them: QQFriend takes "1", QZone "2",
// WeChatSession "3", WeChatTimeline "4" and SinaWeibo "5". WeChatFamily has no code.
const ShareTypeCodes kCodes{"1", "2", "3", "4", "5"};

class SharePluginOutcome : public sharetest::SharePluginFixture {
 protected:
  void SetUp() override {
    SharePluginFixture::SetUp();
    // Every report succeeds with this reply unless a test routes "/report" anew, as the log test
    // does for each of its cases.
    server.route("/report", {200, R"({"token":"t-1"})"});
  }
  void report(const ShareOutcome& outcome, share::ShareResponseState state, int platform) {
    // Each call builds a new handler and calls it at once, so these calls share no handler. The
    // one-menu test keeps a single handler to show it does not drop repeats.
    shareplugin::makeShareStateHandler(outcome, plugin)(state, platform, nullptr, std::nullopt, std::nullopt, true);
  }
  // Proves that no report went out. A report is handed to the URL session when its state arrives
  // (the capture sees every request handed over), and the session starts its requests in that order:
  // once a request sent after the share has been answered, a report sent before it would have reached
  // the server too.
  void expectNoReport() {
    // The main queue runs first so that a report the handler queued there is handed to the session
    // before the probe request is sent behind it.
    platform::runMainUntilIdle();
    server.route("/later", {200, "later"});
    // The flag is shared so that the completion may still set it after this function has returned
    // on a timed-out wait.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    platform::URLRequest later(*platform::URL::parse(server.url("/later")));
    later.httpMethod = "POST";
    platform::URLSession::shared().dataTask(later, [answered](auto, auto, auto) { *answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered->load(); }));
    // Only the probe may appear: any report handed to the session at all would stand before it in
    // this list.
    EXPECT_EQ(handedToSession(), std::vector<std::string>{server.url("/later")});
    EXPECT_EQ(server.hits("/report"), 0);
  }
  std::vector<std::string> handedToSession() const {
    std::lock_guard lock(handedMutex_);
    return handed_;
  }
  // Waits for the report of `count` requests and for its completion's log line.
  std::vector<foundation_test::LoopbackServer::Seen> reportsAfterWaiting(std::size_t count) {
    // This is EXPECT, not ASSERT, so a timeout still returns what the server saw. The callers then
    // compare its size with `count`.
    EXPECT_TRUE(waitFor([&] { return server.hits("/report") >= static_cast<int>(count); }));
    return server.requests();
  }

 private:
  mutable std::mutex handedMutex_;
  std::vector<std::string> handed_;
  // This member is declared after the mutex and the list, so both exist before the capture can
  // record. The lock guards the list against handedToSession.
  platform::URLRequestCapture capture_{[this](const platform::URLRequest& request) {
    std::lock_guard lock(handedMutex_);
    handed_.push_back(request.url.absoluteString());
  }};
};

TEST_F(SharePluginOutcome, ASuccessShowsThePlatformsToastAndReportsWithItsCode) {
  struct Case {
    int platform;
    std::string toast;
    std::string code;
  };
  const Case cases[] = {
      {share::SinaWeibo, "新浪微博分享成功", "5"}, {share::QZone, "QQ空间分享成功", "2"},
      {share::WeChatSession, "微信好友分享成功", "3"}, {share::WeChatTimeline, "微信朋友圈分享成功", "4"},
      {share::QQFriend, "QQ好友分享成功", "1"},
  };
  // The server's hits add up over the loop, so each wait asks for one more report than before, and
  // back() is the latest.
  std::size_t sent = 0;
  for (const Case& c : cases) {
    // Every SHARE_TYPE is replaced, and the lowercase "share_type" is left alone. For SinaWeibo
    // the body becomes "type=5&again=5&share_type".
    report({kCodes, server.url("/report"), "type=SHARE_TYPE&again=SHARE_TYPE&share_type"}, share::Success, c.platform);
    const auto seen = reportsAfterWaiting(++sent);
    ASSERT_EQ(seen.size(), sent);
    EXPECT_EQ(seen.back().method, "POST");
    EXPECT_EQ(seen.back().body, "type=" + c.code + "&again=" + c.code + "&share_type");
    EXPECT_EQ(toasts().back(), c.toast);
  }
  // Another platform number: the placeholder goes, and no toast shows.
  const std::size_t shown = toasts().size();
  // WeChatFamily has no entry in the codes, so the placeholder becomes empty: "type=SHARE_TYPE" is
  // sent as "type=".
  report({kCodes, server.url("/report"), "type=SHARE_TYPE"}, share::Success, share::WeChatFamily);
  EXPECT_EQ(reportsAfterWaiting(++sent).back().body, "type=");
  EXPECT_EQ(toasts().size(), shown);
}

TEST_F(SharePluginOutcome, AnImageShareReportsItsBodyUnchanged) {
  // No codes marks an image share. The body goes out verbatim, but the toast still shows.
  report({std::nullopt, server.url("/report"), "img=SHARE_TYPE"}, share::Success, share::QZone);
  EXPECT_EQ(reportsAfterWaiting(1).back().body, "img=SHARE_TYPE");
  EXPECT_EQ(toasts(), std::vector<std::string>{"QQ空间分享成功"});
}

TEST(ShareReportRequest, IsAPostOfTheBodyForItsShareKindToTheUntrimmedURL) {
  const std::string url = "http://127.0.0.1:8/r?k=v";
  struct Case {
    ShareOutcome outcome;
    int platform;
    std::optional<std::string> body;  // none: no request
  };
  // A body of none means makeReportRequest gives no request. The " " + url case passes the blank
  // check once trimmed, but the untrimmed text does not parse as a URL.
  const Case cases[] = {
      {{kCodes, url, "a=SHARE_TYPE&b=SHARE_TYPE"}, share::WeChatTimeline, "a=4&b=4"},
      {{kCodes, url, "a=SHARE_TYPE"}, share::QQFriend, "a=1"},
      {{kCodes, url, "no placeholder"}, share::SinaWeibo, "no placeholder"},
      {{kCodes, url, "a=SHARE_TYPE"}, share::WeChatFamily, "a="},  // no code for a family
      {{std::nullopt, url, "a=SHARE_TYPE"}, share::QZone, "a=SHARE_TYPE"},  // an image share: unchanged
      {{std::nullopt, url, ""}, share::QZone, ""},
      {{kCodes, " \t", "x"}, share::QQFriend, std::nullopt},       // blank once trimmed
      {{kCodes, " " + url, "x"}, share::QQFriend, std::nullopt},    // trimmed a URL, untrimmed none
      {{kCodes, "ftp://127.0.0.1/r", "x"}, share::QQFriend, std::nullopt},
  };
  for (const Case& c : cases) {
    // Swallows the "not sent" lines that the refused cases log.
    platform::LogCapture quiet;
    const std::optional<platform::URLRequest> request =
        shareplugin::Shareplugin::makeReportRequest(c.outcome, c.platform);
    ASSERT_EQ(request.has_value(), c.body.has_value()) << c.outcome.reportURL;
    if (!request) continue;
    // The request keeps the URL exactly as given, query included; only the blank check trims it.
    EXPECT_EQ(request->url.absoluteString(), c.outcome.reportURL);
    EXPECT_EQ(request->httpMethod, "POST");
    EXPECT_EQ(request->timeoutInterval.count(), 5.0);
    EXPECT_EQ(request->httpBody, c.body);
    // This is the 64 KiB reply limit that the failed-report test goes past.
    EXPECT_EQ(request->maxResponseBytes, 64u * 1024u);
  }
}

TEST_F(SharePluginOutcome, TheReportsReplyIsLoggedWithItsStatusAndToken) {
  struct Case {
    foundation_test::LoopbackServer::Reply reply;
    std::vector<std::string> log;
  };
  // The status is logged even for 500. A token that is a number prints as its value, and a reply
  // that is not a JSON object logs "(null)".
  const Case cases[] = {
      {{200, R"({"token":"t-1","other":2})"}, {"200", "data: t-1"}},
      {{500, R"({"token":7})"}, {"500", "data: 7"}},
      {{200, "not json"}, {"200", "data: (null)"}},
      {{200, R"(["token"])"}, {"200", "data: (null)"}},
  };
  for (const Case& c : cases) {
    server.route("/report", c.reply);
    platform::LogCapture log;
    report({kCodes, server.url("/report"), ""}, share::Success, share::QQFriend);
    // The two lines come from the reply's completion, which arrives later, so the test waits for
    // both before comparing.
    EXPECT_TRUE(waitFor([&] { return log.lines().size() >= 2; }));
    EXPECT_EQ(log.lines(), c.log);
  }
}

TEST_F(SharePluginOutcome, AFailedReportLogsOnlyItsStatusLine) {
  // Nothing listens on port 1; a reply past 64 KiB fails the report as well.
  server.route("/big", {200, R"({"token":")" + std::string(64 * 1024, 'x') + R"("})"});
  for (const std::string& url : {std::string("http://127.0.0.1:1/r"), server.url("/big")}) {
    platform::LogCapture log;
    report({kCodes, url, "x"}, share::Success, share::QQFriend);
    // Waits until the log holds "0", the line a failed report writes.
    EXPECT_TRUE(waitFor([&] { return log.contains("0"); })) << url;
    // Running the main queue to idle lets any late "data:" line arrive before the check.
    platform::runMainUntilIdle();
    for (const std::string& line : log.lines()) EXPECT_FALSE(line.starts_with("data:")) << url << ": " << line;
  }
}

TEST_F(SharePluginOutcome, EachSuccessOfOneMenuSendsItsOwnReport) {
  // One handler, two successes: each success sends its own report and shows its own toast.
  const auto handler = shareplugin::makeShareStateHandler({kCodes, server.url("/report"), "t=SHARE_TYPE"}, plugin);
  handler(share::Success, share::QQFriend, nullptr, std::nullopt, std::nullopt, true);
  handler(share::Success, share::QQFriend, nullptr, std::nullopt, std::nullopt, true);
  const auto seen = reportsAfterWaiting(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, "t=1");
  EXPECT_EQ(seen[1].body, "t=1");
  EXPECT_EQ(toasts(), (std::vector<std::string>{"QQ好友分享成功", "QQ好友分享成功"}));
}

TEST_F(SharePluginOutcome, ABlankReportURLSendsNothingButTheToastStillShows) {
  // The ideographic and no-break spaces show that the trim covers these Unicode spaces as well as
  // ASCII ones.
  for (const std::string& blank : {std::string(), std::string("   "), std::string("\t \t"), std::string("\u3000\u00a0")}) {
    platform::LogCapture log;
    report({kCodes, blank, "x"}, share::Success, share::WeChatTimeline);
    EXPECT_EQ(toasts().back(), "微信朋友圈分享成功");
    // A blank URL is silent, unlike the unparsable URLs below, which each log one line.
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SharePluginOutcome, AReportURLThatCannotBeSentIsLoggedWithoutItsText) {
  struct Case {
    std::string url;
    std::string line;
  };
  // Each line gives the URL's length or scheme and never its text, so "secret=1" stays out of the
  // log. The first case is one byte longer than the server URL because of the leading space.
  const Case cases[] = {
      // Trimmed it is not blank; untrimmed it is no URL.
      {" " + server.url("/report?secret=1"),
       "share: report not sent: the report URL (" + std::to_string(server.url("/report?secret=1").size() + 1) +
           " bytes) is not a URL; the page must give an http or https URL"},
      {"\n", "share: report not sent: the report URL (1 bytes) is not a URL; the page must give an http or https URL"},
      {"ftp://127.0.0.1/report?secret=1",
       "share: report not sent: the report URL's scheme \"ftp\" is not http or https; the page must give an http or https URL"},
      {"file:///etc/passwd",
       "share: report not sent: the report URL's scheme \"file\" is not http or https; the page must give an http or https URL"},
      {"report?secret=1",
       "share: report not sent: the report URL's scheme \"\" is not http or https; the page must give an http or https URL"},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    report({kCodes, c.url, "x"}, share::Success, share::QQFriend);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(toasts().back(), "QQ好友分享成功");
  }
  // The main queue runs before the check so that a queued request would already have reached the
  // server.
  platform::runMainUntilIdle();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SharePluginOutcome, TheToastDoesNotWaitForTheReportsReply) {
  // The reply never comes, so the toast must show while the report is still pending. The log is
  // empty because no completion has run.
  server.route("/report", foundation_test::LoopbackServer::Reply::never());
  platform::LogCapture log;
  report({kCodes, server.url("/report"), "x"}, share::Success, share::SinaWeibo);
  EXPECT_EQ(toasts(), std::vector<std::string>{"新浪微博分享成功"});
  ASSERT_TRUE(waitFor([&] { return server.hits("/report") == 1; }));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SharePluginOutcome, AFailureShowsItsToastAndBeginAndCancelShowNothing) {
  // Begin and Cancel show no toast. Failure shows only its own toast and sends no report.
  report({kCodes, server.url("/report"), "x"}, share::Begin, share::QQFriend);
  report({kCodes, server.url("/report"), "x"}, share::Cancel, share::QQFriend);
  EXPECT_TRUE(toasts().empty());
  report({kCodes, server.url("/report"), "x"}, share::Failure, share::QQFriend);
  EXPECT_EQ(toasts(), std::vector<std::string>{"分享失败"});
  expectNoReport();
}

TEST_F(SharePluginOutcome, AMenuWithoutAnyUsablePlatformReportsAFailure) {
  // After the reset, the stored "qq" list leaves the menu with no platform it can use. Showing it
  // gives the failure toast.
  share::ShareLibrary::resetForTesting();
  storeList({"qq"});
  run("showShare", {"T", "X", "", server.url("/report"), "b", "https://x.example/?yv_share_type=", "1", "2", "3",
                    "4", "5", "0", "0"});
  EXPECT_EQ(toasts(), std::vector<std::string>{"分享失败"});
  EXPECT_TRUE(onlyMenu()->isVisible());  // the menu still shows, with the copy-link entry
}

// The whole way of a link share: the page's call, the menu, the share URL that the development client
// application receives, its answer opened into the application, the toast and the report.
TEST_F(SharePluginOutcome, AShareToWeChatMomentsEndsWithItsToastAndReport) {
  storeList({"wechat", "wechatfriend", "qq"});
  // The fourth code is a JSON number, not text, and is still used as "4" in the share URL.
  run("showShare", {"Title", "Text", "https://img.example/p.png", server.url("/report"), "{\"type\":\"SHARE_TYPE\"}",
                    "https://m.example.com/a?yv_share_type=", "1", "2", "3", 4, "5", "1", "1"});
  auto menu = onlyMenu();
  ASSERT_TRUE(menu);
  // Entry 1 is expected to be WeChatTimeline, as the received platform checks below.
  menu->selectEntryAtIndex(1);
  // The single opened URL is the share request handed to the client application.
  ASSERT_EQ(desktop->opened.size(), 1u);

  std::string problem;
  const auto received = shareclient::readReceivedShare(desktop->opened[0], &problem);
  ASSERT_TRUE(received) << problem;
  EXPECT_EQ(received->request.platform, share::WeChatTimeline);
  EXPECT_EQ(received->request.title, "Title");
  EXPECT_EQ(received->request.url, "https://m.example.com/a?yv_share_type=4");
  EXPECT_EQ(received->request.image, "https://img.example/p.png");
  EXPECT_EQ(received->answerScheme, sharetest::kWeChatAnswerScheme);
  // No toast shows before the client answers.
  EXPECT_TRUE(toasts().empty());

  // The answer's Success gives the toast and the report. The JSON body `{"type":"SHARE_TYPE"}` is
  // sent as `{"type":"4"}`.
  deliver(*shareclient::answerURLFor(*received, share::Success));
  EXPECT_EQ(toasts(), std::vector<std::string>{"微信朋友圈分享成功"});
  EXPECT_EQ(reportsAfterWaiting(1).back().body, R"({"type":"4"})");
}

TEST_F(SharePluginOutcome, ACancelledShareShowsNoToastAndSendsNoReport) {
  storeList({"qq"});
  // The image share's menu holds one entry, which is selected and then answered with Cancel.
  run("showShareImg", {"T", "https://img.example/p.png", server.url("/report"), "b", "1", "1"});
  onlyMenu()->selectEntryAtIndex(0);
  const auto received = shareclient::readReceivedShare(desktop->opened.at(0));
  ASSERT_TRUE(received);
  deliver(*shareclient::answerURLFor(*received, share::Cancel));
  EXPECT_TRUE(toasts().empty());
  expectNoReport();
}

}  // namespace
