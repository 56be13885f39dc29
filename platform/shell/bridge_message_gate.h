#pragma once

// Lets only the application's own page reach the bridge services. WebKit offers a script message
// handler to every frame of a web view, a cross-origin iframe included, and says nothing about which
// frame posted a message. So each shell web view has a secret of its own: the bridge script injected
// into the top frame holds it in a closure and sends it with every batch, and a message without it is
// refused. Frames of another origin can neither read the top frame's closure nor see its messages;
// frames of the page's own origin reach the services through the top frame's bridge, as the page
// itself. Main thread only.

#include <string>

#include <nlohmann/json.hpp>

namespace shell {

class BridgeMessageGate {
 public:
  // Keys of the message the bridge script posts: {"token": <secret>, "calls": <batch>}, as a value or
  // as its JSON text (the bridge script posts the text).
  static constexpr const char* kTokenKey = "token";
  static constexpr const char* kCallsKey = "calls";
  // The bridge script is bridge.js called with the secret and a message's size limit as script literals:
  // <kBridgeScriptText>(<secret literal>, <size limit>);
  static constexpr const char* kSecretCallOpen = "(";
  static constexpr const char* kSecretCallClose = ");";

  // Draws a new secret from the system's random source.
  BridgeMessageGate();

  // The bridge script for the top frame, holding this gate's secret and the size limit of a message.
  std::string bridgeScript() const;
  // The batch inside `message` when it carries the secret (not copied: the queue checks its depth
  // before anything copies it); nullptr otherwise. A text is read only when it is at most
  // platform::kMaxScriptMessageBytes long and begins with the secret as the page's bridge puts it
  // first ({"token":"<secret>", …); any other text is refused unread, in a time that does not grow
  // with its size, so that a frame of another origin cannot hold the main loop by posting megabytes.
  // A text is then read with the depth limit of any text from outside; the batch read from it lives
  // until the next message. The first refusal on a page is logged; the rest of that page's refusals
  // are not, so that a frame cannot flood the log.
  const nlohmann::json* admit(const nlohmann::json& message);
  // A new page starts: its first refusal is logged again.
  void pageDidStart() { refusalLogged_ = false; }

 private:
  const nlohmann::json* admitText(const std::string& text);
  const nlohmann::json* admitValue(const nlohmann::json& message);
  void refuse(const char* format, const std::string& reason = {}, const std::string& detail = {});

  std::string token_;
  std::string textPrefix_;  // how the page's bridge begins every message: {"token":"<secret>"
  bool refusalLogged_ = false;
  nlohmann::json readMessage_;  // the last message that came as text
};

}  // namespace shell
