// The in-app browser service over the shell: its states, the routing of "open", its events to the
// page, the cookie clearing of its options, and the status bar.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/InAppBrowser/in_app_browser_navigation_controller.h"
#include "iab_test_support.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/notifications.h"

namespace inappbrowser {
namespace {

using iabtest::url;
using nlohmann::json;

// Fixture over iabtest::BrowserTest, whose SetUp builds the WebHostViewController, plays the start
// page through the main engine and fetches the shell's InAppBrowser as `service`; this class adds
// only a way to reach what the host presents.
class InAppBrowserServiceTest : public iabtest::BrowserTest {
 protected:
  // The controller the shell presents, once the presentation has run.
  std::shared_ptr<InAppBrowserNavigationController> presented() const {
    // dynamic_pointer_cast yields null both when nothing is presented and when the host presents
    // something else, so tests can compare the result with nullptr.
    return std::dynamic_pointer_cast<InAppBrowserNavigationController>(host->presentedViewController());
  }
};

// Opens nothing: the system has no handler for any URL.
class RefusingOpener : public platform::URLOpener {
 public:
  // Installed through ScopedURLOpener so that "_system" URLs take the path where the URL is posted
  // as kOpenURLNotification instead of being recorded by the RecordingOpener.
  bool canOpenURL(const platform::URL&) override { return false; }
  bool openURL(const platform::URL&) override { return false; }
};

// Each step acts, checks the state at once, then drains the main queue and checks the
// presentation, so both the synchronous state and the presentation of a later turn are covered.
TEST_F(InAppBrowserServiceTest, WalksItsStatesAsThePageDrivesIt) {
  struct Step {
    const char* what;
    std::function<void()> act;
    BrowserState state;
    const char* logLine;  // the line the step writes, or nullptr
    // Whether a navigation controller is presented after runMainUntilIdle; the presentation runs
    // on a later main-queue turn, so it cannot be checked right after the action.
    bool presentedAfterTurn;
  };
  // Steps depend on the state the earlier ones leave: "show when closed" comes after two closes
  // and is refused with its log line; "a new main page" ends the browser opened two steps before;
  // the final reset then finds it closed and logs the same line as a second close.
  const Step steps[] = {
      {"open hidden", [&] { run("open", {"https://a.example.com/", "_blank", "hidden=yes"}); },
       BrowserState::LoadedNotShown, nullptr, false},
      {"show", [&] { run("show", json::array()); }, BrowserState::Shown, nullptr, true},
      {"show again", [&] { run("show", json::array()); }, BrowserState::Shown,
       "Tried to show IAB while already shown", true},
      {"close", [&] { run("close", json::array()); }, BrowserState::Closed, nullptr, false},
      {"close again", [&] { run("close", json::array()); }, BrowserState::Closed,
       "IAB.close() called but it was already closed.", false},
      {"show when closed", [&] { run("show", json::array()); }, BrowserState::Closed,
       "Tried to show IAB after it was closed.", false},
      {"open", [&] { run("open", {"https://a.example.com/", "_blank"}); }, BrowserState::Shown, nullptr, true},
      {"open while shown", [&] { run("open", {"https://b.example.com/", "_blank"}, "InAppBrowser2"); },
       BrowserState::Shown, "Tried to show IAB while already shown", true},
      {"a new main page", [&] { mainEngine->playStart(); }, BrowserState::Closed, nullptr, false},
      {"a reset with nothing open", [&] { service->onReset(); }, BrowserState::Closed,
       "IAB.close() called but it was already closed.", false},
  };
  for (const Step& step : steps) {
    // A fresh capture for each step, so contains() sees only the lines written by that step's
    // action.
    platform::LogCapture capture;
    step.act();
    EXPECT_EQ(service->state(), step.state) << step.what;
    if (step.logLine) {
      EXPECT_TRUE(capture.contains(step.logLine)) << step.what;
    }
    platform::runMainUntilIdle();
    EXPECT_EQ(presented() != nullptr, step.presentedAfterTurn) << step.what;
    // Guarded by presented() so that a failed expectation above does not lead to a null
    // dereference.
    if (step.presentedAfterTurn && presented()) {
      EXPECT_EQ(presented()->topViewController(), screen()) << step.what;
    }
  }
}

TEST_F(InAppBrowserServiceTest, ASecondOpenWhileShownLoadsTheNewPageAndMovesTheEvents) {
  run("open", {"https://a.example.com/", "_blank"});
  platform::runMainUntilIdle();
  const auto first = screen();
  // Discards the first open's answers by moving the fixture's read position past them.
  answers();
  run("open", {"https://b.example.com/", "_blank"}, "InAppBrowser2");
  // The same screen object is reused; the second open loads into it instead of building a new one.
  EXPECT_EQ(screen(), first);
  const std::vector<iabtest::Answer> replies = answers();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].callbackId, "InAppBrowser2");
  EXPECT_EQ(replies[0].status, 1);
  // keepCallback stays true so that later page events can arrive on the same callback.
  EXPECT_TRUE(replies[0].keepCallback);
  EXPECT_EQ(browserEngine()->loadedRequests().back().url, url("https://b.example.com/"));

