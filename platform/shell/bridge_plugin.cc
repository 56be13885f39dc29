#include "platform/shell/bridge_plugin.h"

namespace shell {

bool BridgePlugin::runAction(const std::string& name, const BridgeCommand& command) {
  auto it = actions_.find(name);
  if (it == actions_.end()) return false;
  // A copy, so that an action that registers or replaces actions does not pull itself from under its
  // own feet.
  Action action = it->second;
  action(command);
  return true;
}

void BridgePlugin::attach(std::weak_ptr<platform::WebView> webView,
                          std::weak_ptr<WebHostViewController> viewController,
                          std::shared_ptr<CommandDelegate> commandDelegate) {
  webView_ = std::move(webView);
  viewController_ = std::move(viewController);
  commandDelegate_ = std::move(commandDelegate);
}

void BridgePlugin::observe(const std::string& name, platform::NotificationCenter::Handler handler) {
  observations_.push_back(platform::NotificationCenter::defaultCenter().observe(name, std::move(handler)));
}

}  // namespace shell
