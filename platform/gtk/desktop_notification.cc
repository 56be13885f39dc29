#include "platform/gtk/desktop_notification.h"

#include <chrono>
#include <functional>
#include <string>

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"
#include "platform/gtk/screen_window.h"

namespace platform::gtk {
namespace {

inline constexpr const char* kIdPrefix = "local-notification-";

// The registered application on a session bus, or nullptr when there is none: the desktop's
// notification service is reached over the bus, and GIO's notification backends assume one.
GApplication* runningApplication() {
  GApplication* application = g_application_get_default();
  return application && g_application_get_is_registered(application) &&
                 g_application_get_dbus_connection(application) != nullptr
             ? application
             : nullptr;
}

// The desktop's identifier of a notification: the same for equal notifications.
std::string idOf(const LocalNotification& notification) {
  const long long fireDate =
      notification.fireDate ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                  notification.fireDate->time_since_epoch())
                                  .count()
                            : -1;
  const std::string key = notification.alertBody + '\n' + notification.alertAction + '\n' + notification.soundName +
                          '\n' + std::to_string(notification.applicationIconBadgeNumber) + '\n' +
                          std::to_string(fireDate) + '\n' +
                          notification.userInfo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return kIdPrefix + std::to_string(std::hash<std::string>{}(key));
}

}  // namespace

void showDesktopNotification(const LocalNotification& notification) {
  if (notification.alertBody.empty()) return;
  GApplication* application = runningApplication();
  if (!application) return;
  const char* title = g_get_application_name();
  GObjectPtr<GNotification> shown(g_notification_new(title ? title : kScreenTitle));
  g_notification_set_body(shown.get(), notification.alertBody.c_str());
  g_application_send_notification(application, idOf(notification).c_str(), shown.get());
}

void withdrawDesktopNotification(const LocalNotification& notification) {
  if (GApplication* application = runningApplication()) {
    g_application_withdraw_notification(application, idOf(notification).c_str());
  }
}

}  // namespace platform::gtk
