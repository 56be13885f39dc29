#pragma once

// The push client: registers this device with the push service (its token, an account, tags), holds
// the long-lived connection over which the service pushes notifications, reports each notification of
// the service back to it, and schedules, shows and deletes local notifications.
//
// Its record (the registered token, the account, whether the device was unregistered) is a PushStore in
// the application's data directory; a failed request changes nothing in it. Public calls are made on the
// main thread and never throw. Every completion runs on a later turn of the main queue, never inside
// the call that takes it; of the two completions of one call, exactly one runs.
//
// A notification that arrives over the connection is reported to the service as received at once and
// reaches the application as a remote notification (platform::Application::receiveRemoteNotification:
// at once while the application is active, otherwise once the user opens it on the desktop).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/push/push_connection.h"
#include "platform/ui/application.h"

namespace push {

// The front-end alert's button.
inline constexpr const char* kAlertCancelButtonTitle = "关闭";
// The information-property-list entry whose text is the alert's title.
inline constexpr const char* kDisplayNameKey = "CFBundleDisplayName";

class PushClient {
 public:
  using Completion = std::function<void()>;

  // The process's client.
  static PushClient& shared();

  explicit PushClient(ReconnectDelays delays = {});
  ~PushClient();
  PushClient(const PushClient&) = delete;
  PushClient& operator=(const PushClient&) = delete;

  // Later calls work for the application with these credentials. Opens the connection when the record
  // holds a registration.
  void start(std::uint32_t accessId, const std::optional<std::string>& accessKey);
  bool isStarted() const;

  // The launch options of this start (null or an object). A start from one of the service's
  // notifications is reported to the service as opened, when the notification came over this client's
  // connection; only once the client has been started.
  void handleLaunching(const nlohmann::json& launchOptions);

  // Records that the device is to be registered again (it no longer counts as unregistered), then
  // runs `completion`.
  void prepareReRegistration(Completion completion);
  // True when the device was unregistered through this client and not prepared for registration since.
  bool isUnregistered();

  // The account that the next registration carries (and the ones after it, until another is set).
  void setAccount(const std::string& account);

  // Registers `token` (or, without one, the token of the last registration) with the account. Returns
  // the token it registers, or nothing when it has none (then `error` runs).
  std::optional<std::string> registerDevice(const std::optional<std::string>& token, Completion success,
                                            Completion error);
  // Unregisters the registered token, closes the connection and ends the application's registration
  // for remote notifications with the system.
  void unregisterDevice(Completion success, Completion error);
  void setTag(const std::string& tag, Completion success, Completion error);
  void deleteTag(const std::string& tag, Completion success, Completion error);

  // A remote notification that reached the application. One that the service sent over the
  // connection is reported back to it: as received while the application is active, as opened
  // otherwise; each message (the service's start and its number) once for each, remembered once the
  // service has confirmed the report. A payload that reached the application another way (a file)
  // is not reported, whatever entries it carries.
  void handleNotification(const nlohmann::json& userInfo);

  // Schedules a local notification with the desktop's default sound; the alert action is looked up in
  // the application's localised strings. A badge number of -1 leaves the badge alone.
  void scheduleLocalNotification(std::chrono::system_clock::time_point fireDate, const std::string& alertBody,
                                 std::int32_t badgeNumber, const std::string& alertAction,
                                 const nlohmann::json& userInfo);
  // While the application is active, and when the notification's user information maps `key` to the
  // text `value`: an alert titled with the application's display name, the notification's alert body
  // as its message and the single button kAlertCancelButtonTitle. Otherwise nothing.
  // One such alert is on screen at a time; the next shows once it is dismissed.
  void showLocalNotificationAlert(const platform::LocalNotification& notification, const std::string& key,
                                  const std::string& value);
  // Cancels the notification with the application (and takes it off the desktop).
  void deleteLocalNotification(const platform::LocalNotification& notification);

  // True while the connection to the service stands.
  bool isConnected() const;

  // Forgets what the client holds in memory (credentials, the open record, the connection), so that a
  // test starts afresh with the data directory of its own.
  void resetForTesting(ReconnectDelays delays = {});

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace push
