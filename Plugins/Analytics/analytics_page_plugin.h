#pragma once

// The bridge service through which the page records a page view.

#include "platform/shell/bridge_plugin.h"

namespace plugins {

class AnalyticsPagePlugin : public shell::BridgePlugin {
 public:
  static constexpr const char* kClassName = "AnalyticsPagePlugin";
  AnalyticsPagePlugin();

  // Argument: the page name (a text). A non-empty name begins a page view, answered status 1 with the
  // name; anything else is answered status 9. The page view is ended in either case, so a valid call
  // records one complete page view.
  void countpagecount(const shell::BridgeCommand& command);
};

}  // namespace plugins
