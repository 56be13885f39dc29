#pragma once

// Local notifications on the desktop: notifications of the running GApplication (GNotification), which
// the desktop session shows.

#include "platform/ui/application.h"

namespace platform::gtk {

// Shows the notification's alert text. Nothing is shown for a notification without one (it only sets a
// badge or plays a sound), nor when no registered GApplication runs (no desktop session to show it in).
void showDesktopNotification(const LocalNotification& notification);
// Takes the notification off the desktop, if it was shown. Equal notifications are one on the desktop,
// as they are one to cancel.
void withdrawDesktopNotification(const LocalNotification& notification);

}  // namespace platform::gtk
