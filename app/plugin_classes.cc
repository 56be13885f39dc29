#include "app/plugin_classes.h"

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "platform/shell/device_plugin.h"
#include "platform/shell/plugin_registry.h"

namespace app {

void registerPluginClasses() {
  shell::PluginRegistry::shared().registerClass<shell::DevicePlugin>(shell::DevicePlugin::kClassName);
  shell::PluginRegistry::shared().registerClass<inappbrowser::InAppBrowser>(inappbrowser::InAppBrowser::kClassName);
}

}  // namespace app
