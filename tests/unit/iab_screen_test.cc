// The browser screen's lifecycle: loading under the user-agent lock, closing, page feedback, and the
// rotation answers of the screen and of the navigation controller it is shown in.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Plugins/InAppBrowser/in_app_browser_navigation_controller.h"
#include "Plugins/InAppBrowser/in_app_browser_view_controller.h"
#include "Plugins/InAppBrowser/theme.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/shell/user_agent_util.h"
#include "platform/ui/application.h"
#include "platform/ui/test_web_engine.h"

namespace inappbrowser {
namespace {

using shell::UserAgentUtil;

// Dereferences the parse result without a check, so it takes only well-formed URL texts, as every
// caller here passes.
platform::URL pageURL(const std::string& text) { return *platform::URL::parse(text); }

// A request of a frame inside the page at `page`.
platform::URLRequest frameRequest(const std::string& text, const std::string& page) {
  platform::URLRequest request(pageURL(text));
  request.mainDocumentURL = pageURL(page);
  // Marked as a frame's request within `page`; the screen leaves its current URL alone for such
  // requests, as the tests check.
  request.mainFrame = false;
  return request;
}

// Records what the screen passes on, and answers every request with `allow`.
class RecordingNavigationDelegate : public InAppBrowserNavigationDelegate {
 public:
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView&, const platform::URLRequest& request,
                                                       platform::NavigationType) override {
    events.push_back("request " + request.url.absoluteString());
    // What this returns is what the test engine's playNavigation reports, so tests read refusal
    // straight from that call.
    return allow;
  }
  void webViewDidStartLoad(platform::WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(platform::WebView&) override {
    events.push_back("finish");
    // Reads the shared user agent at the moment the finish arrives, so a test can tell whether the
    // shell's agent was already back before the delegate heard.
    agentAtFinish = UserAgentUtil::userAgent().value_or("");
    // The screen is held weakly so the delegate does not keep it alive; its current URL is read at
    // the moment of the finish.
    if (const auto shown = screen.lock(); shown && shown->currentURL()) {
      finishURLs.push_back(shown->currentURL()->absoluteString());
    }
  }
  void webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) override {
    events.push_back("fail " + std::to_string(error.code));
  }
  void browserExit() override { events.push_back("exit"); }
  bool allow = true;
  std::vector<std::string> events;
  std::string agentAtFinish;
  // The screen whose current URL each finish is heard with, when one is set.
  std::weak_ptr<InAppBrowserViewController> screen;
  std::vector<std::string> finishURLs;
};

class RecordingOrientationDelegate : public shell::ScreenOrientationDelegate {
 public:
  // A fixed mask that differs from the screen's own answer, so the tests can see whose answer is
  // used.
  unsigned supportedInterfaceOrientations() override { return 24; }
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override {
    return orientation == platform::kOrientationLandscapeLeft;
  }
  // The opposite of the screen's own answer, which is true.
  bool shouldAutorotate() override { return false; }
};

class BrowserScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    // Work queued by an earlier test runs now, before the shared application, settings and lock
    // are reset, so it cannot land in this test.
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    platform::Settings::shared().clearOverrides();
    UserAgentUtil::resetForTesting();
    // The first agent is the one set while this screen loads; the second is the shell's agent, put
    // back for pages without a body.
    screen = InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions());
    screen->setNavigationDelegate(delegate);
  }
  void TearDown() override {
    // The screen goes before the queue is drained, so any work its destruction queues runs before
    // the shared state is reset.
    screen.reset();
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    UserAgentUtil::resetForTesting();
  }
  // engineOf can give null before the web view has loaded anything, as one test checks, so this is
  // used only after a load has started.
  platform::TestWebEngine& engine() { return *engines->engineOf(*screen->webView()); }

  // Declared first, so members are destroyed in reverse order: the screen, then the delegate, then
  // the engines.
  platform::ScopedTestWebEngine engines;
  std::shared_ptr<RecordingNavigationDelegate> delegate = std::make_shared<RecordingNavigationDelegate>();
  std::shared_ptr<InAppBrowserViewController> screen;
};

std::vector<std::string> loadedURLs(const platform::TestWebEngine& engine) {
  std::vector<std::string> urls;
  for (const auto& request : engine.loadedRequests()) urls.push_back(request.url.absoluteString());
  return urls;
}

