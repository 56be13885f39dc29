// However the in-app browser ends, nothing of it outlives its end: the screen, the navigation
// controller it was presented in and its web view all go once the main queue has run. A reference
// cycle among them, or a queued block that keeps one, would keep a whole browser alive for every
// open.

#include <functional>
#include <memory>
#include <string>

#include "iab_test_support.h"

namespace inappbrowser {
namespace {

using nlohmann::json;

class InAppBrowserLifetimeTest : public iabtest::BrowserTest {};

TEST_F(InAppBrowserLifetimeTest, NothingOfTheBrowserOutlivesItsEnd) {
  struct Ending {
    const char* what;
    const char* options;  // of the "open"
    bool presentFirst;    // the presentation's turn runs before the end
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"close from the page", "", true, [&] { run("close", json::array()); }},
      {"the close button", "", true, [&] { screen()->closeButton()->action()(); }},
      {"close before the presentation runs", "", false, [&] { run("close", json::array()); }},
      {"close of a hidden browser", "hidden=yes", true, [&] { run("close", json::array()); }},
      {"close after a second open while shown", "", true,
       [&] {
         run("open", {"https://b.example.com/", "_blank"}, "InAppBrowser2");
         run("close", json::array());
       }},
      {"a new main page", "", true,
       [&] {
         mainEngine->playNavigation(platform::URLRequest(iabtest::url("https://app.example.com/next.html")));
         mainEngine->playStart();
         mainEngine->playFinish();
       }},
  };
  for (const Ending& ending : endings) {
    run("open", {"https://a.example.com/", "_blank", ending.options});
    ASSERT_TRUE(screen()) << ending.what;
    if (ending.presentFirst) {
      platform::runMainUntilIdle();
      playPage("https://a.example.com/");
    }
    const std::weak_ptr<InAppBrowserViewController> screenLeft = screen();
    const std::weak_ptr<platform::WebView> webViewLeft = screen()->webView();
    const std::weak_ptr<platform::ViewController> presentedLeft = host->presentedViewController();

    ending.end();
    platform::runMainUntilIdle();
    EXPECT_EQ(service->state(), BrowserState::Closed) << ending.what;
    EXPECT_TRUE(screenLeft.expired()) << ending.what << ": the screen is still alive";
    EXPECT_TRUE(webViewLeft.expired()) << ending.what << ": the browser's web view is still alive";
    EXPECT_TRUE(presentedLeft.expired()) << ending.what << ": the presented controller is still alive";
  }
}

}  // namespace
}  // namespace inappbrowser
