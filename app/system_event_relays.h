#pragma once

// System events passed on as notifications inside the application, so that the shell and the bridge
// services react to them without knowing the delegate.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/application_notifications.h"
#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/ui/application.h"

namespace app {

// The names the relays post under are the platform's, shared with the services that observe them.
using platform::kLocalNotificationReceived;
using platform::kRemoteTokenErrorNotification;
using platform::kRemoteTokenNotification;

// Posts the shell's open-URL notification with the URL; true when there was a URL to post.
bool relayOpenedURL(const std::optional<platform::URL>& url);
void relayLocalNotification(const platform::LocalNotification& notification);
// Posts the token as hexadecimal text (see deviceTokenText).
void relayDeviceToken(const std::vector<std::uint8_t>& deviceToken);
void relayDeviceTokenError(const platform::Error& error);

// The token's bytes as lower-case hexadecimal, made from the system's text form of the data by
// removing every "<", ">" and blank.
std::string deviceTokenText(const std::vector<std::uint8_t>& deviceToken);

}  // namespace app
