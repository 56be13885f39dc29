// What the browser service's "open" makes of the page's options on the screen, and what the service
// does while no "open" has given it a callback: the option text only reaches the screen through the
// service's calls, so these tests go through "open" as the page does.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "iab_test_support.h"
#include "platform/shell/user_agent_util.h"

namespace inappbrowser {
namespace {

using nlohmann::json;

class InAppBrowserOpenTest : public iabtest::BrowserTest {};

TEST_F(InAppBrowserOpenTest, TheOptionTextShowsAndHidesTheAddressLabelAndTheToolbar) {
  struct Case {
    const char* options;
    bool labelHidden;
    bool toolbarHidden;
    double webViewHeightLost;  // below the web view: the label's 21 points and the toolbar's 44
  };
  const Case cases[] = {
      {"", false, false, 65},
      {"location=no", true, false, 44},
      {"toolbar=no", false, true, 21},
      {"location=no,toolbar=no", true, true, 0},
      {"LOCATION=NO,toolbar=false", true, true, 0},
  };
  // Each text on a new screen, and on a screen an earlier default opening built: the service applies
  // the options on every opening, not only when it builds the screen.
  for (const bool reused : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.options) + (reused ? " (reused screen)" : " (new screen)");
      if (reused) run("open", {"https://a.example.com/", "_blank"});
      run("open", {"https://b.example.com/", "_blank", c.options});
      const auto current = screen();
      ASSERT_TRUE(current) << what;
      const platform::Rect b = current->view()->bounds();
      EXPECT_EQ(current->addressLabel()->isHidden(), c.labelHidden) << what;
      EXPECT_EQ(current->toolbar()->isHidden(), c.toolbarHidden) << what;
      EXPECT_EQ(current->webView()->frame(), (platform::Rect{b.x, b.y, b.width, b.height - c.webViewHeightLost})) << what;
      run("close", json::array());
      platform::runMainUntilIdle();
    }
  }
}

TEST_F(InAppBrowserOpenTest, TheKeyboardAndRenderingOptionsNeedSystemSixOrLater) {
  const platform::WebViewSettings defaults;
  // The options below ask for the opposite of the web view's own settings, so a change shows.
  ASSERT_TRUE(defaults.keyboardDisplayRequiresUserAction);
  ASSERT_FALSE(defaults.suppressesIncrementalRendering);
  struct Case {
    const char* systemVersion;
    bool applied;
  };
  // Compared as numbers: "10.3" is after "6.0", though not as text.
  for (const Case& c : {Case{"5.1.1", false}, Case{"6.0", true}, Case{"6.1", true}, Case{"10.3", true}}) {
    platform::Settings::shared().setOverride(platform::kSettingSystemVersion, c.systemVersion);
    run("open", {"https://a.example.com/", "_blank",
                 "keyboarddisplayrequiresuseraction=no,suppressesincrementalrendering=yes,allowinlinemediaplayback=yes"});
    ASSERT_TRUE(screen()) << c.systemVersion;
    const platform::WebViewSettings settings = screen()->webView()->settings();
    EXPECT_EQ(settings.keyboardDisplayRequiresUserAction, !c.applied) << c.systemVersion;
    EXPECT_EQ(settings.suppressesIncrementalRendering, c.applied) << c.systemVersion;
    // The settings without a version condition are applied on every system.
    EXPECT_TRUE(settings.allowsInlineMediaPlayback) << c.systemVersion;
    run("close", json::array());
    platform::runMainUntilIdle();
  }
}

TEST_F(InAppBrowserOpenTest, AHiddenBrowserClosedUnshownLetsTheLockGoAndTellsTheService) {
  struct Ending {
    const char* what;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"close from the page", [&] { run("close", json::array()); }},
      {"the screen's own close", [&] { screen()->close(); }},
  };
  for (const Ending& ending : endings) {
    run("open", {"https://a.example.com/", "_blank", "hidden=yes"}, "InAppBrowser7");
    platform::runMainUntilIdle();
    ASSERT_EQ(service->state(), BrowserState::LoadedNotShown) << ending.what;
    const auto hidden = screen();
    // Its first load took the free user-agent lock.
    ASSERT_NE(shell::UserAgentUtil::holderToken(), 0) << ending.what;
    answers();

    ending.end();
    EXPECT_EQ(shell::UserAgentUtil::holderToken(), 0) << ending.what << ": the closed screen still holds the lock";
    const std::vector<iabtest::Answer> exits = answers();
    ASSERT_EQ(exits.size(), 1u) << ending.what;
    EXPECT_EQ(exits[0].callbackId, "InAppBrowser7") << ending.what;
    EXPECT_EQ(exits[0].message, (json{{"type", "exit"}})) << ending.what;
    EXPECT_EQ(service->state(), BrowserState::Closed) << ending.what;
    EXPECT_EQ(hidden->navigationDelegate(), nullptr) << ending.what;
    platform::runMainUntilIdle();
    EXPECT_EQ(host->presentedViewController(), nullptr) << ending.what;

    // The lock is free for whoever asks next, at once.
    long granted = 0;
    shell::UserAgentUtil::acquireLock([&](long token) { granted = token; });
    EXPECT_NE(granted, 0) << ending.what;
    shell::UserAgentUtil::releaseLock(&granted);
  }
}

TEST_F(InAppBrowserOpenTest, WithoutAnOpensCallbackTheBrowsersLoadsTellThePageNothing) {
  // A native caller's opening: the service has had no "open", so it has no callback to report to.
  platform::LogCapture capture;
  service->openForShareTarget("https://a.example.com/", "_blank");
  ASSERT_TRUE(screen());
  ASSERT_EQ(service->callbackId(), std::nullopt);
  platform::TestWebEngine& page = *browserEngine();
  EXPECT_TRUE(page.playNavigation(platform::URLRequest(iabtest::url("https://a.example.com/"))));
  page.playStart();
  page.playFinish();
  platform::runMainUntilIdle();
  page.playNavigation(platform::URLRequest(iabtest::url("https://a.example.com/broken")));
  page.playStart();
  page.playFail({platform::kURLErrorDomain, platform::kURLErrorCancelled, "cancelled", nullptr});
  service->close(shell::BridgeCommand());

  EXPECT_TRUE(answers().empty());
  // Nor is an answer tried and refused for want of a callback.
  EXPECT_FALSE(capture.contains("Invalid callback id received by sendPluginResult"))
      << testing::PrintToString(capture.lines());
  EXPECT_EQ(service->state(), BrowserState::Closed);
}

}  // namespace
}  // namespace inappbrowser
