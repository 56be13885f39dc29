// The in-app browser as the user sees it: it comes in over the application and goes out again (at once
// when the desktop turns animations off), and once its page has stopped loading the window shows that
// page under the red toolbar, not an empty web view.

#include <chrono>
#include <string>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_face.h"
#include "tests/e2e/app_in_app_browser_fixture.h"
#include "tests/e2e/screen_image.h"
#include "tests/support/temp_directory.h"

namespace e2e {
namespace {

bool isDark(Pixel p) { return p.red < 96 && p.green < 96 && p.blue < 96; }

TEST_F(InAppBrowserAppTest, TheBrowsersPageIsOnScreenOnceItHasStopped) {
  // Without the slide, the screenshot below follows the browser's presentation closely, while WebKit's
  // web process may not have heard of its web view's size yet.
  GtkSettings* settings = gtk_settings_get_default();
  gboolean animationsBefore = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animationsBefore, nullptr);
  g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  const testsupport::TempDirectory directory{"browser-screen"};
  ASSERT_TRUE(directory.ok());

  call("a", "open", {server("/browser/page.html"), "_blank", ""});
  ASSERT_TRUE(platform::runMainUntil([&] { return delegate_->viewController()->presentedViewController() != nullptr; },
                                     kTimeout));
  const auto screen = service()->inAppBrowserViewController();
  ASSERT_TRUE(waitForEvent("a", "loadstop"));
  const platform::Rect page = screen->webView()->frame();
  const platform::Rect bar = screen->toolbar()->frame();
  const Image image(screenshot(directory.path(), "loaded.png"));
  ASSERT_TRUE(image.ok());
  // The page's heading is dark text on white, below the status bar.
  const int statusBar = 20;
  const auto text = image.boundsOf({static_cast<int>(page.x), statusBar, static_cast<int>(page.maxX()),
                                    static_cast<int>(page.maxY())},
                                   isDark);
  EXPECT_TRUE(text.has_value()) << "the browser's web view is blank in the screenshot";
  // The toolbar is the theme's red.
  EXPECT_TRUE(isColour(image.at(static_cast<int>(bar.x + bar.width / 2), static_cast<int>(bar.y + bar.height - 4)),
                       255, 59, 48));
  g_object_set(settings, "gtk-enable-animations", animationsBefore, nullptr);
}

// The widgets the screen window stacks: the application's, one for each presented view, the status bar.
std::size_t screenLayers() {
  GtkWidget* layers = gtk_bin_get_child(GTK_BIN(platform::gtk::face()->screenWindow()));
  GList* children = gtk_container_get_children(GTK_CONTAINER(layers));
  const std::size_t count = g_list_length(children);
  g_list_free(children);
  return count;
}

TEST_F(InAppBrowserAppTest, TheBrowserSlidesInAndOutUnlessAnimationsAreOff) {
  using Clock = std::chrono::steady_clock;
  platform::gtk::GtkFace& face = *platform::gtk::face();
  GtkSettings* settings = gtk_settings_get_default();
  gboolean animationsBefore = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animationsBefore, nullptr);
  for (const bool animations : {true, false}) {
    SCOPED_TRACE(animations ? "animations on" : "animations off");
    g_object_set(settings, "gtk-enable-animations", animations, nullptr);
    const std::string key = animations ? "animated" : "instant";
    call(key, "open", {server("/browser/page.html"), "_blank", ""});
    const auto& host = *delegate_->viewController();
    ASSERT_TRUE(platform::runMainUntil([&] { return host.presentedViewController() != nullptr; }, kTimeout));
    const auto presented = Clock::now();
    EXPECT_EQ(face.screenIsMoving(), animations);
    ASSERT_TRUE(platform::runMainUntil([&] { return !face.screenIsMoving(); }, kTimeout));
    if (animations) {
      EXPECT_GE(Clock::now() - presented, std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(waitForEvent(key, "loadstop"));

    // The model lets the browser go at once; the screen keeps its view until it has gone out.
    call("", "close", json::array());
    ASSERT_TRUE(platform::runMainUntil([&] { return host.presentedViewController() == nullptr; }, kTimeout));
    EXPECT_EQ(face.screenIsMoving(), animations);
    EXPECT_EQ(screenLayers(), animations ? 3u : 2u);
    ASSERT_TRUE(platform::runMainUntil([&] { return !face.screenIsMoving(); }, kTimeout));
    ASSERT_TRUE(platform::runMainUntil([&] { return screenLayers() == 2u; }, kTimeout));
    ASSERT_TRUE(waitForEvent(key, "exit"));
  }
  g_object_set(settings, "gtk-enable-animations", animationsBefore, nullptr);
}

}  // namespace
}  // namespace e2e