  // An event after the second open goes to InAppBrowser2, not to the first open's InAppBrowser1.
  browserEngine()->playNavigation(platform::URLRequest(url("https://b.example.com/")));
  const std::vector<iabtest::Answer> events = answers();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].callbackId, "InAppBrowser2");
}

TEST_F(InAppBrowserServiceTest, ACloseBeforeThePresentationRunsMeansItNeverRuns) {
  run("open", {"https://a.example.com/", "_blank"});
  // The state is Shown before any main-queue turn, while the presentation itself is still pending.
  EXPECT_EQ(service->state(), BrowserState::Shown);
  run("close", json::array());
  platform::runMainUntilIdle();
  EXPECT_EQ(host->presentedViewController(), nullptr);
  EXPECT_EQ(service->state(), BrowserState::Closed);

  // Nor does a closed screen come up when a new one was opened hidden before the turn.
  run("open", {"https://a.example.com/", "_blank"});
  run("close", json::array());
  // The screen closed just before the turn must not be presented, and the hidden open leaves the
  // state at LoadedNotShown.
  run("open", {"https://b.example.com/", "_blank", "hidden=yes"});
  platform::runMainUntilIdle();
  EXPECT_EQ(host->presentedViewController(), nullptr);
  EXPECT_EQ(service->state(), BrowserState::LoadedNotShown);
}

