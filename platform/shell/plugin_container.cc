#include "platform/shell/plugin_container.h"

#include <utility>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/value_text.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/config_file.h"
#include "platform/shell/plugin_registry.h"

namespace shell {
namespace {

constexpr const char* kLogServiceNotMapped = "ERROR: no class is mapped to the service '%@' in config.xml";
constexpr const char* kLogClassNotRegistered = "ERROR: Plugin class '%@' (service '%@') is not registered";
// What failed, when a service throws from a hook.
constexpr const char* kHookOfClass = "ERROR: Plugin class '%@' in %@";
constexpr const char* kPluginInitialize = "pluginInitialize";

void runHook(const std::string& className, std::string_view hookName, const std::function<void()>& hook) {
  platform::logExceptions(platform::formatLog(kHookOfClass, {className, hookName}), hook);
}

}  // namespace

PluginContainer::PluginContainer(Attach attach) : attach_(std::move(attach)) {}

PluginContainer::~PluginContainer() = default;

std::shared_ptr<BridgePlugin> PluginContainer::getCommandInstance(const std::string& serviceName) {
  const auto mapped = pluginsMap_.find(lowercased(serviceName));
  if (mapped == pluginsMap_.end()) {
    platform::log(kLogServiceNotMapped, {platform::textSummary(serviceName)});
    return nullptr;
  }
  const std::string className = mapped->second;
  if (const auto existing = plugins_.find(className); existing != plugins_.end()) return existing->second;

  std::shared_ptr<BridgePlugin> plugin = PluginRegistry::shared().create(className);
  if (!plugin) {
    platform::log(kLogClassNotRegistered, {className, platform::textSummary(serviceName)});
    return nullptr;
  }
  if (attach_) attach_(*plugin);
  // Kept before pluginInitialize, so that a service that looks itself up while it initialises finds
  // itself instead of making a second object.
  plugins_[className] = plugin;
  runHook(className, kPluginInitialize, [&] { plugin->pluginInitialize(); });
  return plugin;
}

void PluginContainer::forEach(std::string_view hookName, const std::function<void(BridgePlugin&)>& hook) const {
  // A copy: a hook may make further services, which changes the map.
  const std::vector<std::pair<std::string, std::shared_ptr<BridgePlugin>>> plugins(plugins_.begin(), plugins_.end());
  for (const auto& [className, plugin] : plugins) {
    BridgePlugin& service = *plugin;
    runHook(className, hookName, [&] { hook(service); });
  }
}

}  // namespace shell
