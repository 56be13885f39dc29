/*
 * Registers the "customevent" action, which records one analytics event from the page's arguments
 * and answers the page's callback with success or error.
 */
#include "Plugins/Analytics/analytics_event_plugin.h"

#include "platform/analytics/analytics_client.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/command_delegate.h"

namespace plugins {

AnalyticsEventPlugin::AnalyticsEventPlugin() { registerAction("customevent", &AnalyticsEventPlugin::customevent); }

void AnalyticsEventPlugin::customevent(const shell::BridgeCommand& command) {
  const nlohmann::json identifier = command.argumentAtIndex(0);
  // An identifier without a value records the event with a null value, as a JavaScript null would.
  const nlohmann::json value = command.argumentAtIndex(1);
  // Only a non-empty string identifier passes, so a number or "" records nothing and answers
  // Error.
  const bool valid = identifier.is_string() && !identifier.get_ref<const std::string&>().empty();
  if (valid) {
    // The value is wrapped in a one-element array: arguments ("tap", 3) record event "tap" with
    // [3].
    analytics::AnalyticsClient::shared().event(identifier.get<std::string>(), nlohmann::json::array({value}));
  }
  commandDelegate()->sendPluginResult(
      valid ? shell::BridgeResult::resultWithStatusMessageAsString(shell::CommandStatus::Ok, identifier.get<std::string>())
            : shell::BridgeResult::resultWithStatus(shell::CommandStatus::Error),
      command.callbackId());
}

}  // namespace plugins