TEST_F(InAppBrowserServiceTest, ThePresentationWrapsTheScreenAsTheOptionsSay) {
  // Options come as one comma-separated string of key=value pairs.
  run("open", {"https://a.example.com/", "_blank",
               "presentationstyle=PageSheet,transitionstyle=crossdissolve,closebuttoncaption=Fertig"});
  platform::runMainUntilIdle();
  const auto navigation = presented();
  ASSERT_TRUE(navigation);
  EXPECT_TRUE(navigation->isNavigationBarHidden());
  // Orientation questions pass from the navigation controller to the screen and from the screen to
  // the host.
  EXPECT_EQ(navigation->orientationDelegate(), screen());
  EXPECT_EQ(screen()->orientationDelegate(), host);
  EXPECT_EQ(screen()->navigationDelegate(), service);
  EXPECT_EQ(screen()->modalPresentationStyle(), platform::ModalPresentationStyle::PageSheet);
  EXPECT_EQ(screen()->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
  // The transition style is set on both the screen and its wrapping navigation controller.
  EXPECT_EQ(navigation->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
  EXPECT_EQ(screen()->closeButton()->title(), "Fertig");

  // The close button ends the browser as "close" does, and the presentation goes on the next turn.
  answers();
  screen()->closeButton()->tap();
  EXPECT_EQ(eventTypes(), std::vector<std::string>{"exit"});
  // Still presented right after the tap, because the dismissal waits for the next main-queue turn.
  EXPECT_TRUE(presented());
  platform::runMainUntilIdle();
  EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(InAppBrowserServiceTest, ReusedScreenTakesEachOpeningsSettingsButKeepsWhatOnlyOptionsSwitchOn) {
  run("open", {"https://a.example.com/", "_blank",
               "enableviewportscale=no,mediaplaybackrequiresuseraction=yes,allowinlinemediaplayback=yes,"
               "keyboarddisplayrequiresuseraction=no,suppressesincrementalrendering=yes,disallowoverscroll=yes,"
               "closebuttoncaption=Back,toolbarposition=top"});
  // Settings are read back from the screen's web view and compared with what the test engine
  // received.
  platform::WebViewSettings settings = screen()->webView()->settings();
  // enableviewportscale=no turns scalesPageToFit off.
  EXPECT_FALSE(settings.scalesPageToFit);
  EXPECT_TRUE(settings.mediaPlaybackRequiresUserAction);
  EXPECT_TRUE(settings.allowsInlineMediaPlayback);
  EXPECT_FALSE(settings.keyboardDisplayRequiresUserAction);
  EXPECT_TRUE(settings.suppressesIncrementalRendering);
  // disallowoverscroll=yes turns bounces off.
  EXPECT_FALSE(settings.bounces);
  EXPECT_EQ(browserEngine()->settings(), settings);

  // Only toolbarposition is given, so the other settings take their defaults.
  run("open", {"https://b.example.com/", "_blank", "toolbarposition=bottom"});
  settings = screen()->webView()->settings();
  // scalesPageToFit, mediaPlaybackRequiresUserAction and keyboardDisplayRequiresUserAction return
  // to their defaults on the second open.
  EXPECT_TRUE(settings.scalesPageToFit);
  EXPECT_FALSE(settings.mediaPlaybackRequiresUserAction);
  EXPECT_TRUE(settings.keyboardDisplayRequiresUserAction);
  // bounces stays off: disallowoverscroll can only switch it off, and an opening that leaves the
  // option out does not switch it back on.
  EXPECT_FALSE(settings.bounces);
  // The caption from the first opening is kept when the second gives none.
  EXPECT_EQ(screen()->closeButton()->title(), "Back");
  // The screen's own layout keeps the position it was built with.
  EXPECT_TRUE(screen()->browserOptions().toolbarAtTop());
}

TEST_F(InAppBrowserServiceTest, ASecondOpenPassesItsToolbarPositionToTheLayout) {
  run("open", {"https://a.example.com/", "_blank", "toolbar=no"});
  // Bounds are taken before the second open so the expected frames can be derived from them.
  const platform::Rect b = screen()->view()->bounds();
  run("open", {"https://b.example.com/", "_blank", "toolbar=yes,toolbarposition=top"});
  const platform::Rect toolbarFrame = screen()->toolbar()->frame();
  EXPECT_FALSE(screen()->toolbar()->isHidden());
  // Shown again where it was built; only the web view makes room for it at the top.
  EXPECT_EQ(toolbarFrame.y, b.height - 44);
  // For bounds {0, 0, 320, 480} this expects the toolbar at y 436 and the web view at {0, 44, 320,
  // 415}.
  EXPECT_EQ(screen()->webView()->frame(), (platform::Rect{b.x, b.y + 44, b.width, b.height - 65}));
  // The screen was built with the first opening's options; the web view follows the new position.
  EXPECT_FALSE(screen()->browserOptions().toolbarAtTop());
}

TEST_F(InAppBrowserServiceTest, OpenRoutesEachTargetAndAnswersOnce) {
  // The web application's current page, on a whitelisted host.
  mainEngine->playNavigation(platform::URLRequest(url("https://app.example.com/app/index.html")));
  std::optional<std::string> posted;
  // The observation lives for the whole test and records the URL of each kOpenURLNotification.
  platform::Observation observation = platform::NotificationCenter::defaultCenter().observe(
      shell::kOpenURLNotification, [&](const platform::Notification& n) {
        if (const auto* u = n.objectAs<platform::URL>()) posted = u->absoluteString();
      });

  struct Case {
    json arguments;
    const char* loadedInMainWebView;  // or nullptr
    const char* loadedInBrowser;
    const char* openedInSystem;
  };
  // A missing target, a null target and a non-string target (42) all load in the main web view as
  // "_self" does; URLs on the store's host go to the system for both "_blank" and "_self".
  const Case cases[] = {
      {{"page2.html"}, "https://app.example.com/app/page2.html", nullptr, nullptr},
      {{"../other.html?q=1", nullptr}, "https://app.example.com/other.html?q=1", nullptr, nullptr},
      {{"/root.html", 42}, "https://app.example.com/root.html", nullptr, nullptr},
      // The whitelist refuses it: the in-app browser shows it instead.
      {{"https://elsewhere.example.org/x", "_self"}, nullptr, "https://elsewhere.example.org/x", nullptr},
      {{"https://b.example.org/", "_SELF"}, nullptr, "https://b.example.org/", nullptr},
      {{"https://itunes.apple.com/app/id1", "_blank"}, nullptr, nullptr, "https://itunes.apple.com/app/id1"},
      {{"https://itunes.apple.com/app/id2", "_self"}, nullptr, nullptr, "https://itunes.apple.com/app/id2"},
      // The store's host is compared as written.
      {{"https://ITUNES.apple.com/app/id3", "_blank"}, nullptr, "https://ITUNES.apple.com/app/id3", nullptr},
      {{"mailto:someone@example.com", "_system"}, nullptr, nullptr, "mailto:someone@example.com"},
  };
  for (const Case& c : cases) {
    // The count is taken first so each case checks only the load it caused itself.
    const std::size_t mainLoads = mainEngine->loadedRequests().size();
    opener->opened.clear();
    // Discards answers left over from the previous case, including its close.
    answers();
    run("open", c.arguments);
    const std::string what = c.arguments.dump();
    if (c.loadedInMainWebView) {
      ASSERT_EQ(mainEngine->loadedRequests().size(), mainLoads + 1) << what;
      EXPECT_EQ(mainEngine->loadedRequests().back().url.absoluteString(), c.loadedInMainWebView) << what;
    } else {
      EXPECT_EQ(mainEngine->loadedRequests().size(), mainLoads) << what;
    }
    // Collected before a close, whose exit event would be a second answer on the same callback.
    const std::vector<iabtest::Answer> replies = answers();
    ASSERT_EQ(replies.size(), 1u) << what;
    EXPECT_EQ(replies[0].callbackId, "InAppBrowser1") << what;
    EXPECT_EQ(replies[0].status, 1) << what;
    EXPECT_EQ(replies[0].message, nullptr) << what;
    EXPECT_TRUE(replies[0].keepCallback) << what;
    if (c.loadedInBrowser) {
      ASSERT_NE(browserEngine(), nullptr) << what;
      EXPECT_EQ(browserEngine()->loadedRequests().back().url.absoluteString(), c.loadedInBrowser) << what;
      // Closing here means the next case starts with no browser; the following answers() discards
      // the exit event.
      run("close", json::array());
      answers();
    } else {
      // Expects that the close of an earlier case has dropped its screen and that this case built
      // none.
      EXPECT_EQ(screen(), nullptr) << what;
    }
    // The recording opener must have received exactly this case's system URL, or nothing at all.
    EXPECT_EQ(opener->opened, c.openedInSystem ? std::vector<std::string>{c.openedInSystem}
                                               : std::vector<std::string>{})
        << what;
  }

  // What the system cannot open goes to the page's open-URL handler.
  testsupport::ScopedURLOpener refusing(std::make_shared<RefusingOpener>());
  run("open", {"myapp://share?x=1", "_system"});
  EXPECT_EQ(posted, "myapp://share?x=1");
  // The open is still answered with status 1 although the system opened nothing.
  EXPECT_EQ(answers().at(0).status, 1);
}

TEST_F(InAppBrowserServiceTest, TheAppStoreHostIsASetting) {
  // The override replaces the default store host, so the default host no longer counts as the
  // store's.
  platform::Settings::shared().setOverride("app_store_host", "apps.example.com");
  EXPECT_TRUE(service->isSystemUrl(url("https://apps.example.com/app/1")));
  EXPECT_FALSE(service->isSystemUrl(url("https://itunes.apple.com/app/1")));
  // A URL without a host is never the store's, even with an empty setting.
  platform::Settings::shared().setOverride("app_store_host", "");
  // "page.html" has no host, and an empty setting must not match that empty host.
  EXPECT_FALSE(service->isSystemUrl(url("page.html")));
}

TEST_F(InAppBrowserServiceTest, BadArgumentsGetTheirAnswerAndNothingBreaks) {
  struct Case {
    json arguments;
    int status;
    json message;
  };
  const Case cases[] = {
      {json::array(), 9, "incorrect number of arguments"},
      {{nullptr, "_blank"}, 9, "incorrect number of arguments"},
      {{42}, 9, "incorrect number of arguments"},
      {json::array({json::array({"https://a.example.com/"})}), 9, "incorrect number of arguments"},
      // A text that is no URL: answered as any given URL, logged, and nothing opens.
      {{"a\x01b"}, 1, nullptr},
      {{"https://a.example.com/", "_blank", 17}, 1, nullptr},
      {{"https://a.example.com/", "_blank", std::string(100000, '=')}, 1, nullptr},
  };
  for (const Case& c : cases) {
    platform::LogCapture capture;
    run("open", c.arguments);
    const std::vector<iabtest::Answer> replies = answers();
    // The dump is cut to 80 characters because one case carries a 100000-character options string.
    ASSERT_EQ(replies.size(), 1u) << c.arguments.dump().substr(0, 80);
    EXPECT_EQ(replies[0].status, c.status) << c.arguments.dump().substr(0, 80);
    EXPECT_EQ(replies[0].message, c.message) << c.arguments.dump().substr(0, 80);
    EXPECT_TRUE(replies[0].keepCallback);
    // Closing after each case keeps a browser opened by one case from affecting the next.
    run("close", json::array());
    answers();
  }
  // None of the bad arguments reached the system opener.
  EXPECT_EQ(opener->opened, std::vector<std::string>{});
}

TEST_F(InAppBrowserServiceTest, ShareMenuEntryWorksOnAPlainObjectWithoutTheShell) {
  InAppBrowser plain;
  // The "_system" URL goes to the opener, while the empty URL opens nothing, so only two URLs are
  // expected.
  plain.openForShareTarget("https://share.example.com/a?b=1", "_system");
  plain.openForShareTarget("", "_system");
  auto made = std::make_shared<InAppBrowser>();
  // A "_blank" URL on the store's host goes to the system even without the shell.
  made->openForShareTarget("https://itunes.apple.com/app/9", "_blank");
  EXPECT_EQ(opener->opened,
            (std::vector<std::string>{"https://share.example.com/a?b=1", "https://itunes.apple.com/app/9"}));

  // Without a base a relative URL stays as it is; what the system cannot open goes to the page.
  testsupport::ScopedURLOpener refusing(std::make_shared<RefusingOpener>());
  std::optional<std::string> posted;
  platform::Observation observation = platform::NotificationCenter::defaultCenter().observe(
      shell::kOpenURLNotification, [&](const platform::Notification& n) {
        if (const auto* u = n.objectAs<platform::URL>()) posted = u->absoluteString();
      });
  // With no current page to resolve against, the relative URL is posted unchanged.
  plain.openForShareTarget("page.html", "_system");
  EXPECT_EQ(posted, "page.html");

  // The other targets need the shell: logged, and nothing opens.
  platform::LogCapture capture;
  plain.openForShareTarget("https://a.example.com/", "_blank");
  made->openForShareTarget("https://a.example.com/", "_self");
  EXPECT_EQ(plain.inAppBrowserViewController(), nullptr);
  EXPECT_EQ(made->inAppBrowserViewController(), nullptr);
  // One log line for each refused call.
  EXPECT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(shell::UserAgentUtil::holderToken(), 0);

  // On the shell's own service it neither answers nor takes over the open's callback.
  run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser5");
  answers();
  // Called on the service that an open has already set up.
  service->openForShareTarget("https://b.example.com/", "_blank");
  // The open's callback id stays in place after the share-target call.
  EXPECT_EQ(service->callbackId(), "InAppBrowser5");
  EXPECT_TRUE(answers().empty());
}

TEST_F(InAppBrowserServiceTest, TopLevelLoadsOfTheBrowserReachTheOpensCallback) {
  run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser3");
  const std::vector<iabtest::Answer> reply = answers();
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].message, nullptr);

  platform::TestWebEngine& page = *browserEngine();
  // playNavigation returns whether the screen lets the navigation go ahead; after the close below
  // it returns false.
  EXPECT_TRUE(page.playNavigation(platform::URLRequest(url("https://a.example.com/"))));
  EXPECT_TRUE(page.playNavigation(platform::URLRequest(url("https://a.example.com/moved"))));
  page.playStart();
  // A frame's request loads and tells the page nothing.
  EXPECT_TRUE(page.playNavigation(iabtest::frameRequest("https://ads.example.net/f", "https://a.example.com/moved")));
  page.playFinish();
  // The page answers the screen's question about its body before the delegate hears of the finish.
  platform::runMainUntilIdle();
  page.playNavigation(platform::URLRequest(url("https://a.example.com/broken")));
  page.playStart();
  // The failure is played for the /broken navigation, so the loaderror carries that URL.
  page.playFail({platform::kURLErrorDomain, platform::kURLErrorCancelled, "cancelled", nullptr});

  const std::vector<iabtest::Answer> events = answers();
  // Five answers: a loadstart for each of the two top-level navigations, the loadstop, one for the
  // /broken navigation that is not checked here, and the loaderror; the frame request adds none.
  ASSERT_EQ(events.size(), 5u);
  for (const iabtest::Answer& event : events) {
    EXPECT_EQ(event.callbackId, "InAppBrowser3");
    EXPECT_TRUE(event.keepCallback);
  }
  EXPECT_EQ(events[0].message, (json{{"type", "loadstart"}, {"url", "https://a.example.com/"}}));
  EXPECT_EQ(events[1].message, (json{{"type", "loadstart"}, {"url", "https://a.example.com/moved"}}));
  // loadstop carries the URL the screen recorded, not the frame's.
  EXPECT_EQ(events[2].status, 1);
  EXPECT_EQ(events[2].message, (json{{"type", "loadstop"}, {"url", "https://a.example.com/moved"}}));
  EXPECT_EQ(events[4].status, 9);
  // The code and message are the ones given to playFail.
  EXPECT_EQ(events[4].message, (json{{"type", "loaderror"},
                                     {"url", "https://a.example.com/broken"},
                                     {"code", -999},
                                     {"message", "cancelled"}}));

  // One exit closes the callback; the old screen reaches nothing after it.
  const auto old = screen();
  platform::TestWebEngine* oldPage = browserEngine();
  // Two closes and a reset still produce a single exit, because the first close clears the
  // callback.
  run("close", json::array());
  run("close", json::array());
  service->onReset();
  const std::vector<iabtest::Answer> exits = answers();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].message, (json{{"type", "exit"}}));
  EXPECT_EQ(exits[0].status, 1);
  // keepCallback false ends the page's callback; callbackId() then reports none.
  EXPECT_FALSE(exits[0].keepCallback);
  EXPECT_EQ(service->callbackId(), std::nullopt);
  // The old engine's late navigation is refused, and its start and finish produce no answers.
  EXPECT_FALSE(oldPage->playNavigation(platform::URLRequest(url("https://a.example.com/late"))));
  oldPage->playStart();
  oldPage->playFinish();
  EXPECT_TRUE(answers().empty());
}

