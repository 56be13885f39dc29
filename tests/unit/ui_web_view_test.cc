// The web view model over the test engine: calls reach the engine, the engine's events reach the
// delegate, and only an allowed top-level navigation becomes the web view's request.

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/ui/headless_face.h"
#include "platform/ui/test_web_engine.h"
#include "platform/ui/web_view.h"

namespace platform {
namespace {

// Builds a request from URL text that must parse. mainFrame defaults to true, so a request counts
// as top-level unless a test passes false, as the frame navigation below does.
URLRequest requestFor(const std::string& text, bool mainFrame = true) {
  URLRequest request(URL::parse(text).value());
  request.mainFrame = mainFrame;
  return request;
}

// Records the delegate calls in order; refuses the URLs it is told to.
class WebViewEventDelegate : public WebViewDelegate {
 public:
  // One entry per delegate call in call order: "should <url> <type>", "start", "finish" or "fail
  // <code>".
  std::vector<std::string> calls;
  // Absolute URL strings that the decision call answers false for; every other URL is allowed.
  std::vector<std::string> refused;
  bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const URLRequest& request,
                                                       NavigationType type) override {
    // The navigation type is recorded as its integer, so expectations read 0 for a clicked link
    // and 5 for the navigations that auto load plays for loadRequest and loadHTMLString.
    calls.push_back("should " + request.url.absoluteString() + " " + std::to_string(static_cast<int>(type)));
    return std::find(refused.begin(), refused.end(), request.url.absoluteString()) == refused.end();
  }
  void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
  void webViewDidFailLoadWithError(WebView&, const Error& error) override {
    calls.push_back("fail " + std::to_string(error.code));
  }
};

// Runs the main queue until idle before and after each test, so no turn queued by one test runs
// during another.
class WebViewTest : public testing::Test {
 protected:
  void SetUp() override { runMainUntilIdle(); }
  void TearDown() override { runMainUntilIdle(); }

  // Declared before webView, so the test engine factory is installed before the web view is made
  // and is removed only after the web view is destroyed.
  ScopedTestWebEngine engines;
  // No engine exists yet; the first test shows that one is made only when the web view first needs
  // it.
  std::shared_ptr<WebView> webView = WebView::create({0, 0, 320, 480});
  WebViewEventDelegate delegate;
};

// Settings and user agent given before the engine exists must reach it when loadRequest makes it;
// later calls are forwarded at once.
TEST_F(WebViewTest, EngineIsMadeOnFirstNeedWithWhatWasSetBefore) {
  WebViewSettings settings;
  settings.scalesPageToFit = true;
  webView->setSettings(settings);
  webView->setUserAgent("Agent/1");
  // Setting values alone must not create an engine.
  EXPECT_EQ(engines->lastEngine(), nullptr);

  webView->loadRequest(requestFor("http://127.0.0.1/index.html"));
  TestWebEngine* engine = engines->engineOf(*webView);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engines->engines().size(), 1u);
  EXPECT_EQ(engine->settings(), settings);
  EXPECT_EQ(engine->userAgent(), "Agent/1");
  ASSERT_EQ(engine->loadedRequests().size(), 1u);
  EXPECT_EQ(engine->loadedRequests()[0].url.absoluteString(), "http://127.0.0.1/index.html");

  // Later changes go straight to the engine.
  webView->setUserAgent("Agent/2");
  settings.bounces = false;
  webView->setSettings(settings);
  EXPECT_EQ(engine->userAgent(), "Agent/2");
  EXPECT_EQ(engine->settings(), settings);

  webView->loadHTMLString("<p>hi</p>", URL::parse("file:///www/"));
  webView->stopLoading();
  webView->goBack();
  webView->goForward();
  // The engine counts every call, so two goForward calls count 2 even without history.
  webView->goForward();
  webView->addUserScript("window.bridge = {};");
  ASSERT_EQ(engine->loadedHTML().size(), 1u);
  EXPECT_EQ(engine->loadedHTML()[0].html, "<p>hi</p>");
  EXPECT_EQ(engine->loadedHTML()[0].baseURL->absoluteString(), "file:///www/");
  EXPECT_EQ(engine->stopCount(), 1);
  EXPECT_EQ(engine->backCount(), 1);
  EXPECT_EQ(engine->forwardCount(), 2);
  EXPECT_EQ(engine->userScripts(), std::vector<std::string>{"window.bridge = {};"});
}

