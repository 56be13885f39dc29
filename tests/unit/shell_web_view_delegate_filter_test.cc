/*
 * Checks WebViewDelegateFilter, which sits between a web view and a delegate it holds only weakly,
 * turning repeated load starts and finishes into one start and one finish per page. Each
 * navigation question goes to the delegate, and its answer is returned unchanged. Failures are
 * passed on and end the current page. Once the delegate is gone, every navigation is refused and
 * load events are dropped without error.
 */
#include <gtest/gtest.h>

#include "platform/shell/web_view_delegate_filter.h"
#include "platform/ui/test_web_engine.h"

using namespace shell;

namespace {

class FilterRecordingDelegate : public platform::WebViewDelegate {
 public:
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView&, const platform::URLRequest& request,
                                                       platform::NavigationType) override {
    events.push_back("should " + request.url.absoluteString());
    // Refuses only the host refused.test, so the filter's pass-through of a refusal can be seen.
    return request.url.host() != "refused.test";
  }
  void webViewDidStartLoad(platform::WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(platform::WebView&) override { events.push_back("finish"); }
  void webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) override {
    events.push_back("fail " + std::to_string(error.code));
  }
  std::vector<std::string> events;
};

class ShellWebViewDelegateFilter : public testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<FilterRecordingDelegate>();
    // The filter holds a weak reference, so resetting delegate leaves it with nothing to call.
    filter = std::make_unique<WebViewDelegateFilter>(std::weak_ptr<platform::WebViewDelegate>(delegate));
    webView = platform::WebView::create({});
    // Members are destroyed in reverse order, so webView goes before the filter it points to.
    webView->setDelegate(filter.get());
    // An empty page is loaded only so the engine exists and can be found.
    webView->loadHTMLString("", std::nullopt);
    engine = engines->engineOf(*webView);
  }
  static platform::URLRequest request(const char* text) { return platform::URLRequest(*platform::URL::parse(text)); }

  platform::ScopedTestWebEngine engines;
  std::shared_ptr<FilterRecordingDelegate> delegate;
  std::unique_ptr<WebViewDelegateFilter> filter;
  std::shared_ptr<platform::WebView> webView;
  platform::TestWebEngine* engine = nullptr;
};

TEST_F(ShellWebViewDelegateFilter, ReportsOneStartAndOneFinishPerPage) {
  engine->playFinish();  // a finish without a start
  engine->playStart();
  engine->playStart();   // frames or a redirect: still the same page
  engine->playFinish();
  engine->playFinish();
  engine->playStart();
  engine->playFinish();
  // The finish with no start is dropped, as are the second start and second finish.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

TEST_F(ShellWebViewDelegateFilter, AsksTheDelegateAboutEveryRequestAndKeepsItsRefusal) {
  EXPECT_TRUE(engine->playNavigation(request("https://allowed.test/")));
  EXPECT_FALSE(engine->playNavigation(request("https://refused.test/")));
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"should https://allowed.test/", "should https://refused.test/"}));
  // The refused navigation does not replace the view's current request.
  EXPECT_EQ(webView->request()->url.absoluteString(), "https://allowed.test/");
}

TEST_F(ShellWebViewDelegateFilter, PassesFailuresOnAndEndsThePage) {
  engine->playStart();
  engine->playFail(platform::Error{platform::kURLErrorDomain, platform::kURLErrorCancelled, "cancelled", nullptr});
  // The failure ends the page, so the filter no longer counts it as loading.
  EXPECT_FALSE(filter->isLoading());
  engine->playFinish();  // the failed page has ended already
  engine->playFail(platform::Error{platform::kURLErrorDomain, platform::kURLErrorTimedOut, "timed out", nullptr});
  engine->playStart();
  // -999 and -1001 are the codes of the cancelled and timed-out errors; the second failure is
  // still passed on though no page was loading.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -999", "fail -1001", "start"}));
}

TEST_F(ShellWebViewDelegateFilter, RefusesEverythingOnceItsDelegateIsGone) {
  delegate.reset();
  // With no delegate to ask, the navigation is refused.
  EXPECT_FALSE(engine->playNavigation(request("https://allowed.test/")));
  EXPECT_NO_THROW(engine->playStart());
  EXPECT_NO_THROW(engine->playFinish());
}

}  // namespace
