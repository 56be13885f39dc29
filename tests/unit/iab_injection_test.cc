// Script and style injection into the browser's page, and the script-result bridge that answers the
// application's page.

#include <optional>
#include <string>
#include <vector>

#include "Plugins/InAppBrowser/script_result_bridge.h"
#include "iab_test_support.h"

namespace inappbrowser {
namespace {

using iabtest::url;
using nlohmann::json;

// Adds a hidden iframe to the page body and keeps it in the page global _iabIframeBridge; a report
// script later sets its src to an iab-bridge URL to hand a result back.
constexpr const char* kIframe =
    "(function(d){var e = _iabIframeBridge = d.createElement('iframe');e.style.display='none';"
    "d.body.appendChild(e);})(document)";

class InjectionTest : public iabtest::BrowserTest {
 protected:
  void SetUp() override {
    iabtest::BrowserTest::SetUp();
    // The browser opens with callback id InAppBrowser1, which a later case tries to forge a report
    // for.
    run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser1");
    playPage("https://a.example.com/");
    // The page answers the screen's body test, and its loadstop goes out before the tests begin.
    platform::runMainUntilIdle();
    // Drops what the open and the first page produced, so a test sees only the answers its own
    // steps cause.
    answers();
  }
  // What the browser's page was asked to evaluate since the last call.
  std::vector<std::string> evaluated() {
    std::vector<std::string> out;
    const auto& scripts = browserEngine()->evaluatedScripts();
    // seen_ marks how far earlier calls have read, so each call returns only scripts evaluated
    // since then.
    for (; seen_ < scripts.size(); ++seen_) {
      // The screen's own question after each finished page is not an injection.
      if (scripts[seen_] != "document.body==null") out.push_back(scripts[seen_]);
    }
    return out;
  }
  // A report of the page's frame; returns the load decision.
  bool report(const std::string& text) {
    return browserEngine()->playNavigation(iabtest::frameRequest(text, "https://a.example.com/"));
  }

