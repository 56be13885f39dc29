// How loads end in the real engine: a load that WebKit fails or refuses (it replaces a blocked port's
// page with an empty one without failing it) is heard of as a failure, never as a page that stopped
// loading, in the browser and in the main web view; a page that moves on from its load event stops
// before the next page starts; an injection sent while the browser's next page is on its way answers.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "platform/foundation/error.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/gtk/load_error.h"
#include "platform/shell/notifications.h"
#include "tests/e2e/app_in_app_browser_fixture.h"
#include "tests/e2e/unused_port.h"

namespace e2e {
namespace {

using nlohmann::json;

struct FailingLoad {
  const char* what;
  std::string url;
  long code;
};

// Refused at once on any machine: nothing listens, the port is one browsers block, a name under
// .invalid never resolves (the test machines' resolver says so at once), and no handler serves the
// scheme.
std::vector<FailingLoad> failingLoads() {
  return {
      {"a refused connection", "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/nothing.html",
       platform::kURLErrorCannotConnectToHost},
      {"a port browsers block (X11)", "http://127.0.0.1:6000/nothing.html",
       WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT},
      {"another port browsers block (SMTP)", "http://127.0.0.1:25/nothing.html",
       WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT},
      {"an unknown host", "http://nothing.invalid/nothing.html", platform::gtk::kURLErrorCannotFindHost},
      {"a scheme WebKit cannot show", "hybridnothing://page/nothing.html", WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI},
  };
}

TEST_F(InAppBrowserAppTest, EachFailingLoadGivesLoadstartThenLoaderrorAndNoLoadstop) {
  for (const FailingLoad& load : failingLoads()) {
    const std::string key = load.what;
    call(key, "open", {load.url, "_blank"});
    ASSERT_TRUE(waitForPage("(window.iab[" + json(key).dump() + "] || []).some(function (a) {"
                            " var t = a.message && a.message.type; return t === 'loaderror' || t === 'loadstop'; })"))
        << key;
    // The exit comes after anything the load could still have sent.
    call("", "close", json::array());
    ASSERT_TRUE(waitForEvent(key, "exit")) << key;
    const json got = answers(key);
    ASSERT_EQ(types(key), (std::vector<std::string>{"(answer)", "loadstart", "loaderror", "exit"}))
        << key << ": " << got.dump();
    EXPECT_EQ(got[1]["message"]["url"], load.url) << key;
    const json& error = got[2];
    EXPECT_EQ(error["ok"], false) << key;
    EXPECT_EQ(error["message"]["url"], load.url) << key;
    EXPECT_EQ(error["message"]["code"], load.code) << key << ": " << error.dump();
    EXPECT_FALSE(error["message"]["message"].get<std::string>().empty()) << key;
  }
}

TEST_F(InAppBrowserAppTest, TheMainWebViewsRefusedLoadFailsAndNeverCountsAsLoaded) {
  int loaded = 0;
  const platform::Observation observation = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&loaded](const platform::Notification&) { ++loaded; });
  webView().loadRequest(platform::URLRequest(*platform::URL::parse("http://127.0.0.1:6000/nothing.html")));
  ASSERT_TRUE(platform::runMainUntil(
      [&] {
        for (const std::string& line : log_.lines()) {
          if (line.starts_with("Failed to load webpage with error:")) return true;
        }
        return false;
      },
      kTimeout));
  EXPECT_EQ(loaded, 0);
}

TEST_F(InAppBrowserAppTest, APageThatMovesOnFromItsLoadEventStopsBeforeTheNextStarts) {
  const std::string onward = server("/browser/onward.html");
  const std::string page = server("/browser/page.html");
  call("a", "open", {onward, "_blank"});
  ASSERT_TRUE(waitForPage("(window.iab.a || []).filter(function (a) {"
                          " return a.message && a.message.type === 'loadstop'; }).length >= 2"))
      << answers("a").dump();
  const json got = answers("a");
  ASSERT_EQ(types("a"), (std::vector<std::string>{"(answer)", "loadstart", "loadstop", "loadstart", "loadstop"}))
      << got.dump();
  EXPECT_EQ(got[1]["message"]["url"], onward);
  EXPECT_EQ(got[2]["message"]["url"], onward);
  EXPECT_EQ(got[3]["message"]["url"], page);
  EXPECT_EQ(got[4]["message"]["url"], page);
}

TEST_F(InAppBrowserAppTest, AnInjectionRightAfterASecondOpenAnswersFromTheNextPage) {
  // The page before may or may not have had its own report frame.
  for (const bool injectedBefore : {false, true}) {
    const std::string suffix = injectedBefore ? " after an injection" : "";
    openAndWait("first" + suffix, server("/browser/page.html"));
    if (injectedBefore) {
      call("before", "injectScriptCode", {"0"});
      ASSERT_TRUE(waitForAnswer("before"));
    }
    // Both calls go in one message, so the injection reaches the browser while its next page is on its way.
    const std::string second = "second" + suffix;
    const std::string inject = "inject" + suffix;
    ASSERT_EQ(evaluate("iabCall(" + json(second).dump() + ", 'open', [" + json(server("/browser/framed.html")).dump() +
                       ", '_blank']) && iabCall(" + json(inject).dump() + ", 'injectScriptCode', ['1+1'])"),
              "true");
    ASSERT_TRUE(waitForAnswer(inject)) << suffix << ": " << answers(second).dump();
    const json got = answers(inject);
    ASSERT_EQ(got.size(), 1u) << suffix << ": " << got.dump();
    EXPECT_EQ(got[0]["ok"], true) << suffix;
    EXPECT_EQ(got[0]["message"], json::array({2})) << suffix;
  }
}

}  // namespace
}  // namespace e2e
