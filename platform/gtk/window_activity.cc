#include "platform/gtk/window_activity.h"

#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"

namespace platform::gtk {
namespace {

// Whether any window of this process has the keyboard focus: the application's own dialogs take it
// from the screen window without the user leaving the application.
bool anyWindowIsActive() {
  GList* toplevels = gtk_window_list_toplevels();
  bool active = false;
  for (GList* item = toplevels; item != nullptr && !active; item = item->next) {
    active = gtk_window_is_active(GTK_WINDOW(item->data)) != FALSE;
  }
  g_list_free(toplevels);
  return active;
}

}  // namespace

WindowActivity::WindowActivity(GtkWindow* window)
    : focus_(SignalHandler<void(GParamSpec*)>::connect(window, "notify::is-active", [this, window](GParamSpec*) {
        windowFocusDidChange(gtk_window_is_active(window) != FALSE);
      })) {}

WindowActivity::~WindowActivity() { *alive_ = false; }

void WindowActivity::windowFocusDidChange(bool active) {
  if (active) {
    hadFocus_ = true;
    if (Application::shared().applicationState() != ApplicationState::Active) Application::shared().didBecomeActive();
    return;
  }
  if (!hadFocus_) return;
  // The focus moves on a later turn; only when no window of ours has it then did the user leave.
  dispatchAsyncMain([alive = alive_] {
    if (!*alive || anyWindowIsActive()) return;
    if (Application::shared().applicationState() == ApplicationState::Active) Application::shared().willResignActive();
  });
}

}  // namespace platform::gtk
