#pragma once

// The push client's own settings: its diagnostic output. Safe from any thread.

#include <atomic>
#include <initializer_list>
#include <string_view>

#include "platform/foundation/log.h"

namespace push {

class PushSettings {
 public:
  static PushSettings& shared();

  // On: the push client writes each step it takes to the log ("push: ..."). Off by default.
  void setDebugMode(bool on) { debugMode_ = on; }
  bool debugMode() const { return debugMode_; }

 private:
  std::atomic<bool> debugMode_{false};
};

// Writes a log line only while the debug mode is on.
inline void debugLog(std::string_view format, std::initializer_list<platform::LogArg> args = {}) {
  if (PushSettings::shared().debugMode()) platform::log(format, args);
}

}  // namespace push
