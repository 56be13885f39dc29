// The desktop parts of the face: the clipboard behind the pasteboard and GIO behind opening URLs.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value_text.h"
#include "platform/gtk/url_opener.h"
#include "platform/ui/application.h"
#include "platform/ui/pasteboard.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(DesktopTest, PasteboardFollowsTheClipboardBothWays) {
  Pasteboard::general().setString("from the application");
  EXPECT_EQ(Pasteboard::general().string(), "from the application");
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* text = gtk_clipboard_wait_for_text(clipboard);  // the test may wait; the backend never does
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "from the application");
  g_free(text);

  gtk_clipboard_set_text(clipboard, "from elsewhere", -1);
  EXPECT_TRUE(runMainUntil([] { return Pasteboard::general().string() == "from elsewhere"; }, 10s));
}

TEST(DesktopTest, URLWithoutHandlerCannotBeOpened) {
  const URL url = *URL::parse("no-such-scheme-h6://x");
  EXPECT_FALSE(Application::shared().canOpenURL(url));
  EXPECT_FALSE(Application::shared().openURL(url));
}

TEST(DesktopTest, TheURLOpenerNamesASchemeInItsLogAsABoundedSummary) {
  // An application id whose desktop entry is not installed: nothing on the desktop changes.
  Settings::shared().setOverride(kSettingApplicationId, "org.example.hybridapp.notinstalled");
  const std::string scheme = "wx" + std::string(100 * 1000, 'a');
  LogCapture log;
  gtk::GioURLOpener().claimScheme(scheme);
  Settings::shared().clearOverrides();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with(
      "URLOpener: org.example.hybridapp.notinstalled.desktop is not installed, so answers under wxaaa"))
      << log.lines()[0].substr(0, 120);
  EXPECT_LT(log.lines()[0].size(), 2 * kSummaryLength + 200);
}

}  // namespace
}  // namespace platform
