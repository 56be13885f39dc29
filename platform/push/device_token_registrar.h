#pragma once

// The system side of remote-notification registration on this desktop: there is no system push
// channel, so the device token is made here, once per data directory, from 32 random bytes of the
// kernel's random source, and kept in a file of the data directory that only its owner can read.
// Each registration is answered with that token on a later turn of the main queue, through
// platform::Application::deliverDeviceToken, as a phone's system answers it; a token that cannot be
// read or made is answered with deliverRegistrationError.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/application.h"

namespace push {

inline constexpr const char* kDeviceTokenFileName = "device-token";
inline constexpr std::size_t kDeviceTokenBytes = 32;
inline constexpr const char* kRegistrationErrorDomain = "RemoteNotificationRegistrationErrorDomain";

class DeviceTokenRegistrar final : public platform::RemoteNotificationRegistrar {
 public:
  void registerForRemoteNotifications() override;
  void registerForRemoteNotificationTypes(unsigned types) override;
  // Nothing to register: the desktop shows every kind of notification.
  void registerUserNotificationSettings(const platform::UserNotificationSettings&) override {}

  // The token of `dataDirectory`: read from its file, or made and written there when the file is
  // missing or holds no token. Nothing, with `problem` set, when it can be neither read nor made.
  static std::optional<std::vector<std::uint8_t>> deviceToken(const std::filesystem::path& dataDirectory,
                                                              std::string& problem);

 private:
  void answerLater();
};

}  // namespace push
