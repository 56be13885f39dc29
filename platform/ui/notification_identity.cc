/*
 * Builds a notification's identity by joining its alert texts, sound, badge number, fire date and
 * user info with newlines, then hashing the joined key behind a fixed prefix.
 */
#include "platform/ui/notification_identity.h"

#include <chrono>
#include <functional>

#include "platform/ui/application.h"

namespace platform {
namespace {

inline constexpr const char* kIdentityPrefix = "local-notification-";

}  // namespace

std::string notificationIdentity(const LocalNotification& notification) {
  // The fire date counts in milliseconds since the epoch; a notification without one uses -1.
  const long long fireDate =
      notification.fireDate ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                  notification.fireDate->time_since_epoch())
                                  .count()
                            : -1;
  // The user info is dumped compactly, and invalid UTF-8 in it is replaced instead of throwing.
  const std::string key = notification.alertBody + '\n' + notification.alertAction + '\n' + notification.soundName +
                          '\n' + std::to_string(notification.applicationIconBadgeNumber) + '\n' +
                          std::to_string(fireDate) + '\n' +
                          notification.userInfo.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return kIdentityPrefix + std::to_string(std::hash<std::string>{}(key));
}

}  // namespace platform
