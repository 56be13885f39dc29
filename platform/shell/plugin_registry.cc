/*
 * Keeps one process-wide table from class name to factory and makes service objects from it.
 * create logs and swallows any exception a factory throws, so a caller gets nullptr for a failing
 * factory just as it does for an unknown name.
 */
#include "platform/shell/plugin_registry.h"

#include <exception>

#include "platform/foundation/log.h"
#include "platform/shell/bridge_plugin.h"

namespace shell {
namespace {

constexpr const char* kLogFactoryFailed = "ERROR: Plugin class '%@' could not be created: %@";

}  // namespace

PluginRegistry& PluginRegistry::shared() {
  static PluginRegistry registry;
  return registry;
}

void PluginRegistry::registerClass(const std::string& className, Factory factory) {
  factories_[className] = std::move(factory);
}

void PluginRegistry::unregisterClass(const std::string& className) { factories_.erase(className); }

std::shared_ptr<BridgePlugin> PluginRegistry::create(const std::string& className) const {
  auto it = factories_.find(className);
  // A name registered with an empty factory counts as unknown.
  if (it == factories_.end() || !it->second) return nullptr;
  try {
    return it->second();
  } catch (const std::exception& e) {
    platform::log(kLogFactoryFailed, {className, e.what()});
  } catch (...) {
    platform::log(kLogFactoryFailed, {className, "unknown exception"});
  }
  return nullptr;
}

}  // namespace shell