TEST_F(InAppBrowserServiceTest, AnOpenWithoutAURLStillTakesTheEventsOfTheOpenBrowser) {
  run("open", {"https://a.example.com/", "_blank"}, "InAppBrowser3");
  // The argument-less open is answered with status 9, yet it moves the callback, so the exit goes
  // to InAppBrowser4.
  run("open", json::array(), "InAppBrowser4");
  answers();
  run("close", json::array());
  const std::vector<iabtest::Answer> exits = answers();
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].callbackId, "InAppBrowser4");
}

TEST_F(InAppBrowserServiceTest, AnInvalidCallbackGetsNothingAndTheBrowserWorksAsUsual) {
  // With the callback id "INVALID", nothing is answered: not the open, not the page events, not
  // the exit.
  run("open", {"https://a.example.com/", "_blank"}, "INVALID");
  browserEngine()->playNavigation(platform::URLRequest(url("https://a.example.com/")));
  browserEngine()->playStart();
  browserEngine()->playFinish();
  run("close", json::array());
  EXPECT_TRUE(answers().empty());
  // The close still clears the callback id and ends in Closed.
  EXPECT_EQ(service->callbackId(), std::nullopt);
  EXPECT_EQ(service->state(), BrowserState::Closed);
}

TEST_F(InAppBrowserServiceTest, TheStatusBarStyleIsPutBackOnlyWhenOneWasSaved) {
  platform::Application& application = platform::Application::shared();
  run("open", {"https://a.example.com/", "_blank"});
  // The open records the application's current style before the presentation runs.
  EXPECT_EQ(service->previousStatusBarStyle(), 0);
  platform::runMainUntilIdle();
  // The style is changed only when the screen appears, which happens on the next turn.
  EXPECT_EQ(application.statusBarStyle(), platform::StatusBarStyle::LightContent);
  run("close", json::array());
  // The close puts back the recorded style and clears the record to kNoSavedStatusBarStyle.
  EXPECT_EQ(application.statusBarStyle(), platform::StatusBarStyle::Default);
  EXPECT_EQ(service->previousStatusBarStyle(), InAppBrowser::kNoSavedStatusBarStyle);

  // A browser that was never shown leaves the style alone.
  run("open", {"https://a.example.com/", "_blank", "hidden=yes"});
  // Set after the hidden open; the close must leave it as it is.
  application.setStatusBarStyle(platform::StatusBarStyle::LightContent);
  run("close", json::array());
  EXPECT_EQ(application.statusBarStyle(), platform::StatusBarStyle::LightContent);

  // Before 7.0 the style is neither set on appearing nor put back.
  platform::Settings::shared().setOverride(platform::kSettingSystemVersion, "6.1");
  run("open", {"https://a.example.com/", "_blank"});
  // The recorded value differs from the first open's because the application's style was still
  // LightContent when this open ran.
  EXPECT_EQ(service->previousStatusBarStyle(), 1);
  platform::runMainUntilIdle();
  // Set after the presentation, so the check below shows that the close did not put back the
  // recorded style.
  application.setStatusBarStyle(platform::StatusBarStyle::Default);
  run("close", json::array());
  EXPECT_EQ(application.statusBarStyle(), platform::StatusBarStyle::Default);
  // The record is cleared all the same.
  EXPECT_EQ(service->previousStatusBarStyle(), InAppBrowser::kNoSavedStatusBarStyle);
}