TEST_F(BrowserScreenTest, TheFirstLoadTakesTheFreeLockAndLaterLoadsGoAtOnce) {
  screen->navigateTo(pageURL("https://a.example.com/"));
  EXPECT_EQ(loadedURLs(engine()), std::vector<std::string>{"https://a.example.com/"});
  // A token of 0 means no lock; the screen keeps the token it was granted.
  const long token = screen->userAgentLockToken();
  EXPECT_NE(token, 0);
  EXPECT_EQ(UserAgentUtil::holderToken(), token);
  EXPECT_EQ(engine().userAgent(), "browser agent");

  // The screen already holds the lock, so this load goes through at once, under the same token.
  screen->navigateTo(pageURL("https://b.example.com/"));
  EXPECT_EQ(loadedURLs(engine()), (std::vector<std::string>{"https://a.example.com/", "https://b.example.com/"}));
  EXPECT_EQ(screen->userAgentLockToken(), token);

  // Close gives the lock back and tells the delegate "exit", once.
  screen->close();
  EXPECT_EQ(screen->userAgentLockToken(), 0);
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"exit"});
}

TEST_F(BrowserScreenTest, WhileTheMainWebViewHoldsTheLockOnlyTheLatestURLWaits) {
  long mainToken = 0;
  // Stands in for the main web view: the lock is taken before the screen asks for it.
  UserAgentUtil::acquireLock([&](long token) { mainToken = token; });
  screen->navigateTo(pageURL("https://a.example.com/"));
  screen->navigateTo(pageURL("https://b.example.com/"));
  // Nothing is loaded while the lock is held elsewhere; the web view may not even have an engine
  // yet.
  EXPECT_TRUE(engines->engineOf(*screen->webView()) == nullptr || loadedURLs(engine()).empty());
  EXPECT_EQ(screen->userAgentLockToken(), 0);

  // Releasing hands the lock to the waiting screen, which loads only b, since the later URL
  // replaced a.
  UserAgentUtil::releaseLock(&mainToken);
  EXPECT_EQ(loadedURLs(engine()), std::vector<std::string>{"https://b.example.com/"});
  EXPECT_NE(screen->userAgentLockToken(), 0);
  EXPECT_EQ(UserAgentUtil::userAgent(), "browser agent");
}

TEST_F(BrowserScreenTest, AScreenClosedOrGoneBeforeItsTurnGivesTheLockBack) {
  long mainToken = 0;
  UserAgentUtil::acquireLock([&](long token) { mainToken = token; });
  screen->navigateTo(pageURL("https://a.example.com/"));
  // Closed while still waiting: when the main holder releases, the lock goes back to free and not
  // to the closed screen.
  screen->close();
  UserAgentUtil::releaseLock(&mainToken);
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
  EXPECT_TRUE(engines->engineOf(*screen->webView()) == nullptr || loadedURLs(engine()).empty());

  auto other = InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions());
  UserAgentUtil::acquireLock([&](long token) { mainToken = token; });
  other->navigateTo(pageURL("https://a.example.com/"));
  // Destroyed while waiting: the release below must again leave the lock free.
  other.reset();
  UserAgentUtil::releaseLock(&mainToken);
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);

  // A screen that goes while it holds the lock lets it go too.
  other = InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions());
  // The lock is free here, so this screen takes it at once.
  other->navigateTo(pageURL("https://a.example.com/"));
  EXPECT_NE(UserAgentUtil::holderToken(), 0);
  other.reset();
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
}

