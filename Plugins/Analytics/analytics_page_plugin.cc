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
  // A name that is not a text ends the page view of no name, which records nothing.
  const std::string text = name.is_string() ? name.get<std::string>() : std::string();
  const bool valid = !text.empty();
  if (valid) analytics::AnalyticsClient::shared().beginLogPageView(text);
  analytics::AnalyticsClient::shared().endLogPageView(text);
  commandDelegate()->sendPluginResult(
      valid ? shell::BridgeResult::resultWithStatusMessageAsString(shell::CommandStatus::Ok, text)
            : shell::BridgeResult::resultWithStatus(shell::CommandStatus::Error),
      command.callbackId());
}

}  // namespace plugins
