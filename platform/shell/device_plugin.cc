/*
 * Registers getDeviceInfo in the constructor and answers it with status Ok and a dictionary built
 * from the current device and the main bundle's info dictionary.
 */
#include "platform/shell/device_plugin.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/device.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/command_delegate.h"

namespace shell {

DevicePlugin::DevicePlugin() { registerAction("getDeviceInfo", &DevicePlugin::getDeviceInfo); }

void DevicePlugin::getDeviceInfo(const BridgeCommand& command) {
  const platform::Device& device = platform::Device::current();
  const nlohmann::json& info = platform::Bundle::main().infoDictionary();
  nlohmann::json answer = {
      {"platform", device.systemName()},
      {"version", device.systemVersion()},
      {"model", device.model()},
      {"name", info.value("CFBundleDisplayName", "")},
  };
  commandDelegate()->sendPluginResult(BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus::Ok, answer),
                                      command.callbackId());
}

}  // namespace shell
