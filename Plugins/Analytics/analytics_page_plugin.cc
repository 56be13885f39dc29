#include "Plugins/Analytics/analytics_page_plugin.h"

#include "platform/analytics/analytics_client.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/command_delegate.h"

namespace plugins {

AnalyticsPagePlugin::AnalyticsPagePlugin() {
  registerAction("countpagecount", &AnalyticsPagePlugin::countpagecount);
}

void AnalyticsPagePlugin::countpagecount(const shell::BridgeCommand& command) {
  const nlohmann::json name = command.argumentAtIndex(0);
  const std::string text = name.is_string() ? name.get<std::string>() : std::string();
  const bool valid = !text.empty();
  if (valid) analytics::AnalyticsClient::shared().beginLogPageView(text);
  // The end gets the page's value as it came, whatever it is; the client records nothing for one that
  // is not a non-empty text.
  analytics::AnalyticsClient::shared().endLogPageView(name);
  commandDelegate()->sendPluginResult(
      valid ? shell::BridgeResult::resultWithStatusMessageAsString(shell::CommandStatus::Ok, text)
            : shell::BridgeResult::resultWithStatus(shell::CommandStatus::Error),
      command.callbackId());
}

}  // namespace plugins
