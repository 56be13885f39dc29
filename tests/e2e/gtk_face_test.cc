// The GTK face draws the view model: a window with a web page and a coloured view, the status bar,
// and a presented controller's view above the window, as a screenshot shows them.

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/e2e/screen_image.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

using e2e::Image;
using e2e::isColour;

// Records the end of the page load in a flag that the test polls through the main loop, so it
// screenshots only after the page has drawn.
class Finished : public WebViewDelegate {
 public:
  void webViewDidFinishLoad(WebView&) override { finished = true; }
  bool finished = false;
};

class FaceTest : public testing::Test {
 protected:
  // Screenshots are written into this directory, so the test stops if it could not be made.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  std::string screenshot(const std::string& name) { return e2e::screenshot(dir_.path(), name); }

  testsupport::TempDirectory dir_{"face"};
};

TEST_F(FaceTest, ScreenshotShowsPageViewsStatusBarAndPresentedView) {
  const Rect screen = Screen::main().bounds();
  auto window = Window::create(screen);
  auto root = std::make_shared<ViewController>();
  root->view()->setBackgroundColor({0, 0, 1, 1});
  // The page covers rows 20 to 320 and the green view rows 340 to 440. Row 150 therefore falls on
  // the page, row 390 on the green view, and rows 330 and 600 on the blue root view alone.
  auto web = WebView::create({0, 20, screen.width, 300});
  Finished delegate;
  web->setDelegate(&delegate);
  root->view()->addSubview(web);
  auto green = View::create({0, 340, screen.width, 100});
  green->setBackgroundColor({0, 1, 0, 1});
  root->view()->addSubview(green);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // With no margin, the red body fills the whole web view frame.
  web->loadHTMLString("<html><body style='margin:0;background:#ff0000'></body></html>", std::nullopt);
  // Waits for the load to finish, because an earlier screenshot could show the page before it is
  // red.
  ASSERT_TRUE(runMainUntil([&] { return delegate.finished; }, 20s));
  GtkWidget* shown = GTK_WIDGET(gtk::face()->screenWindow());
  // Waits until the face's window is mapped, since a screenshot of an unmapped window has none of
  // its pixels.
  ASSERT_TRUE(runMainUntil([&] { return gtk_widget_get_mapped(shown); }, 20s));

  {
    Image image(screenshot("window.png"));
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), static_cast<int>(screen.width));
    EXPECT_EQ(image.height(), static_cast<int>(screen.height));
    // Point (5, 5) lies in the top 20 rows, above the web view, where the white status bar is
    // drawn.
    EXPECT_TRUE(isColour(image.at(5, 5), 255, 255, 255)) << "status bar";
    EXPECT_TRUE(isColour(image.at(100, 150), 255, 0, 0)) << "web page";
    EXPECT_TRUE(isColour(image.at(100, 390), 0, 255, 0)) << "green view";
    EXPECT_TRUE(isColour(image.at(100, 330), 0, 0, 255)) << "root view";
    EXPECT_TRUE(isColour(image.at(100, 600), 0, 0, 255)) << "root view";
  }

  // Hiding and reordering follow the model.
  green->setHidden(true);
  {
    Image image(screenshot("hidden.png"));
    EXPECT_TRUE(isColour(image.at(100, 390), 0, 0, 255)) << "a hidden view is not drawn";
  }
  green->setHidden(false);
  // Rows 100 to 200 overlap the page's rows 20 to 320, so point (100, 150) lies in both views and
  // shows which one is drawn on top.
  green->setFrame({0, 100, screen.width, 100});  // now over the page
  {
    Image image(screenshot("over.png"));
    EXPECT_TRUE(isColour(image.at(100, 150), 0, 255, 0)) << "the later subview lies over the page";
  }
  root->view()->sendSubviewToBack(green);
  {
    Image image(screenshot("under.png"));
    EXPECT_TRUE(isColour(image.at(100, 150), 255, 0, 0)) << "sent to the back, it lies under the page";
  }

  auto modal = std::make_shared<ViewController>();
  modal->view()->setBackgroundColor({1, 1, 0, 1});
  // Presented without animation; running the main loop until idle lets the face draw the presented
  // view before the screenshot.
  root->presentViewController(modal, false);
  runMainUntilIdle();
  {
    Image image(screenshot("presented.png"));
    EXPECT_TRUE(isColour(image.at(100, 600), 255, 255, 0)) << "the presented view covers the window";
  }
  root->dismissViewController(false);
  runMainUntilIdle();
  {
    Image image(screenshot("dismissed.png"));
    EXPECT_TRUE(isColour(image.at(100, 600), 0, 0, 255)) << "dismissed, the window shows again";
  }
  // The delegate is a local destroyed at the end of the test while root still holds the web view,
  // so the view is left without a delegate first.
  web->setDelegate(nullptr);
}

}  // namespace
}  // namespace platform