TEST_F(WebViewTest, EngineEventsReachTheDelegateInOrder) {
  webView->setDelegate(&delegate);
  // engine() yields an engine even though nothing has been loaded; the installed factory makes it
  // a TestWebEngine.
  TestWebEngine& engine = static_cast<TestWebEngine&>(webView->engine());
  // The timeout code is recorded by the delegate as -1001 in the expectation below.
  Error error{kURLErrorDomain, kURLErrorTimedOut, "timed out", nullptr};

  EXPECT_TRUE(engine.playNavigation(requestFor("http://a.test/"), NavigationType::LinkClicked));
  engine.playStart();
  // isLoading is true only between a start and the finish or fail that follows it.
  EXPECT_TRUE(webView->isLoading());
  engine.playFinish();
  EXPECT_FALSE(webView->isLoading());
  engine.playStart();
  engine.playFail(error);

  EXPECT_EQ(delegate.calls,
            (std::vector<std::string>{"should http://a.test/ 0", "start", "finish", "start", "fail -1001"}));
}

// A refused navigation returns false and leaves request() unchanged; an allowed frame navigation
// returns true but does not replace the top-level request.
TEST_F(WebViewTest, OnlyAnAllowedTopLevelNavigationBecomesTheRequest) {
  webView->setDelegate(&delegate);
  delegate.refused = {"http://refused.test/"};
  TestWebEngine& engine = static_cast<TestWebEngine&>(webView->engine());

  EXPECT_TRUE(engine.playNavigation(requestFor("http://page.test/")));
  EXPECT_FALSE(engine.playNavigation(requestFor("http://refused.test/")));
  EXPECT_TRUE(engine.playNavigation(requestFor("http://frame.test/", /*mainFrame=*/false)));

  ASSERT_TRUE(webView->request().has_value());
  EXPECT_EQ(webView->request()->url.absoluteString(), "http://page.test/");
  // currentURL follows the accepted top-level request.
  EXPECT_EQ(webView->currentURL()->absoluteString(), "http://page.test/");
}

// With no delegate set, the decision defaults to allowing, so the navigation becomes the request.
TEST_F(WebViewTest, WithoutDelegateEveryNavigationIsAllowed) {
  TestWebEngine& engine = static_cast<TestWebEngine&>(webView->engine());
  EXPECT_TRUE(engine.playNavigation(requestFor("http://page.test/")));
  EXPECT_EQ(webView->request()->url.absoluteString(), "http://page.test/");
}

TEST_F(WebViewTest, ScriptMessagesAreDispatchedByHandlerName) {
  std::vector<nlohmann::json> bridge;
  std::vector<nlohmann::json> other;
  webView->addScriptMessageHandler("bridge", [&](const nlohmann::json& body) { bridge.push_back(body); });
  webView->addScriptMessageHandler("other", [&](const nlohmann::json& body) { other.push_back(body); });
  TestWebEngine* engine = engines->engineOf(*webView);
  ASSERT_NE(engine, nullptr);
  // Handlers are registered with the engine by name, in the order they were added.
  EXPECT_EQ(engine->messageHandlers(), (std::vector<std::string>{"bridge", "other"}));

  EXPECT_TRUE(engine->postMessage("bridge", nlohmann::json::array({1, "two"})));
  EXPECT_TRUE(engine->postMessage("other", "x"));
  // postMessage reports false for a name with no handler, and no handler runs.
  EXPECT_FALSE(engine->postMessage("missing", "y"));
  EXPECT_EQ(bridge, std::vector<nlohmann::json>{nlohmann::json::array({1, "two"})});
  EXPECT_EQ(other, std::vector<nlohmann::json>{"x"});

  // A handler that throws on what the page sent does not take the application down.
  webView->addScriptMessageHandler("bridge", [](const nlohmann::json& body) { (void)body.at("missing"); });
  // Adding a handler under an existing name replaces it, so the engine still lists two names.
  EXPECT_EQ(engine->messageHandlers().size(), 2u);  // replaced, not registered twice
  // body.at("missing") throws on an empty object; the web view must catch it inside its handler.
  EXPECT_NO_THROW(engine->postMessage("bridge", nlohmann::json::object()));
}

