/*
 * Each relay posts exactly one notification on the default center, except relayOpenedURL when
 * there is no URL, which posts nothing.
 */
#include "app/system_event_relays.h"

#include <algorithm>

#include "platform/foundation/data_description.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/notifications.h"

namespace app {

bool relayOpenedURL(const std::optional<platform::URL>& url) {
  if (!url) return false;
  platform::NotificationCenter::defaultCenter().post(shell::kOpenURLNotification, *url);
  return true;
}

// The notification object is passed on as received.
void relayLocalNotification(const platform::LocalNotification& notification) {
  platform::NotificationCenter::defaultCenter().post(kLocalNotificationReceived, notification);
}

std::string deviceTokenText(const std::vector<std::uint8_t>& deviceToken) {
  std::string text = platform::descriptionOfData(deviceToken);
  // std::erase removes every occurrence of each character, so a text such as "<0a1b 2c3d>" becomes
  // "0a1b2c3d".
  for (char removed : {'<', '>', ' '}) std::erase(text, removed);
  return text;
}

void relayDeviceToken(const std::vector<std::uint8_t>& deviceToken) {
  // Observers receive the cleaned text, never the raw bytes.
  platform::NotificationCenter::defaultCenter().post(kRemoteTokenNotification, deviceTokenText(deviceToken));
}

void relayDeviceTokenError(const platform::Error& error) {
  platform::NotificationCenter::defaultCenter().post(kRemoteTokenErrorNotification, error);
}

}  // namespace app
