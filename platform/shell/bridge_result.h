#pragma once

// The answer of a bridge action: a status, an optional message and whether the page should keep its
// callback for further answers (a listener does).

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

enum class CommandStatus {
  NoResult = 0,
  Ok = 1,
  ClassNotFoundException = 2,
  IllegalAccessException = 3,
  InstantiationException = 4,
  MalformedUrlException = 5,
  IoException = 6,
  InvalidAction = 7,
  JsonException = 8,
  Error = 9,
};

// What the message holds; the page receives it as the matching JSON value.
enum class MessageKind { None, String, Number, Bool, Array, Dictionary };

class BridgeResult {
 public:
  static BridgeResult resultWithStatus(CommandStatus status);
  static BridgeResult resultWithStatusMessageAsString(CommandStatus status, const std::string& message);
  static BridgeResult resultWithStatusMessageAsInt(CommandStatus status, long message);
  static BridgeResult resultWithStatusMessageAsDouble(CommandStatus status, double message);
  static BridgeResult resultWithStatusMessageAsBool(CommandStatus status, bool message);
  // An array or a dictionary of any JSON values; a value of another kind is wrapped so that the page
  // always gets the kind it was promised.
  static BridgeResult resultWithStatusMessageAsArray(CommandStatus status, const nlohmann::json& message);
  static BridgeResult resultWithStatusMessageAsDictionary(CommandStatus status, const nlohmann::json& message);

  CommandStatus status() const { return status_; }
  MessageKind messageKind() const { return kind_; }
  // Null when there is no message.
  const nlohmann::json& message() const { return message_; }
  bool keepCallback() const { return keepCallback_; }
  void setKeepCallback(bool keep) { keepCallback_ = keep; }
  void setKeepCallbackAsBool(bool keep) { keepCallback_ = keep; }

  // The message as JSON text ("null" when there is none), for logs and tests.
  std::string argumentsAsJSON() const;
  // {"status":…,"message":…,"keepCallback":…}, for logs and tests.
  nlohmann::json toJSON() const;

 private:
  BridgeResult(CommandStatus status, MessageKind kind, nlohmann::json message)
      : status_(status), kind_(kind), message_(std::move(message)) {}

  CommandStatus status_ = CommandStatus::NoResult;
  MessageKind kind_ = MessageKind::None;
  nlohmann::json message_;
  bool keepCallback_ = false;
};

}  // namespace shell
