#pragma once

// One call from the page: the service and action it names, its argument array and the identifier of
// the callbacks that wait for its answer.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

// The kind an argument must have for argumentAtIndex to return it instead of the default.
enum class ArgumentKind { None, String, Number, Bool, Array, Object };

class BridgeCommand {
 public:
  BridgeCommand() = default;
  BridgeCommand(nlohmann::json arguments, std::string callbackId, std::string className,
                std::string methodName);

  // Reads one entry of a batch the page posted: [callbackId, service, action, args]. The callback
  // identifier may be null (it then reads as "INVALID", which no answer reaches). Nothing when the
  // entry has another shape or its arguments nest deeper than 512 levels; `problem` then says why, for
  // the log.
  static std::optional<BridgeCommand> fromJSON(const nlohmann::json& entry, std::string* problem = nullptr);

  // Always an array; a JavaScript null among the arguments arrives as a JSON null.
  const nlohmann::json& arguments() const { return arguments_; }
  const std::string& callbackId() const { return callbackId_; }
  // The service name the page called.
  const std::string& className() const { return className_; }
  // The action name the page called.
  const std::string& methodName() const { return methodName_; }

  // The argument at `index`, or null when the page passed fewer.
  nlohmann::json argumentAtIndex(std::size_t index) const;
  // The argument at `index`, or `defaultValue` when it is missing, null, or (with a required kind) of
  // another kind.
  nlohmann::json argumentAtIndex(std::size_t index, const nlohmann::json& defaultValue,
                                 ArgumentKind requiredKind = ArgumentKind::None) const;

 private:
  nlohmann::json arguments_ = nlohmann::json::array();
  std::string callbackId_;
  std::string className_;
  std::string methodName_;
};

// The callback identifier of a call that expects no answer.
inline constexpr const char* kInvalidCallbackId = "INVALID";

}  // namespace shell
