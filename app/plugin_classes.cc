#include "app/plugin_classes.h"

#include "Plugins/Share/shareplugin.h"
#include "platform/shell/device_plugin.h"
#include "platform/shell/plugin_registry.h"

namespace app {

void registerPluginClasses() {
  shell::PluginRegistry::shared().registerClass<shell::DevicePlugin>(shell::DevicePlugin::kClassName);
  shell::PluginRegistry::shared().registerClass<shareplugin::Shareplugin>(shareplugin::Shareplugin::kClassName);
}

}  // namespace app
