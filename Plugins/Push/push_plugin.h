#pragma once

// The bridge service through which the page uses the push service: it starts the push client with
// the credentials of the information property list (PushMeta), registers the application for remote
// notifications, and lets the page register the device with an account, unregister it, set and
// delete tags, read the launch options and the device token, switch the push client's diagnostic
// output, start the client with other credentials, schedule a local test notification, and listen
// for every remote notification that reaches the running application. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/notification_center.h"
#include "platform/shell/bridge_plugin.h"

namespace plugins {

// The information-property-list entry with the push credentials, and its two keys.
inline constexpr const char* kPushMetaKey = "PushMeta";
inline constexpr const char* kAccessIdKey = "AccessID";
inline constexpr const char* kAccessKeyKey = "AccessKey";

// The user information of the local test notification: exactly this one pair.
inline constexpr const char* kTestNotificationKey = "clockID";
inline constexpr const char* kTestNotificationValue = "myid";

// The 32-bit integer value of an access id: a number's low 32 bits (a fraction cut off), a text read
// as a decimal integer that stops at the first other character and at the limits of a 32-bit integer
// (so "2200000000" gives 2147483647), a truth value 1 or 0; anything else 0. Used as an unsigned number.
std::uint32_t accessIdValue(const nlohmann::json& value);

// The truth value of an argument: a truth value itself, a number other than 0, a text that starts
// (after blanks, a sign and zeros) with "Y", "y", "T", "t" or a digit 1 to 9; anything else false.
bool truthValue(const nlohmann::json& value);

class PushPlugin : public shell::BridgePlugin {
 public:
  static constexpr const char* kClassName = "PushPlugin";
  PushPlugin();

  // Registration with the system, by the system version: below 8.0 with notification types, from 8.0
  // with settings that carry the invitation category, then for remote notifications.
  void registerNotificationForIOS7();
  void registerNotificationForIOS8();
  void registerNotification();

  // Observes the token notifications and PushReceivedNotification, then starts the push client with
  // the credentials of PushMeta.
  void pluginInitialize() override;

  void didRegisterForRemoteNotificationsWithDeviceToken(const platform::Notification& notification);
  void didFailToRegisterForRemoteNotificationsWithError(const platform::Notification& notification);
  void didReceiveRemoteNotification(const platform::Notification& notification);

  // Starts the push client, clears the icon badge and registers with the system on a later turn
  // unless the device was unregistered.
  void startAppKey(std::uint32_t accessId, const std::optional<std::string>& accessKey);
  // One listener message: {"type": type} with every entry of `data` added (a "type" of `data` wins),
  // sent to the listener with the callback kept; dropped when there is no listener yet.
  void sendMessageData(const std::string& type, const nlohmann::json& data);

  void addListener(const shell::BridgeCommand& command);
  void registerPush(const shell::BridgeCommand& command);
  void unRegisterPush(const shell::BridgeCommand& command);
  void getLaunchInfo(const shell::BridgeCommand& command);
  void setTag(const shell::BridgeCommand& command);
  void deleteTag(const shell::BridgeCommand& command);
  void addLocalNotification(const shell::BridgeCommand& command);
  void enableDebug(const shell::BridgeCommand& command);
  void getToken(const shell::BridgeCommand& command);
  void setAccessInfo(const shell::BridgeCommand& command);

  // The launch options of this process's start, for every PushPlugin: an object, or nothing for an
  // ordinary start (null or an empty object).
  static void setLaunchOptions(const nlohmann::json& launchOptions);
  static const std::optional<nlohmann::json>& launchOptions();

  const std::optional<std::string>& deviceToken() const { return deviceToken_; }
  const std::optional<std::string>& callbackId() const { return callbackId_; }

 private:
  // The two completions of a push-client call: each logs its line, then answers the call.
  struct Completions {
    std::function<void()> success;
    std::function<void()> error;
  };
  Completions completions(const std::string& callbackId, const char* successLine, const char* errorLine);
  std::shared_ptr<PushPlugin> self();
  void answer(const std::string& callbackId, shell::CommandStatus status, bool keepCallback = false);

  std::optional<std::string> deviceToken_;
  std::optional<std::string> callbackId_;
};

}  // namespace plugins