TEST_F(BrowserScreenTest, APageWithoutABodyGetsTheShellsAgentBackWhileTheScreenHoldsTheLock) {
  screen->navigateTo(pageURL("https://a.example.com/file.pdf"));
  // Only the page's body test gets an answer, "true"; every other script gets none.
  engine().setScriptResponder([](const std::string& script) -> std::optional<std::string> {
    return script == "document.body==null" ? std::optional<std::string>("true") : std::nullopt;
  });
  engine().playNavigation(platform::URLRequest(pageURL("https://a.example.com/file.pdf")));
  engine().playStart();
  engine().playFinish();
  // The delegate hears of the finish only once the page has answered, with the agent already back.
  EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "finish"), 0);
  // The body test's answer arrives through the main queue, so the finish is passed on only after
  // draining it.
  platform::runMainUntilIdle();
  EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "finish"), 1);
  EXPECT_EQ(delegate->agentAtFinish, "shell agent");
  EXPECT_EQ(UserAgentUtil::userAgent(), "shell agent");
  // The screen still holds the lock after putting the shell's agent back.
  EXPECT_NE(screen->userAgentLockToken(), 0);

  // A page that finishes as the screen closes: with no token left there is nothing to set.
  UserAgentUtil::setUserAgent("browser agent", screen->userAgentLockToken());
  platform::LogCapture capture;
  engine().playStart();
  engine().playFinish();
  // Closing before the queued body test answers drops the token: the later answer neither changes
  // the agent nor logs anything.
  screen->close();
  platform::runMainUntilIdle();
  EXPECT_EQ(UserAgentUtil::userAgent(), "browser agent");
  EXPECT_TRUE(capture.lines().empty());
}

// A finished page whose body test has not answered yet is heard of before whatever comes next about
// the page, with the URL it finished with; a frame's request changes nothing about the page.
TEST_F(BrowserScreenTest, AFinishIsPassedOnBeforeWhatFollowsItWithItsOwnURL) {
  struct Case {
    const char* what;
    std::function<void(InAppBrowserViewController&, platform::TestWebEngine&)> next;
    std::vector<std::string> events;
  };
  // Every case begins with the first page's request.
  const std::string a = "request https://a.example.com/";
  const Case cases[] = {
      {"the next page's request",
       [](InAppBrowserViewController&, platform::TestWebEngine& page) {
         page.playNavigation(platform::URLRequest(pageURL("https://b.example.com/")));
       },
       {a, "start", "finish", "request https://b.example.com/"}},
      {"the next page's start", [](InAppBrowserViewController&, platform::TestWebEngine& page) { page.playStart(); },
       {a, "start", "finish", "start"}},
      {"a failure",
       [](InAppBrowserViewController&, platform::TestWebEngine& page) {
         page.playFail(platform::Error{platform::kURLErrorDomain, platform::kURLErrorCancelled, "cancelled", nullptr});
       },
       {a, "start", "finish", "fail -999"}},
      {"the close", [](InAppBrowserViewController& shown, platform::TestWebEngine&) { shown.close(); },
       {a, "start", "finish", "exit"}},
      {"a frame's request",
       [](InAppBrowserViewController&, platform::TestWebEngine& page) {
         page.playNavigation(frameRequest("https://a.example.com/frame", "https://a.example.com/"));
       },
       {a, "start", "request https://a.example.com/frame", "finish"}},
  };
  // Each case gets a new screen and delegate, so events and finish URLs never carry over.
  for (const Case& c : cases) {
    const auto shown = InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions());
    const auto heard = std::make_shared<RecordingNavigationDelegate>();
    heard->screen = shown;
    shown->setNavigationDelegate(heard);
    shown->navigateTo(pageURL("https://a.example.com/"));
    platform::TestWebEngine& page = *engines->engineOf(*shown->webView());
    page.playNavigation(platform::URLRequest(pageURL("https://a.example.com/")));
    page.playStart();
    page.playFinish();
    // The next event comes before the queue is drained, while the finish is still waiting for the
    // body test.
    c.next(*shown, page);
    // Draining delivers the finish; the expected order shows whether it went out ahead of the next
    // event.
    platform::runMainUntilIdle();
    // A frame's request does not push the finish out early: it is heard first, and the finish only
    // when the queue drains.
    EXPECT_EQ(heard->events, c.events) << c.what;
    // The finish carries a's URL even in the case where b's request came before it was heard.
    EXPECT_EQ(heard->finishURLs, std::vector<std::string>{"https://a.example.com/"}) << c.what;
  }
}

