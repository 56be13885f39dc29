// Toasts: where they go, on which screen, and that they leave after three seconds.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/toast/toast.h"
#include "platform/toast/toast_helper.h"
#include "share_test_support.h"

namespace toast {
namespace {

using namespace std::chrono_literals;

class ToastTest : public testing::Test {
 protected:
  void SetUp() override { platform::runMainUntilIdle(); }
  void TearDown() override {
    Toast::setTextMeasure({});
    platform::runMainUntilIdle();
  }
  // A measure that makes every text 100 x 20 points, so that the placement can be checked exactly.
  static void measureFixed() {
    Toast::setTextMeasure([](const std::string&, double, double) { return platform::Size{100, 20}; });
  }
  static std::shared_ptr<Toast> onlyToastIn(const std::shared_ptr<platform::View>& view) {
    std::shared_ptr<Toast> found;
    for (const auto& subview : view->subviews()) {
      if (auto shown = std::dynamic_pointer_cast<Toast>(subview)) found = shown;
    }
    return found;
  }
};

TEST_F(ToastTest, SitsCentredAcrossTheWebViewWithItsLowerEdge32PointsAboveTheWebViewsLowerEdge) {
  measureFixed();
  sharetest::ScreenWithWebView screen;
  screen.webView->setFrame({20, 40, 300, 500});
  ToastHelper::showToast("已复制", screen.webView);
  // Added on the main queue, not at the call.
  EXPECT_EQ(onlyToastIn(screen.root->view()), nullptr);
  platform::runMainUntilIdle();
  auto shown = onlyToastIn(screen.root->view());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "已复制");
  // 100 x 20 of text and 10 points of padding on each side: 120 x 40.
  const double centreY = 40 + 500 - (40.0 / 2 + 32);
  EXPECT_EQ(shown->frame(), (platform::Rect{20 + 150 - 60, centreY - 20, 120, 40}));
}

TEST_F(ToastTest, GoesOnTheTopMostPresentedScreen) {
  measureFixed();
  sharetest::ScreenWithWebView screen;
  auto presented = std::make_shared<platform::ViewController>();
  auto onTop = std::make_shared<platform::ViewController>();
  screen.root->presentViewController(presented, false);
  presented->presentViewController(onTop, false);
  platform::runMainUntilIdle();
  ASSERT_EQ(ToastHelper::topMostPresentedView(), onTop->view());

  ToastHelper::showToast("分享失败", screen.webView);
  platform::runMainUntilIdle();
  EXPECT_EQ(sharetest::toastTexts(onTop->view()), std::vector<std::string>{"分享失败"});
  EXPECT_TRUE(sharetest::toastTexts(screen.root->view()).empty());
  // Placed by the web view all the same: 20 points down, 647 high.
  EXPECT_EQ(onlyToastIn(onTop->view())->frame().maxY(), 20 + 647 - 32);
}

TEST_F(ToastTest, LeavesAfterThreeSecondsAndAnEmptyTextShowsNothing) {
  sharetest::ScreenWithWebView screen;
  ToastHelper::showToast("", screen.webView);
  ToastHelper::showToast("QQ好友分享成功", screen.webView);
  platform::runMainUntilIdle();
  const auto shownAt = std::chrono::steady_clock::now();
  ASSERT_EQ(sharetest::toastTexts(screen.root->view()), std::vector<std::string>{"QQ好友分享成功"});
  ASSERT_TRUE(platform::runMainUntil([&] { return sharetest::toastTexts(screen.root->view()).empty(); }, 6s));
  EXPECT_GE(std::chrono::steady_clock::now() - shownAt, 2900ms);
}

TEST_F(ToastTest, CanBeAskedForFromAnotherThreadAndWithoutAWebView) {
  sharetest::ScreenWithWebView screen;
  std::thread([] { ToastHelper::showToast("新浪微博分享成功", nullptr); }).join();
  platform::runMainUntilIdle();
  auto shown = onlyToastIn(screen.root->view());
  ASSERT_NE(shown, nullptr);
  // The screen's view stands in for the web view.
  EXPECT_EQ(shown->frame().maxY(), 667 - 32);
  EXPECT_EQ(shown->frame().x + shown->frame().width / 2, 375.0 / 2);
}

TEST_F(ToastTest, WithoutAnyWindowTheToastIsOnlyLogged) {
  platform::LogCapture log;
  ToastHelper::showToast("已复制", nullptr);
  platform::runMainUntilIdle();
  EXPECT_TRUE(log.contains("toast: no window to show \"已复制\" in"));
}

TEST_F(ToastTest, TheEstimatedSizeWrapsLongTextsWithinTheWidth) {
  const platform::Size one = Toast::estimateTextSize("微信朋友圈分享成功", 15, 300);
  EXPECT_EQ(one, (platform::Size{9 * 15, 18}));
  const platform::Size wrapped = Toast::estimateTextSize(std::string(200, 'a'), 15, 100);
  EXPECT_LE(wrapped.width, 100);
  EXPECT_GT(wrapped.height, 18 * 10);
  EXPECT_EQ(Toast::estimateTextSize("a\nb", 15, 100).height, 36);
  // Bytes that are not UTF-8 end the text that is measured.
  EXPECT_EQ(Toast::estimateTextSize("ab\xff\xfe", 15, 100), Toast::estimateTextSize("ab", 15, 100));
}

}  // namespace
}  // namespace toast
