/*
 * Connects push handling to the application delegate through static hooks. load adds init_plus as
 * an init hook and sets the remote and local notification hooks; unload removes all three, and
 * initHookId records whether they are in place. init_plus makes each delegate observe the end of
 * launching, whose user information goes to the push client and into PushPlugin's launch-option
 * store. A remote notification goes to the push client and is posted again as
 * kPushReceivedNotification for PushPlugin to pick up; a local one gets its alert and is then
 * deleted.
 */
#include "Plugins/Push/push_hooks.h"

#include "Plugins/Push/push_plugin.h"
#include "platform/foundation/log.h"
#include "platform/push/push_client.h"

namespace plugins {
namespace {

constexpr const char* kLogRemoteNotification = "[AppDelegate] receive remote notification";
constexpr const char* kLogLocalNotification = "[AppDelegate] receive local notification";

// The id of the init hook while the hooks are in place, 0 otherwise.
int initHookId = 0;

}  // namespace

void PushHooks::load() {
  // A nonzero id means the hooks are already placed, so a repeated load adds no second init hook.
  if (initHookId != 0) return;
  initHookId = app::AppDelegate::addInitHook(&PushHooks::init_plus);
  app::AppDelegate::setRemoteNotificationHook(&PushHooks::applicationDidReceiveRemoteNotification);
  app::AppDelegate::setLocalNotificationHook(&PushHooks::applicationDidReceiveLocalNotification);
}

void PushHooks::unload() {
  if (initHookId == 0) return;
  app::AppDelegate::removeInitHook(initHookId);
  // The id is reset so that a later load places the hooks again.
  initHookId = 0;
  // Null clears each hook, so the delegate no longer routes notifications here.
  app::AppDelegate::setRemoteNotificationHook(nullptr);
  app::AppDelegate::setLocalNotificationHook(nullptr);
}

void PushHooks::init_plus(app::AppDelegate& delegate) {
  // The delegate owns the observation, so it ends with the delegate.
  delegate.keepObservation(platform::NotificationCenter::defaultCenter().observe(
      platform::kApplicationDidFinishLaunchingNotification, &PushHooks::applicationDidLaunch));
}

void PushHooks::applicationDidLaunch(const platform::Notification& notification) {
  // The user information is passed on whether or not it holds anything; setLaunchOptions decides
  // what counts as none.
  const nlohmann::json& launchOptions = notification.userInfo;
  push::PushClient::shared().handleLaunching(launchOptions);
  PushPlugin::setLaunchOptions(launchOptions);
}

void PushHooks::applicationDidReceiveRemoteNotification(app::AppDelegate& /*delegate*/,
                                                        platform::Application& /*application*/,
                                                        const nlohmann::json& userInfo) {
  platform::log(kLogRemoteNotification);
  push::PushClient::shared().handleNotification(userInfo);
  // The post follows the push client's handling and carries the same user information as its
  // object.
  platform::NotificationCenter::defaultCenter().post(kPushReceivedNotification, userInfo);
}

void PushHooks::applicationDidReceiveLocalNotification(app::AppDelegate& /*delegate*/,
                                                       platform::Application& /*application*/,
                                                       const platform::LocalNotification& notification) {
  platform::log(kLogLocalNotification);
  push::PushClient& client = push::PushClient::shared();
  client.showLocalNotificationAlert(notification, kTestNotificationKey, kTestNotificationValue);
  // The notification is deleted only after its alert has been requested.
  client.deleteLocalNotification(notification);
}

}  // namespace plugins