TEST_F(BrowserScreenTest, TheLabelTheSpinnerAndTheItemsFollowThePage) {
  screen->navigateTo(pageURL("https://a.example.com/"));
  platform::TestWebEngine& page = engine();
  platform::LogCapture capture;

  // Returns the delegate's answer, true here.
  EXPECT_TRUE(page.playNavigation(platform::URLRequest(pageURL("https://a.example.com/"))));
  // The back and forward buttons take the engine's state when a load starts.
  page.setCanGoBack(true);
  page.playStart();
  EXPECT_EQ(screen->addressLabel()->text(), "Loading...");
  EXPECT_TRUE(screen->spinner()->isAnimating());
  EXPECT_TRUE(screen->backButton()->isEnabled());
  EXPECT_FALSE(screen->forwardButton()->isEnabled());
  // A frame's request leaves the recorded URL alone; a redirect of the page changes it.
  EXPECT_TRUE(page.playNavigation(frameRequest("https://ads.example.net/frame", "https://a.example.com/")));
  EXPECT_EQ(screen->currentURL(), pageURL("https://a.example.com/"));
  // A request of the page itself replaces the recorded URL, which the label shows after the
  // finish.
  page.playNavigation(platform::URLRequest(pageURL("https://a.example.com/home")));
  page.playFinish();
  platform::runMainUntilIdle();
  EXPECT_EQ(screen->addressLabel()->text(), "https://a.example.com/home");
  EXPECT_FALSE(screen->spinner()->isAnimating());
  // At a finish the spinner is also hidden, not only stopped.
  EXPECT_TRUE(screen->spinner()->isHidden());

  page.playNavigation(platform::URLRequest(pageURL("https://gone.example.com/")));
  page.playStart();
  // A failure shows "Load Error" and logs the code and description in the form checked below.
  page.playFail({platform::kURLErrorDomain, platform::kURLErrorCannotFindHost, "Could not find host", nullptr});
  EXPECT_EQ(screen->addressLabel()->text(), "Load Error");
  // The URL stays the failed request's URL.
  EXPECT_EQ(screen->currentURL(), pageURL("https://gone.example.com/"));
  EXPECT_FALSE(screen->spinner()->isAnimating());
  EXPECT_TRUE(capture.contains("webView:didFailLoadWithError - -1003: Could not find host"));
  page.setCanGoForward(true);
  page.playStart();
  EXPECT_EQ(screen->addressLabel()->text(), "Loading...");
  EXPECT_TRUE(screen->forwardButton()->isEnabled());

  // The delegate hears every request, frames included, and each start, finish and failure in
  // order.
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"request https://a.example.com/", "start",
                                      "request https://ads.example.net/frame",
                                      "request https://a.example.com/home", "finish",
                                      "request https://gone.example.com/", "start", "fail -1003", "start"}));

  // Each tap calls the engine's back or forward once.
  screen->backButton()->tap();
  screen->forwardButton()->tap();
  EXPECT_EQ(page.backCount(), 1);
  EXPECT_EQ(page.forwardCount(), 1);
}

TEST_F(BrowserScreenTest, WithoutANavigationDelegateEveryRequestIsRefused) {
  screen->navigateTo(pageURL("https://a.example.com/"));
  delegate->allow = false;
  // The delegate's refusal reaches the engine as false.
  EXPECT_FALSE(engine().playNavigation(platform::URLRequest(pageURL("https://a.example.com/x"))));
  delegate->allow = true;
  engine().playStart();
  screen->close();
  // With the delegate cleared after close, later requests are refused and the delegate hears
  // nothing more after "exit".
  screen->setNavigationDelegate({});
  // A page that still finishes after close shows no URL: close forgot it.
  engine().playFinish();
  // Close forgot the URL, so the late finish leaves the label empty.
  EXPECT_EQ(screen->addressLabel()->text(), "");
  EXPECT_FALSE(engine().playNavigation(platform::URLRequest(pageURL("https://a.example.com/y"))));
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"request https://a.example.com/x", "start", "exit"}));
}

