#pragma once

// What the push subsystem adds to the application delegate, which knows nothing of it: the end of
// launching with its launch options, remote notifications that arrive while the application runs,
// and local notifications that fire while it runs (in place of the delegate's own relay). Each event
// goes to the push client and, for the launch options and remote notifications, to the push bridge.
// Main thread only.

#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"

namespace plugins {

// Posted for each remote notification that reaches the running application; the object is its user
// information (nlohmann::json).
inline constexpr const char* kPushReceivedNotification = "PushReceivedNotification";

class PushHooks {
 public:
  // Places the hooks on the application delegate: every delegate created from then on runs init_plus
  // before its own initialisation, and the delegate's remote and local notifications come here. The
  // application calls it once, before it creates its delegate; a second call changes nothing.
  static void load();
  // Takes the hooks off again (tests).
  static void unload();

  // Subscribes the delegate to the end of launching. The delegate's own initialisation runs after it.
  static void init_plus(app::AppDelegate& delegate);

  // The end of launching: the launch options (the notification's user information) go to the push
  // client and into the push bridge's store, also when there are none.
  static void applicationDidLaunch(const platform::Notification& notification);
  // Logs, hands the user information to the push client, then posts kPushReceivedNotification.
  static void applicationDidReceiveRemoteNotification(app::AppDelegate& delegate, platform::Application& application,
                                                      const nlohmann::json& userInfo);
  // Logs, asks the push client for its front-end alert for the test notification, then deletes the
  // notification.
  static void applicationDidReceiveLocalNotification(app::AppDelegate& delegate, platform::Application& application,
                                                     const platform::LocalNotification& notification);
};

}  // namespace plugins