 private:
  std::size_t seen_ = 0;
};

// Each case plays a fresh page first, so its injection is that page's first and comes right after
// the iframe script.
TEST_F(InjectionTest, EachActionWrapsItsSourceAsGiven) {
  struct Case {
    const char* action;
    json source;
    std::string callbackId;
    std::vector<std::string> scripts;  // after the report frame
  };
  // A callback id of INVALID or "" wants no result, so the source goes in plain or in a loader
  // with no onload; any other id wraps it to report through the iframe. Code sources are written
  // as JSON text, so 1+1 becomes "1+1" inside eval while 5 stays 5, and style text escapes "</"
  // and non-ASCII characters.
  const Case cases[] = {
      {"injectScriptCode", "1+1", "InAppBrowser7",
       {"_iabIframeBridge.src='iab-bridge://InAppBrowser7/'+encodeURIComponent(JSON.stringify([eval(\"1+1\")]));"}},
      {"injectScriptCode", "1+1", "INVALID", {"1+1"}},
      {"injectScriptCode", "document.title", "", {"document.title"}},
      {"injectScriptCode", 5, "InAppBrowser8",
       {"_iabIframeBridge.src='iab-bridge://InAppBrowser8/'+encodeURIComponent(JSON.stringify([eval(5)]));"}},
      {"injectScriptFile", "https://cdn.example.com/a.js", "INVALID",
       {"(function(d) { var c = d.createElement('script'); c.src = \"https://cdn.example.com/a.js\"; "
        "d.body.appendChild(c); })(document)"}},
      {"injectScriptFile", "https://cdn.example.com/a.js", "InAppBrowser9",
       {"(function(d) { var c = d.createElement('script'); c.src = \"https://cdn.example.com/a.js\"; "
        "c.onload = function() { _iabIframeBridge.src='iab-bridge://InAppBrowser9'; }; d.body.appendChild(c); "
        "})(document)"}},
      {"injectStyleCode", "body { color: red }", "INVALID",
       {"(function(d) { var c = d.createElement('style'); c.innerHTML = \"body { color: red }\"; "
        "d.body.appendChild(c); })(document)"}},
      {"injectStyleCode", "p:after { content: \"</style>é\" }", "InAppBrowser10",
       {"(function(d) { var c = d.createElement('style'); "
        "c.innerHTML = \"p:after { content: \\\"<\\/style>\\u00e9\\\" }\"; "
        "c.onload = function() { _iabIframeBridge.src='iab-bridge://InAppBrowser10'; }; "
        "d.body.appendChild(c); })(document)"}},
      {"injectStyleFile", "s.css", "INVALID",
       {"(function(d) { var c = d.createElement('link'); c.rel='stylesheet', c.type='text/css'; c.href = \"s.css\"; "
        "d.body.appendChild(c); })(document)"}},
      {"injectStyleFile", "s.css", "InAppBrowser11",
       {"(function(d) { var c = d.createElement('link'); c.rel='stylesheet'; c.type='text/css'; c.href = \"s.css\"; "
        "c.onload = function() { _iabIframeBridge.src='iab-bridge://InAppBrowser11'; }; "
        "d.body.appendChild(c); })(document)"}},
      // A "%" in a callback id or in a source is copied as it is, never read as a slot.
      {"injectScriptCode", "'%@%%'+'%d'", "My%@Id%%",
       {"_iabIframeBridge.src='iab-bridge://My%@Id%%/'+encodeURIComponent(JSON.stringify([eval(\"'%@%%'+'%d'\")]));"}},
      {"injectStyleCode", "a%@b", "InAppBrowser12%",
       {"(function(d) { var c = d.createElement('style'); c.innerHTML = \"a%@b\"; c.onload = function() { "
        "_iabIframeBridge.src='iab-bridge://InAppBrowser12%'; }; d.body.appendChild(c); })(document)"}},
  };
  for (const Case& c : cases) {
    playPage("https://a.example.com/");
    // Discards the new page's own scripts so the comparison starts after them.
    evaluated();
    run(c.action, json::array({c.source}), c.callbackId);
    std::vector<std::string> expected{kIframe};
    expected.insert(expected.end(), c.scripts.begin(), c.scripts.end());
    EXPECT_EQ(evaluated(), expected) << c.action << " " << c.source.dump() << " " << c.callbackId;
  }
}

TEST_F(InjectionTest, APageGetsOneReportFrameBeforeItsFirstInjection) {
  // Two injections on one page: the iframe script comes only before the first.
  run("injectScriptCode", {"1"}, "INVALID");
  run("injectStyleCode", {"p{}"}, "INVALID");
  EXPECT_EQ(evaluated(), (std::vector<std::string>{
                             kIframe, "1",
                             "(function(d) { var c = d.createElement('style'); c.innerHTML = \"p{}\"; "
                             "d.body.appendChild(c); })(document)"}));
  // The flag says the current page already has its iframe; the start of a page clears it.
  EXPECT_TRUE(service->injectedIframeBridge());
  browserEngine()->playStart();
  EXPECT_FALSE(service->injectedIframeBridge());
  run("injectScriptCode", {"2"}, "INVALID");
  EXPECT_EQ(evaluated(), (std::vector<std::string>{kIframe, "2"}));
}

TEST_F(InjectionTest, WithoutASourceOrABrowserNothingIsInjected) {
  platform::LogCapture capture;
  // Neither an empty argument list nor a null source injects anything or answers its callback;
  // each refusal logs a line.
  run("injectScriptCode", json::array(), "InAppBrowser7");
  run("injectStyleFile", {nullptr}, "INVALID");
  // Without a report a script must be a text; the report frame is in by then.
  run("injectScriptCode", {42}, "INVALID");
  EXPECT_EQ(evaluated(), std::vector<std::string>{kIframe});
  // One log line for each of the three refused injections.
  EXPECT_EQ(capture.lines().size(), 3u);
  EXPECT_TRUE(answers().empty());

  // After close no browser is left: an injection must neither fail fatally nor answer.
  run("close", json::array());
  answers();
  EXPECT_NO_FATAL_FAILURE(run("injectScriptCode", {"1+1"}, "InAppBrowser8"));
  EXPECT_TRUE(answers().empty());
}

TEST_F(InjectionTest, ReportsAnswerTheInjectionThatWaitsForThemOnce) {
  struct Case {
    const char* what;
    std::optional<std::string> inject;  // the callback id of an injection made first
    std::string reportURL;
    bool allowed;  // the load decision
    std::optional<int> status;  // the answer, or none
    json message;
  };
  // 1000 nested arrays, each bracket encoded as %5B or %5D; the case expects this past the nesting
  // limit.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  std::string deepEncoded;
  for (char ch : deep) deepEncoded += ch == '[' ? "%5B" : "%5D";
  // A JSON array answers the waiting injection with status 1 and the array; any other JSON, bad
  // escape or over-deep nesting answers with status 8 and no message. Hosts must be InAppBrowser
  // followed by one to ten digits, in that letter case; others load as ordinary navigations.
  const Case cases[] = {
      {"a script's value", "InAppBrowser7", "iab-bridge://InAppBrowser7/%5B2%5D", false, 1, json::array({2})},
      {"the same report again", std::nullopt, "iab-bridge://InAppBrowser7/%5B2%5D", false, std::nullopt, nullptr},
      {"a value without JSON form", "InAppBrowser8", "iab-bridge://InAppBrowser8/%5Bnull%5D", false, 1,
       json::array({nullptr})},
      {"a lone slash", "InAppBrowser9", "iab-bridge://InAppBrowser9/", false, 1, json::array()},
      {"a load report", "InAppBrowser10", "iab-bridge://InAppBrowser10", false, 1, json::array()},
      {"an empty object", "InAppBrowser11", "iab-bridge://InAppBrowser11/%7B%7D", false, 8, nullptr},
      {"a bare number", "InAppBrowser12", "iab-bridge://InAppBrowser12/5", false, 8, nullptr},
      {"a bare text", "InAppBrowser13", "iab-bridge://InAppBrowser13/%22x%22", false, 8, nullptr},
      {"no JSON at all", "InAppBrowser14", "iab-bridge://InAppBrowser14/not%20json", false, 8, nullptr},
      {"a broken escape", "InAppBrowser15", "iab-bridge://InAppBrowser15/%5B%ZZ%5D", false, 8, nullptr},
      {"nesting past the limit", "InAppBrowser16", "iab-bridge://InAppBrowser16/" + deepEncoded, false, 8, nullptr},
      {"a percent sign in the value", "InAppBrowser17", "iab-bridge://InAppBrowser17/%5B%22100%25%22%5D", false, 1,
       json::array({"100%"})},
      {"ten digits", "InAppBrowser1234567890", "iab-bridge://InAppBrowser1234567890/%5B1%5D", false, 1,
       json::array({1})},
      // Not of this service's form: the navigation goes ahead, and nobody hears of it.
      {"eleven digits", "InAppBrowser12345678901", "iab-bridge://InAppBrowser12345678901/%5B1%5D", true,
       std::nullopt, nullptr},
      {"no digits", std::nullopt, "iab-bridge://InAppBrowser/%5B1%5D", true, std::nullopt, nullptr},
      {"another letter case", std::nullopt, "iab-bridge://inappbrowser18/%5B1%5D", true, std::nullopt, nullptr},
      // Forged: well-formed, but no injection waits for it (the open's own callback among them).
      {"the open's callback", std::nullopt, "iab-bridge://InAppBrowser1/%5B%22forged%22%5D", false, std::nullopt,
       nullptr},
      {"an id never issued", std::nullopt, "iab-bridge://InAppBrowser99/%5B%5D", false, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    // Cases without an id report against what earlier cases left, e.g. InAppBrowser7 again after
    // its answer.
    if (c.inject) run("injectScriptCode", {"x"}, *c.inject);
    // Clears what the injection produced, so replies holds only what the report caused.
    answers();
    EXPECT_EQ(report(c.reportURL), c.allowed) << c.what;
    const std::vector<iabtest::Answer> replies = answers();
    if (!c.status) {
      // No loadstart either: a report request is never a page load.
      EXPECT_TRUE(replies.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(replies.size(), 1u) << c.what;
    EXPECT_EQ(replies[0].callbackId, *c.inject) << c.what;
    EXPECT_EQ(replies[0].status, *c.status) << c.what;
    EXPECT_EQ(replies[0].message, c.message) << c.what;
    // keepCallback false: the answer is final, which is why the same report again gets nothing.
    EXPECT_FALSE(replies[0].keepCallback) << c.what;
  }
}

TEST_F(InjectionTest, ATopLevelReportIsHandledAsAReportAndNeverStartsAPage) {
  run("injectScriptCode", {"x"}, "InAppBrowser7");
  answers();
  // A report as a top-level navigation is refused and answered like a frame report; an iab-bridge
  // URL with a host of another form loads without an answer.
  EXPECT_FALSE(browserEngine()->playNavigation(platform::URLRequest(url("iab-bridge://InAppBrowser7/%5B3%5D"))));
  EXPECT_TRUE(browserEngine()->playNavigation(platform::URLRequest(url("iab-bridge://nobody/"))));
  const std::vector<iabtest::Answer> replies = answers();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].message, json::array({3}));
}

TEST_F(InjectionTest, ABrowserThatClosedForgetsTheReportsItWaitedFor) {
  run("injectScriptCode", {"x"}, "InAppBrowser7");
  // Closing drops the pending InAppBrowser7, so after reopening its report is refused and
  // unanswered.
  run("close", json::array());
  run("open", {"https://b.example.com/", "_blank"}, "InAppBrowser2");
  answers();
  EXPECT_FALSE(report("iab-bridge://InAppBrowser7/%5B1%5D"));
  EXPECT_TRUE(answers().empty());
}

TEST_F(InjectionTest, ANewPageForgetsTheReportsThePageBeforeItWaitedFor) {
  run("injectScriptCode", {"x"}, "InAppBrowser7");
  // The script has run in this page (the engine has answered its evaluation).
  platform::runMainUntilIdle();
  answers();
  // The page navigates on before its injection reports; the next page could otherwise answer it.
  browserEngine()->playNavigation(platform::URLRequest(url("https://a.example.com/next")));
  // With the new page started, the earlier page's InAppBrowser7 no longer waits.
  browserEngine()->playStart();
  answers();
  EXPECT_FALSE(report("iab-bridge://InAppBrowser7/%5B1%5D"));
  EXPECT_TRUE(answers().empty());
  // The new page gets its own report frame again at its first injection.
  run("injectScriptCode", {"y"}, "InAppBrowser8");
  const std::vector<std::string> scripts = evaluated();
  ASSERT_FALSE(scripts.empty());
  // end()[-2] is the second-to-last script, the iframe script that precedes the wrapped injection
  // of "y".
  EXPECT_EQ(scripts.end()[-2], kIframe);
}

TEST(ScriptResultBridgeTest, TheSourceIsItsOwnJSONTextAndTheSlotsTakeTextAsItIs) {
  EXPECT_EQ(encodeSource("a\"b\n"), R"("a\"b\n")");
  EXPECT_EQ(encodeSource(json::array({1, "x"})), R"([1,"x"])");
  EXPECT_EQ(encodeSource(json::object()), "{}");
  EXPECT_EQ(encodeSource("\xe2\x80\xa8"), R"("\u2028")");
  // fillCallbackId reads the template's %% as one %, fills the first %@ and doubles each % of the
  // id: "a%@b%%@c" with "x%@y%%z" gives "ax%%@y%%%%zb%@c".
  EXPECT_EQ(fillCallbackId("a%@b%%@c", "x%@y%%z"), "ax%%@y%%%%zb%@c");
  // fillSource then fills the remaining %@ with "S%@" as it stands and reads each %% as one %,
  // giving "ax%@y%%zbS%@c".
  EXPECT_EQ(fillSource(fillCallbackId("a%@b%%@c", "x%@y%%z"), "S%@"), "ax%@y%%zbS%@c");
  // A lone % with no slot after it is left as it is.
  EXPECT_EQ(fillSource("100%", "v"), "100%");
}

}  // namespace
}  // namespace inappbrowser
