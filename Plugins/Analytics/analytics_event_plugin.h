#pragma once

// The bridge service through which the page records a custom analytics event with one value.

#include "platform/shell/bridge_plugin.h"

namespace plugins {

class AnalyticsEventPlugin : public shell::BridgePlugin {
 public:
  static constexpr const char* kClassName = "AnalyticsEventPlugin";
  AnalyticsEventPlugin();

  // Arguments: the event identifier (a text), the value (any JSON value). A non-empty identifier is
  // recorded with a one-element array holding the value (null when the page passed none) and answered
  // status 1 with the identifier; anything else is answered status 9 and records nothing.
  void customevent(const shell::BridgeCommand& command);
};

}  // namespace plugins
