// The browser's load events and injections across a change of page: a page that finished is heard of
// before the next one starts, with its own URL, and an injection sent while the next page is on its
// way answers from that page.

#include <string>
#include <vector>

#include "Plugins/InAppBrowser/script_result_bridge.h"
#include "iab_test_support.h"

namespace inappbrowser {
namespace {

using iabtest::url;
using nlohmann::json;

class BrowserLoadEventsTest : public iabtest::BrowserTest {};

TEST_F(BrowserLoadEventsTest, APageThatMovesOnAtOnceIsHeardOfAsStoppedBeforeTheNextStarts) {
  run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser3");
  answers();
  platform::TestWebEngine& page = *browserEngine();
  page.playNavigation(platform::URLRequest(url("https://a.example.com/")));
  page.playStart();
  page.playFinish();
  // The page's load handler moves on before the page has answered the screen's body test.
  page.playNavigation(platform::URLRequest(url("https://b.example.com/")));
  page.playStart();
  platform::runMainUntilIdle();
  page.playFinish();
  platform::runMainUntilIdle();

  const std::vector<iabtest::Answer> events = answers();
  std::vector<json> messages;
  for (const iabtest::Answer& event : events) messages.push_back(event.message);
  EXPECT_EQ(messages, (std::vector<json>{
                          {{"type", "loadstart"}, {"url", "https://a.example.com/"}},
                          {{"type", "loadstop"}, {"url", "https://a.example.com/"}},
                          {{"type", "loadstart"}, {"url", "https://b.example.com/"}},
                          {{"type", "loadstop"}, {"url", "https://b.example.com/"}},
                      }));
}

TEST_F(BrowserLoadEventsTest, AnInjectionSentWhileTheNextPageIsOnItsWayAnswersFromThatPage) {
  run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser1");
  playPage("https://a.example.com/");
  // The first page got its report frame with an injection of its own.
  run("injectScriptCode", {"0"}, "InAppBrowser5");
  platform::runMainUntilIdle();
  platform::TestWebEngine& page = *browserEngine();
  const std::size_t evaluatedBefore = page.evaluatedScripts().size();
  run("open", {"https://b.example.com/", "_blank"}, "InAppBrowser2");
  // The engine has not run the script yet when the next page starts: it waits for that page, and puts
  // a report frame into it first.
  run("injectScriptCode", {"1+1"}, "InAppBrowser7");
  ASSERT_EQ(page.evaluatedScripts().size(), evaluatedBefore + 2);
  EXPECT_EQ(page.evaluatedScripts()[evaluatedBefore], inappbrowser::kIframeBridgeScript);
  page.playNavigation(platform::URLRequest(url("https://b.example.com/")));
  page.playStart();
  platform::runMainUntilIdle();
  page.playFinish();
  platform::runMainUntilIdle();
  answers();

  const auto report = [&page] {
    return page.playNavigation(iabtest::frameRequest("iab-bridge://InAppBrowser7/%5B2%5D", "https://b.example.com/"));
  };
  EXPECT_FALSE(report());
  const std::vector<iabtest::Answer> replies = answers();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].callbackId, "InAppBrowser7");
  EXPECT_EQ(replies[0].message, json::array({2}));
  // Answered once: the same report again reaches nobody.
  EXPECT_FALSE(report());
  EXPECT_TRUE(answers().empty());

  // Once its script has run, the next page start forgets an id the page did not answer.
  run("injectScriptCode", {"3"}, "InAppBrowser8");
  platform::runMainUntilIdle();
  page.playNavigation(platform::URLRequest(url("https://c.example.com/")));
  page.playStart();
  answers();
  EXPECT_FALSE(
      page.playNavigation(iabtest::frameRequest("iab-bridge://InAppBrowser8/%5B3%5D", "https://c.example.com/")));
  EXPECT_TRUE(answers().empty());
}

}  // namespace
}  // namespace inappbrowser