TEST_F(BrowserScreenTest, CloseTellsTheDelegateAtOnceAndDismissesOnTheNextTurn) {
  auto presenter = std::make_shared<platform::ViewController>();
  presenter->view();
  auto navigation = InAppBrowserNavigationController::create(screen);
  presenter->presentViewController(navigation, false);
  // The navigation controller wraps the screen, so the screen reports the presenter as presenting
  // it.
  ASSERT_EQ(screen->presentingViewController(), presenter);
  // The screen has brought something up over itself: the browser itself still goes.
  auto over = std::make_shared<platform::ViewController>();
  screen->presentViewController(over, false);

  // Close tells the delegate at once; the presenter dismisses the navigation controller only when
  // the queue runs.
  screen->close();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"exit"});
  EXPECT_EQ(presenter->presentedViewController(), navigation);
  platform::runMainUntilIdle();
  EXPECT_EQ(presenter->presentedViewController(), nullptr);

  // A screen never presented closes without dismissing anything.
  auto hidden = InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions());
  platform::LogCapture capture;
  // Never presented: its close dismisses nothing and logs nothing.
  hidden->close();
  platform::runMainUntilIdle();
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(BrowserScreenTest, AppearingSetsTheLightStatusBarStyleAndUnloadingLetsTheLockGo) {
  screen->viewWillAppear(false);
  EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::LightContent);
  screen->navigateTo(pageURL("https://a.example.com/"));
  // Unloading lets the lock go and loads one empty HTML page into the web view.
  screen->viewDidUnload();
  EXPECT_EQ(UserAgentUtil::holderToken(), 0);
  ASSERT_EQ(engine().loadedHTML().size(), 1u);
  EXPECT_EQ(engine().loadedHTML()[0].html, "");
}

TEST_F(BrowserScreenTest, TheScreenAndItsNavigationControllerAnswerRotationAlike) {
  auto navigation = InAppBrowserNavigationController::create(screen);
  // The navigation controller asks the screen, so both give the same answers.
  navigation->setOrientationDelegate(screen);
  const unsigned portrait = platform::orientationMaskOf(platform::kOrientationPortrait);
  // The portrait mask is 2, so this mask alone means portrait only.
  EXPECT_EQ(portrait, 2u);
  for (platform::ViewController* controller : {static_cast<platform::ViewController*>(screen.get()),
                                               static_cast<platform::ViewController*>(navigation.get())}) {
    EXPECT_TRUE(controller->shouldAutorotate());
    EXPECT_EQ(controller->supportedInterfaceOrientations(), portrait);
    // With no shell delegate the single-orientation question is answered yes, even for landscape.
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(platform::kOrientationLandscapeRight));
  }
  auto shellAnswers = std::make_shared<RecordingOrientationDelegate>();
  // Once set, the screen passes every question on to the shell's delegate, and the navigation
  // controller follows through the screen.
  screen->setOrientationDelegate(shellAnswers);
  for (platform::ViewController* controller : {static_cast<platform::ViewController*>(screen.get()),
                                               static_cast<platform::ViewController*>(navigation.get())}) {
    EXPECT_FALSE(controller->shouldAutorotate());
    EXPECT_EQ(controller->supportedInterfaceOrientations(), 24u);
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(platform::kOrientationLandscapeLeft));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(platform::kOrientationPortrait));
  }
  // A delegate that goes away reads as none.
  shellAnswers.reset();
  EXPECT_EQ(navigation->supportedInterfaceOrientations(), portrait);
}

TEST_F(BrowserScreenTest, TheNavigationControllerLaysARedStripOverTheStatusBar) {
  auto navigation = InAppBrowserNavigationController::create(screen);
  const auto view = navigation->view();
  ASSERT_FALSE(view->subviews().empty());
  // The screen's view is the first subview and the strip the last, so the strip lies over it.
  EXPECT_EQ(view->subviews().front(), screen->view());
  auto strip = std::dynamic_pointer_cast<platform::Toolbar>(view->subviews().back());
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->frame(), platform::Application::shared().statusBarFrame());
  // The status bar frame used here is 20 points high.
  EXPECT_EQ(strip->frame().height, 20);
  EXPECT_EQ(strip->barTintColor(), kThemeRed);
  EXPECT_FALSE(strip->isTranslucent());
  EXPECT_EQ(strip->barStyle(), platform::BarStyle::Default);
  EXPECT_EQ(strip->autoresizingMask(), 0u);

  // Hidden status bar: a controller built now gets a strip of zero size.
  platform::Application::shared().setStatusBarHidden(true);
  auto second = InAppBrowserNavigationController::create(
      InAppBrowserViewController::create("browser agent", "shell agent", InAppBrowserOptions()));
  auto hiddenStrip = second->view()->subviews().back();
  EXPECT_EQ(hiddenStrip->frame().size(), (platform::Size{0, 0}));
}

}  // namespace
}  // namespace inappbrowser
