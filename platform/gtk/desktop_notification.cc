#include "platform/gtk/desktop_notification.h"

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/screen_window.h"

namespace platform::gtk {

void showDesktopNotification(const LocalNotification& notification) {
  if (notification.alertBody.empty()) return;
  GApplication* application = g_application_get_default();
  if (!application || !g_application_get_is_registered(application)) return;
  const char* title = g_get_application_name();
  GObjectPtr<GNotification> shown(g_notification_new(title ? title : kScreenTitle));
  g_notification_set_body(shown.get(), notification.alertBody.c_str());
  // No identifier: each notification is shown on its own, as each local notification fires on its own.
  g_application_send_notification(application, nullptr, shown.get());
}

}  // namespace platform::gtk