TEST_F(InAppBrowserServiceTest, CookieOptionsClearTheSharedStoreButNeverTheApplicationsFileCookies) {
  platform::CookieStore& store = platform::CookieStore::shared();
  const auto later = std::chrono::system_clock::now() + std::chrono::hours(24);
  const auto addAll = [&] {
    // "kept" and "file" have an expiry a day ahead; the two with std::nullopt have no expiry and
    // are the session cookies.
    store.setCookie({"kept", "1", ".example.com", "/", later, false, false});
    store.setCookie({"session", "1", ".example.com", "/", std::nullopt, false, false});
    // Cookies on ".^filecookies^" are the ones the test name calls the application's file cookies;
    // neither clearing option removes them.
    store.setCookie({"file", "1", ".^filecookies^", "/", later, false, false});
    store.setCookie({"fileSession", "1", ".^filecookies^", "/", std::nullopt, false, false});
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (const platform::Cookie& cookie : store.cookies()) out.push_back(cookie.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  addAll();
  // Guards the test: if the store dropped a cookie, the expectations below would prove nothing.
  ASSERT_EQ(names().size(), 4u) << "the store must keep all four cookies for this test";

  // Routes that do not reach the in-app browser clear nothing.
  run("open", {"https://itunes.apple.com/app/1", "_blank", "clearcache=yes"});
  mainEngine->playNavigation(platform::URLRequest(url("https://app.example.com/")));
  run("open", {"https://app.example.com/x", "_self", "clearcache=yes"});
  EXPECT_EQ(names().size(), 4u);

  // clearsessioncache removes only the session cookie without an expiry on example.com.
  run("open", {"https://a.example.com/", "_blank", "clearsessioncache=yes"});
  EXPECT_EQ(names(), (std::vector<std::string>{"file", "fileSession", "kept"}));
  // Also into a screen that exists already.
  run("open", {"https://b.example.com/", "_blank", "clearcache=yes"});
  EXPECT_EQ(names(), (std::vector<std::string>{"file", "fileSession"}));

  // A "_self" URL that the whitelist refuses opens in the browser, and clears as the browser does.
  run("close", json::array());
  // The cookies are added again so the third route starts from the same four.
  addAll();
  ASSERT_EQ(names().size(), 4u);
  // The whitelist refuses this host, so the "_self" open reaches the browser, as the loaded
  // request confirms.
  run("open", {"https://elsewhere.example.org/", "_self", "clearcache=yes"});
  ASSERT_NE(browserEngine(), nullptr);
  EXPECT_EQ(browserEngine()->loadedRequests().back().url.absoluteString(), "https://elsewhere.example.org/");
  EXPECT_EQ(names(), (std::vector<std::string>{"file", "fileSession"}));
}

TEST_F(InAppBrowserServiceTest, ANewMainPageClosesTheBrowserWithItsExit) {
  run("open", {"https://a.example.com/", "_blank"});
  platform::runMainUntilIdle();
  ASSERT_TRUE(presented());
  answers();
  // A navigation followed by a start on the main engine counts as a new main page and must end the
  // browser.
  mainEngine->playNavigation(platform::URLRequest(url("https://app.example.com/next.html")));
  mainEngine->playStart();
  // The exit is sent at once and the state is Closed, while the dismissal waits for the next
  // main-queue turn.
  EXPECT_EQ(eventTypes(), std::vector<std::string>{"exit"});
  EXPECT_EQ(service->state(), BrowserState::Closed);
  platform::runMainUntilIdle();
  EXPECT_EQ(host->presentedViewController(), nullptr);
  // Expects UserAgentUtil's holder token to be back at 0 after the browser has closed.
  EXPECT_EQ(shell::UserAgentUtil::holderToken(), 0);
}

}  // namespace
}  // namespace inappbrowser
