#pragma once

// Bridge service classes by name. The application registers its classes at start; the shell makes the
// services that config.xml maps to these names. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace shell {

class BridgePlugin;

class PluginRegistry {
 public:
  using Factory = std::function<std::shared_ptr<BridgePlugin>()>;

  static PluginRegistry& shared();

  // Registering a name again replaces its factory.
  void registerClass(const std::string& className, Factory factory);
  template <typename Plugin>
  void registerClass(const std::string& className) {
    registerClass(className, [] { return std::make_shared<Plugin>(); });
  }
  void unregisterClass(const std::string& className);
  bool contains(const std::string& className) const { return factories_.contains(className); }
  // A new object of the class, or nullptr when the name is unknown or its factory fails.
  std::shared_ptr<BridgePlugin> create(const std::string& className) const;

 private:
  std::map<std::string, Factory> factories_;
};

}  // namespace shell
