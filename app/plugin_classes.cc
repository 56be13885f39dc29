/*
 * Fills the shell's shared plugin registry with each bridge-service class under that class's own
 * kClassName, then loads the push hooks.
 */
#include "app/plugin_classes.h"

#include "Plugins/Analytics/analytics_event_plugin.h"
#include "Plugins/Analytics/analytics_page_plugin.h"
#include "Plugins/InAppBrowser/in_app_browser.h"
#include "Plugins/Push/push_hooks.h"
#include "Plugins/Push/push_plugin.h"
#include "Plugins/Share/shareplugin.h"
#include "platform/shell/device_plugin.h"
#include "platform/shell/plugin_registry.h"

namespace app {

void registerPluginClasses() {
  shell::PluginRegistry& registry = shell::PluginRegistry::shared();
  // Each entry pairs a type with the name the registry will know it by, so a service can later be
  // made from that name alone.
  registry.registerClass<shell::DevicePlugin>(shell::DevicePlugin::kClassName);
  registry.registerClass<inappbrowser::InAppBrowser>(inappbrowser::InAppBrowser::kClassName);
  registry.registerClass<shareplugin::Shareplugin>(shareplugin::Shareplugin::kClassName);
  registry.registerClass<plugins::AnalyticsEventPlugin>(plugins::AnalyticsEventPlugin::kClassName);
  registry.registerClass<plugins::AnalyticsPagePlugin>(plugins::AnalyticsPagePlugin::kClassName);
  registry.registerClass<plugins::PushPlugin>(plugins::PushPlugin::kClassName);
  // Push needs both its class, registered just above, and these hooks.
  plugins::PushHooks::load();
}

}  // namespace app