// A queued result is used before the responder: a() gets "\"first\"" from the queue, b() gets
// "echo:b()" from the responder, and c() has no completion to call.
TEST_F(WebViewTest, ScriptsEvaluateInOrderAndCompleteOnALaterTurn) {
  webView->loadRequest(requestFor("http://page.test/"));
  TestWebEngine* engine = engines->engineOf(*webView);
  engine->queueScriptResult("\"first\"");
  engine->setScriptResponder([](const std::string& script) { return "echo:" + script; });

  std::vector<std::string> results;
  auto record = [&](std::optional<std::string> result) { results.push_back(result.value_or("(none)")); };
  webView->evaluateScript("a()", record);
  webView->evaluateScript("b()", record);
  webView->evaluateScript("c()");  // no completion
  // Completions never run during evaluateScript itself, only on a later turn of the main queue.
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(engine->evaluatedScripts(), (std::vector<std::string>{"a()", "b()", "c()"}));

  runMainUntilIdle();
  EXPECT_EQ(results, (std::vector<std::string>{"\"first\"", "echo:b()"}));
}

// With no queued result and no responder the completion still runs, with nullopt; result starts as
// "unset" so the test sees it overwritten.
TEST_F(WebViewTest, ScriptWithoutScriptedResultCompletesWithNothing) {
  bool completed = false;
  std::optional<std::string> result = "unset";
  webView->evaluateScript("x()", [&](std::optional<std::string> r) {
    completed = true;
    result = r;
  });
  runMainUntilIdle();
  EXPECT_TRUE(completed);
  EXPECT_EQ(result, std::nullopt);
}

// Destroying the web view removes its engine at once, and neither the queued completion nor the
// auto-load events run afterwards.
TEST_F(WebViewTest, PendingCompletionsAndAutoLoadDieWithTheWebView) {
  engines->setAutoLoad(true);
  webView->setDelegate(&delegate);
  bool completed = false;
  webView->loadRequest(requestFor("http://page.test/"));
  webView->evaluateScript("x()", [&](std::optional<std::string>) { completed = true; });
  webView.reset();
  EXPECT_TRUE(engines->engines().empty());
  runMainUntilIdle();
  EXPECT_FALSE(completed);
  EXPECT_TRUE(delegate.calls.empty());
}

// Auto load plays the decision on the first turn and start and finish on later turns; a refused
// load stops after the decision and keeps the previous request.
TEST_F(WebViewTest, AutoLoadPlaysDecisionStartAndFinishOnLaterTurns) {
  engines->setAutoLoad(true);
  webView->setDelegate(&delegate);
  delegate.refused = {"http://refused.test/"};

  webView->loadRequest(requestFor("http://page.test/"));
  EXPECT_TRUE(delegate.calls.empty());
  runMainOnce();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"should http://page.test/ 5"});
  runMainUntilIdle();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should http://page.test/ 5", "start", "finish"}));

  delegate.calls.clear();
  webView->loadRequest(requestFor("http://refused.test/"));
  runMainUntilIdle();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"should http://refused.test/ 5"});
  EXPECT_EQ(webView->request()->url.absoluteString(), "http://page.test/");

  delegate.calls.clear();
  // Loaded HTML with no base URL is decided as about:blank.
  webView->loadHTMLString("", std::nullopt);
  runMainUntilIdle();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"should about:blank 5", "start", "finish"}));
}

// After uninstall the web view has no engine: loadRequest has no effect, scripts complete with
// nullopt, and isLoading stays false.
TEST_F(WebViewTest, FactoryUninstallsAndWebViewWithoutFactoryStaysEmpty) {
  engines->uninstall();
  EXPECT_NE(dynamic_cast<HeadlessFace*>(&Face::current()), nullptr) << "the test engines are still installed";
  bool completed = false;
  webView->loadRequest(requestFor("http://page.test/"));
  webView->evaluateScript("x()", [&](std::optional<std::string> r) { completed = !r.has_value(); });
  runMainUntilIdle();
  EXPECT_TRUE(completed);
  EXPECT_FALSE(webView->isLoading());
}

}  // namespace
}  // namespace platform
