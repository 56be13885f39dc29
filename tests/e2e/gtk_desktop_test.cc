// The desktop parts of the face: the clipboard behind the pasteboard and GIO behind opening URLs.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "platform/foundation/main_queue.h"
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

}  // namespace
}  // namespace platform
