/*
 * Builds a BridgeCommand from one entry of a posted batch and hands out its arguments with
 * fallbacks. fromJSON checks the four-entry shape and the nesting depth of the argument array
 * before copying it. The constructor keeps the arguments an array whatever it receives, and the
 * two argumentAtIndex overloads return null or a default instead of failing on a short or mistyped
 * list.
 */
#include "platform/shell/bridge_command.h"

#include "platform/foundation/json_reader.h"

namespace shell {
namespace {

bool hasKind(const nlohmann::json& value, ArgumentKind kind) {
  // ArgumentKind::None accepts any value; the return after the switch is reached only for a value
  // outside the enum.
  switch (kind) {
    case ArgumentKind::None: return true;
    case ArgumentKind::String: return value.is_string();
    case ArgumentKind::Number: return value.is_number();
    case ArgumentKind::Bool: return value.is_boolean();
    case ArgumentKind::Array: return value.is_array();
    case ArgumentKind::Object: return value.is_object();
  }
  return false;
}

}  // namespace

BridgeCommand::BridgeCommand(nlohmann::json arguments, std::string callbackId, std::string className,
                             std::string methodName)
    : arguments_(arguments.is_array() ? std::move(arguments) : nlohmann::json::array()),
      callbackId_(std::move(callbackId)),
      className_(std::move(className)),
      methodName_(std::move(methodName)) {}

std::optional<BridgeCommand> BridgeCommand::fromJSON(const nlohmann::json& entry, std::string* problem) {
  auto fail = [&](const std::string& why) -> std::optional<BridgeCommand> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  // Both [id, service, action] and a five-entry array are refused.
  if (!entry.is_array() || entry.size() != 4) return fail("a command is not an array of four entries");
  const nlohmann::json& id = entry[0];
  // A null id is accepted and becomes kInvalidCallbackId, while a number or an object is refused.
  if (!id.is_string() && !id.is_null()) return fail("the callback id is not a text");
  // An empty service name is refused just like a non-text one.
  if (!entry[1].is_string() || entry[1].get_ref<const std::string&>().empty()) {
    return fail("the service name is not a text");
  }
  if (!entry[2].is_string() || entry[2].get_ref<const std::string&>().empty()) {
    return fail("the action name is not a text");
  }
  if (!entry[3].is_array()) return fail("the arguments are not an array");
  // The arguments are copied into the command, and copying recurses once a level.
  if (std::optional<std::string> tooDeep = platform::checkJSONDepth(entry[3])) {
    return fail("the arguments are refused: " + *tooDeep);
  }
  // This is the copy that the depth check above guards.
  return BridgeCommand(entry[3], id.is_string() ? id.get<std::string>() : kInvalidCallbackId,
                       entry[1].get<std::string>(), entry[2].get<std::string>());
}

nlohmann::json BridgeCommand::argumentAtIndex(std::size_t index) const {
  // An argument outside the list and an explicit JSON null both come back as null.
  return index < arguments_.size() ? arguments_[index] : nlohmann::json();
}

nlohmann::json BridgeCommand::argumentAtIndex(std::size_t index, const nlohmann::json& defaultValue,
                                              ArgumentKind requiredKind) const {
  if (index >= arguments_.size()) return defaultValue;
  const nlohmann::json& value = arguments_[index];
  // Null counts as missing even with ArgumentKind::None: for arguments [null, "x"],
  // argumentAtIndex(0, 5) gives 5, and argumentAtIndex(1, 5, ArgumentKind::Number) also gives 5.
  if (value.is_null() || !hasKind(value, requiredKind)) return defaultValue;
  return value;
}

}  // namespace shell
