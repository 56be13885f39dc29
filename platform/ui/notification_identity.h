#pragma once

// How the application and the desktop name a notification that the desktop shows: the same identity
// for equal notifications, so that a notification shown again replaces itself on the desktop, and so
// that the user's opening of it (the application's kOpenNotificationAction with the identity as its
// target) finds it again.

#include <string>

namespace platform {

struct LocalNotification;

// The application's action that the desktop activates when the user opens one of its notifications;
// its parameter is the notification's identity (a text).
inline constexpr const char* kOpenNotificationAction = "open-notification";

std::string notificationIdentity(const LocalNotification& notification);

}  // namespace platform
