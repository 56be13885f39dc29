#pragma once

// The page-side bridge script (bridge.js beside this file, built into the library) and the names it
// shares with the native side.

namespace shell {

// The text of bridge.js: a function expression that takes the page's secret (bridge_message_gate.h
// makes the call).
extern const char* const kBridgeScriptText;

// The script message handler the page posts its batches to.
inline constexpr const char* kBridgeMessageHandlerName = "bridge";

}  // namespace shell
