// The application's active state from the screen window's focus, and the alerts' dialogs.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include "platform/foundation/main_queue.h"
#include "platform/gtk/alert_dialog.h"
#include "platform/gtk/window_activity.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"

namespace platform::gtk {
namespace {

TEST(WindowActivityTest, TheFocusMakesTheApplicationActiveAndItsLossMakesItResign) {
  Application& application = Application::shared();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  {
    WindowActivity activity(GTK_WINDOW(window));
    application.willResignActive();
    // A window that never had the focus says nothing about the user.
    activity.windowFocusDidChange(false);
    runMainUntilIdle();
    EXPECT_EQ(application.applicationState(), ApplicationState::Inactive);

    activity.windowFocusDidChange(true);
    EXPECT_EQ(application.applicationState(), ApplicationState::Active);
    // No window of the process has the focus on a later turn (Xvfb has no window manager to give it).
    activity.windowFocusDidChange(false);
    EXPECT_EQ(application.applicationState(), ApplicationState::Active) << "decided only on a later turn";
    runMainUntilIdle();
    EXPECT_EQ(application.applicationState(), ApplicationState::Inactive);
  }
  gtk_widget_destroy(window);
  application.reset();
}

TEST(AlertDialogsTest, ADialogShowsTheAlertAndClosingItIsTheCancelButton) {
  AlertDialogs dialogs;
  for (const gint response : {gint{1}, gint{GTK_RESPONSE_DELETE_EVENT}}) {
    SCOPED_TRACE(response);
    auto alert = AlertView::create("Title", "Message", "关闭", {"Other"});
    std::optional<int> ended;
    alert->setDismissHandler([&](int index) { ended = index; });
    alert->show();
    dialogs.present(*alert, nullptr);
    GtkWidget* dialog = dialogs.dialogOf(*alert);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Title");
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    EXPECT_EQ(ended, response == 1 ? 1 : 0);
    EXPECT_EQ(dialogs.dialogOf(*alert), nullptr);
    EXPECT_FALSE(alert->isVisible());
  }
}

}  // namespace
}  // namespace platform::gtk
