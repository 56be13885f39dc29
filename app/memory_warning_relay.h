#pragma once

// Turns the system's low-memory warnings into the application's memory warning, which empties the
// URL cache (the application delegate) and reaches the controllers on screen. The warnings come from
// GIO's memory monitor, where the system offers one; elsewhere none ever arrives.

#include <gio/gio.h>

#include "platform/foundation/glib_ptr.h"

namespace app {

class MemoryWarningRelay {
 public:
  // Listens to `monitor`; the system's monitor (GIO's default) when none is given. Main thread only:
  // the monitor signals on the thread that made the relay.
  explicit MemoryWarningRelay(GMemoryMonitor* monitor = nullptr);
  ~MemoryWarningRelay();
  MemoryWarningRelay(const MemoryWarningRelay&) = delete;
  MemoryWarningRelay& operator=(const MemoryWarningRelay&) = delete;

 private:
  static void onLowMemoryWarning(GMemoryMonitor* monitor, GMemoryMonitorWarningLevel level, gpointer self);

  platform::GObjectPtr<GMemoryMonitor> monitor_;
  gulong handler_ = 0;
};

}  // namespace app
