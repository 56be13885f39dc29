#pragma once

// The bridge services of a shell view controller: one object of each service class, made on first use
// (or at start, when config.xml says so), attached to the shell, initialised once, and kept as long as
// the container. Hooks go to every service; one that throws is logged and the others still get theirs.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

class BridgePlugin;

class PluginContainer {
 public:
  // Hands a new service what it works with (the shell's web view, view controller and command
  // delegate), before it is initialised.
  using Attach = std::function<void(BridgePlugin& plugin)>;

  explicit PluginContainer(Attach attach);
  ~PluginContainer();
  PluginContainer(const PluginContainer&) = delete;
  PluginContainer& operator=(const PluginContainer&) = delete;

  // Service name in lower case -> class name (config.xml's map).
  void setPluginsMap(std::map<std::string, std::string> pluginsMap) { pluginsMap_ = std::move(pluginsMap); }

  // The service object for `serviceName` (compared without case), made, attached and initialised on
  // first use; nullptr when no class is mapped to the name or the class is not registered.
  std::shared_ptr<BridgePlugin> getCommandInstance(const std::string& serviceName);
  // Class name -> service object.
  const std::map<std::string, std::shared_ptr<BridgePlugin>>& pluginObjects() const { return plugins_; }

  // Runs `hook` on every service; `hookName` names it in the log when a service throws.
  void forEach(std::string_view hookName, const std::function<void(BridgePlugin&)>& hook) const;

 private:
  Attach attach_;
  std::map<std::string, std::string> pluginsMap_;
  std::map<std::string, std::shared_ptr<BridgePlugin>> plugins_;
};

}  // namespace shell
