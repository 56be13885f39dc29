#pragma once

// The base of every bridge service. The shell makes one object of each service class on first use,
// hands it the web view, the view controller and the command delegate, then calls pluginInitialize
// once. Actions are member functions registered under the action's exact name.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/url.h"
#include "platform/shell/bridge_command.h"
#include "platform/shell/command_delegate.h"

namespace platform {
class WebView;
}

namespace shell {

class WebHostViewController;

class BridgePlugin : public std::enable_shared_from_this<BridgePlugin> {
 public:
  using Action = std::function<void(const BridgeCommand&)>;

  BridgePlugin() = default;
  virtual ~BridgePlugin() = default;
  BridgePlugin(const BridgePlugin&) = delete;
  BridgePlugin& operator=(const BridgePlugin&) = delete;

  // Null until the shell attaches the service, or once the shell has gone.
  std::shared_ptr<platform::WebView> webView() const { return webView_.lock(); }
  std::shared_ptr<WebHostViewController> viewController() const { return viewController_.lock(); }
  const std::shared_ptr<CommandDelegate>& commandDelegate() const { return commandDelegate_; }

  // Once, after the shell attached the service and before any action runs.
  virtual void pluginInitialize() {}
  // The main web view starts a new page: forget state that belonged to the old one.
  virtual void onReset() {}
  virtual void handleOpenURL(const platform::URL& /*url*/) {}
  virtual void onAppTerminate() {}
  virtual void onMemoryWarning() {}

  bool hasAction(const std::string& name) const { return actions_.contains(name); }
  // Runs the action registered under `name`; false when there is none. Exceptions pass to the caller
  // (the command queue catches them).
  bool runAction(const std::string& name, const BridgeCommand& command);

  // Called by the shell when it makes the service.
  void attach(std::weak_ptr<platform::WebView> webView, std::weak_ptr<WebHostViewController> viewController,
              std::shared_ptr<CommandDelegate> commandDelegate);

 protected:
  // registerAction("open", &InAppBrowser::open).
  template <typename Derived>
  void registerAction(const std::string& name, void (Derived::*method)(const BridgeCommand&)) {
    static_assert(std::is_base_of_v<BridgePlugin, Derived>);
    Derived* self = static_cast<Derived*>(this);
    actions_[name] = [self, method](const BridgeCommand& command) { (self->*method)(command); };
  }
  void registerAction(const std::string& name, Action action) { actions_[name] = std::move(action); }

  // Observes notification `name` for as long as this service lives.
  void observe(const std::string& name, platform::NotificationCenter::Handler handler);

 private:
  std::map<std::string, Action> actions_;
  std::weak_ptr<platform::WebView> webView_;
  std::weak_ptr<WebHostViewController> viewController_;
  std::shared_ptr<CommandDelegate> commandDelegate_;
  std::vector<platform::Observation> observations_;
};

}  // namespace shell
