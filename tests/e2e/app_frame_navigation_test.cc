// A frame's navigation is not taken for the page's own at the application level, and a script's is not
// taken for the user's. The shell opens a link to another application's scheme that the user followed
// with the desktop; the same navigation in a frame, or made by a script, must be refused, or any page
// could make the application open other applications. The root view controller here is the
// application's own, with its decisions recorded.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/main_view_controller.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/webkit_engine.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/app_fixture.h"
#include "tests/e2e/synthetic_click.h"
#include "tests/support/recording_opener.h"
#include "tests/support/temp_directory.h"

namespace e2e {
namespace {

struct Decision {
  std::string url;
  bool topLevel;
  bool allowed;
};

// The application's root controller, with every navigation decision it makes written down.
class RecordingMainViewController : public app::MainViewController {
 public:
  bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView,
                                                       const platform::URLRequest& request,
                                                       platform::NavigationType type) override {
    const bool allowed = MainViewController::webViewShouldStartLoadWithRequestNavigationType(webView, request, type);
    decisions.push_back({request.url.absoluteString(), request.isTopLevel(), allowed});
    return allowed;
  }
  std::optional<Decision> decisionFor(const std::string& url) const {
    for (const Decision& d : decisions) {
      if (d.url == url) return d;
    }
    return std::nullopt;
  }
  std::string describeDecisions() const {
    std::string text = "decisions:";
    for (const Decision& d : decisions) {
      text += "\n  " + d.url + (d.topLevel ? " top-level" : " frame") + (d.allowed ? " allowed" : " refused");
    }
    return text;
  }
  std::vector<Decision> decisions;
};

using testsupport::RecordingOpener;

class FrameNavigationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pages_.ok());
    window_ = platform::Window::create(platform::Screen::main().bounds());
    controller_ = std::make_shared<RecordingMainViewController>();
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    ASSERT_TRUE(platform::runMainUntil(
        [&] { return controller_->pageDidLoad() && !controller_->webView()->isLoading(); }, kTimeout));
  }
  void TearDown() override {
    platform::Application::shared().reset();
    window_.reset();
    controller_.reset();
    platform::runMainUntilIdle();
    // The pages' directory goes with the fixture, after this.
  }

  platform::URL page(const std::string& name, const std::string& html) {
    return platform::URL::fileURL(pages_.write(name, html).string());
  }

  testsupport::TempDirectory pages_{"frames"};
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  testsupport::ScopedURLOpener useOpener_{opener_};
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<RecordingMainViewController> controller_;
};

TEST_F(FrameNavigationTest, AFramesNavigationIsRefusedWithoutOpeningItsURL) {
  const std::string frameTarget = "hybridapp://frame/open";
  const std::string serverFrame = AppEnvironment::serverURL() + "/appsharetype";
  const platform::URL framed = page(
      "framed.html", "<html><head><title>framed</title></head><body>"
                     "<iframe src='" + serverFrame + "'></iframe>"
                     "<iframe src='" + frameTarget + "'></iframe></body></html>");
  platform::WebView& view = *controller_->webView();
  view.loadRequest(platform::URLRequest(framed));
  ASSERT_TRUE(platform::runMainUntil(
      [&] { return controller_->decisionFor(frameTarget) && controller_->decisionFor(serverFrame); }, kTimeout))
      << controller_->describeDecisions();
  ASSERT_TRUE(waitForPage(view, "document.readyState === 'complete' && document.title === 'framed'"));

  struct Case {
    std::string url;
    bool topLevel;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{framed.absoluteString(), true, true},
                                         {serverFrame, false, true},
                                         {frameTarget, false, false}}) {
    const std::optional<Decision> decision = controller_->decisionFor(c.url);
    ASSERT_TRUE(decision) << c.url;
    EXPECT_EQ(decision->topLevel, c.topLevel) << c.url;
    EXPECT_EQ(decision->allowed, c.allowed) << c.url;
  }
  EXPECT_TRUE(opener_->opened.empty()) << "a frame made the application open " << opener_->opened.front();
}

// A page's script cannot send the user to another application; a link the user clicks can.
TEST_F(FrameNavigationTest, OnlyALinkTheUserClicksOpensAnotherApplication) {
  const std::string scriptTarget = "hybridapp://page/by-script";
  const std::string clickTarget = "hybridapp://page/clicked";
  // The link covers the whole page, so a click anywhere on the web view follows it.
  const platform::URL links = page(
      "links.html", "<html><head><title>links</title></head><body style='margin:0'>"
                    "<a id='link' href='" + clickTarget + "' style='position:fixed;inset:0'>open</a>"
                    "<script>onload = function() { location.href = '" + scriptTarget + "'; };</script>"
                    "</body></html>");
  platform::WebView& view = *controller_->webView();
  view.loadRequest(platform::URLRequest(links));
  ASSERT_TRUE(platform::runMainUntil([&] { return controller_->decisionFor(scriptTarget).has_value(); }, kTimeout))
      << controller_->describeDecisions();
  EXPECT_TRUE(controller_->decisionFor(scriptTarget)->topLevel);
  EXPECT_FALSE(controller_->decisionFor(scriptTarget)->allowed);
  EXPECT_TRUE(opener_->opened.empty()) << "a script made the application open " << opener_->opened.front();
  ASSERT_TRUE(waitForPage(view, "document.readyState === 'complete' && document.title === 'links'"));

  auto& engine = dynamic_cast<platform::gtk::WebKitEngine&>(view.engine());
  clickMiddleOf(engine.widget());
  ASSERT_TRUE(platform::runMainUntil([&] { return controller_->decisionFor(clickTarget).has_value(); }, kTimeout))
      << controller_->describeDecisions();
  EXPECT_TRUE(controller_->decisionFor(clickTarget)->topLevel);
  EXPECT_FALSE(controller_->decisionFor(clickTarget)->allowed);
  EXPECT_EQ(opener_->opened, std::vector<std::string>{clickTarget});
  EXPECT_EQ(evaluate(view, "document.title"), "links");
}

}  // namespace
}  // namespace e2e
