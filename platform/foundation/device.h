#pragma once

#include <string>

namespace platform {

class Device {
 public:
  static Device& current();
  // The system version text the application compares against ("9.3", ...): the setting
  // "system_version", by default the version this host answers to.
  std::string systemVersion() const;
  std::string systemName() const { return "Linux"; }
  std::string model() const;
};

}  // namespace platform
