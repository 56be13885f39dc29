#pragma once

// The device information service that comes with the shell: the page asks what it runs on.

#include "platform/shell/bridge_plugin.h"

namespace shell {

class DevicePlugin : public BridgePlugin {
 public:
  static constexpr const char* kClassName = "DevicePlugin";
  DevicePlugin();

  // Answers status 1 with {"platform", "version", "model", "name"}.
  void getDeviceInfo(const BridgeCommand& command);
};

}  // namespace shell
