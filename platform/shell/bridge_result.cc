/*
 * Factory functions pair a command status with a message of a declared kind, and the kind decides
 * how the message value is shaped. toJSON produces an object holding status, message and
 * keepCallback, while argumentsAsJSON gives the text of the message alone.
 */
#include "platform/shell/bridge_result.h"

#include "platform/foundation/value_text.h"

namespace shell {

BridgeResult BridgeResult::resultWithStatus(CommandStatus status) {
  // The message is a JSON null.
  return BridgeResult(status, MessageKind::None, nullptr);
}

BridgeResult BridgeResult::resultWithStatusMessageAsString(CommandStatus status, const std::string& message) {
  return BridgeResult(status, MessageKind::String, message);
}

BridgeResult BridgeResult::resultWithStatusMessageAsInt(CommandStatus status, long message) {
  // Integer and double messages share MessageKind::Number.
  return BridgeResult(status, MessageKind::Number, message);
}

BridgeResult BridgeResult::resultWithStatusMessageAsDouble(CommandStatus status, double message) {
  return BridgeResult(status, MessageKind::Number, message);
}

BridgeResult BridgeResult::resultWithStatusMessageAsBool(CommandStatus status, bool message) {
  return BridgeResult(status, MessageKind::Bool, message);
}

BridgeResult BridgeResult::resultWithStatusMessageAsArray(CommandStatus status, const nlohmann::json& message) {
  return BridgeResult(status, MessageKind::Array,
                      message.is_array() ? message : nlohmann::json::array({message}));
}

BridgeResult BridgeResult::resultWithStatusMessageAsDictionary(CommandStatus status,
                                                               const nlohmann::json& message) {
  return BridgeResult(status, MessageKind::Dictionary,
                      message.is_object() ? message : nlohmann::json::object());
}

std::string BridgeResult::argumentsAsJSON() const { return platform::jsonText(message_); }

nlohmann::json BridgeResult::toJSON() const {
  // The status is written as its enum's integer value.
  return {{"status", static_cast<int>(status_)}, {"message", message_}, {"keepCallback", keepCallback_}};
}

}  // namespace shell
