#include "platform/foundation/device.h"

#include "platform/foundation/settings.h"

namespace platform {
namespace {

// The host answers to a system version before 9.0 on purpose. From 9.0 on, the sharing library's newer
// open-URL callback takes every opened URL and offers it to its own platform handlers only, so an opened
// URL would never reach the open-URL notification and the page; before 9.0 the delegate's handler posts
// it and the page receives it. The other version tests of the application (6.0, 7.0, 8.0) all pass with
// this version. The setting "system_version" can change it.
constexpr const char* kDefaultSystemVersion = "8.4";
constexpr const char* kModel = "Linux";

}  // namespace

Device& Device::current() {
  static Device device;
  return device;
}

std::string Device::systemVersion() const {
  return Settings::shared().string(kSettingSystemVersion, kDefaultSystemVersion);
}

std::string Device::model() const { return kModel; }

}  // namespace platform
