#include "platform/gtk/desktop_notification.h"

#include <string>

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/screen_window.h"
#include "platform/ui/notification_identity.h"

namespace platform::gtk {
namespace {

// The registered application on a session bus, or nullptr when there is none: the desktop's
// notification service is reached over the bus, and GIO's notification backends assume one.
GApplication* runningApplication() {
  GApplication* application = g_application_get_default();
  return application && g_application_get_is_registered(application) &&
                 g_application_get_dbus_connection(application) != nullptr
             ? application
             : nullptr;
}

}  // namespace

void showDesktopNotification(const LocalNotification& notification) {
  if (notification.alertBody.empty()) return;
  GApplication* application = runningApplication();
  if (!application) return;
  const char* title = g_get_application_name();
  GObjectPtr<GNotification> shown(g_notification_new(title ? title : kScreenTitle));
  g_notification_set_body(shown.get(), notification.alertBody.c_str());
  // Opening the notification on the desktop activates the application's action with the identity, so
  // that the notification reaches the application only when the user opens it.
  const std::string identity = notificationIdentity(notification);
  const std::string action = std::string("app.") + kOpenNotificationAction;
  g_notification_set_default_action_and_target(shown.get(), action.c_str(), "s", identity.c_str());
  g_application_send_notification(application, identity.c_str(), shown.get());
}

void withdrawDesktopNotification(const LocalNotification& notification) {
  if (GApplication* application = runningApplication()) {
    g_application_withdraw_notification(application, notificationIdentity(notification).c_str());
  }
}

}  // namespace platform::gtk
