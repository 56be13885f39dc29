#pragma once

// The application's icon badge number on the desktop's dock, through the launcher-entry interface that
// docks read (com.canonical.Unity.LauncherEntry: KDE's task manager, Dash to Dock, Plank): each change
// of the badge number is published as an "Update" signal on the session bus with "count" and
// "count-visible" (a badge of 0 hides the count). Without a session bus nothing is published. Main
// thread only.

#include <string>

#include <gio/gio.h>

#include "platform/foundation/notification_center.h"

namespace platform::gtk {

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntrySignal = "Update";
inline constexpr const char* kLauncherEntryCount = "count";
inline constexpr const char* kLauncherEntryCountVisible = "count-visible";

class LauncherEntry {
 public:
  // Publishes every later change of the application's badge number.
  LauncherEntry();
  LauncherEntry(const LauncherEntry&) = delete;
  LauncherEntry& operator=(const LauncherEntry&) = delete;

  // Publishes `count` now; false when there is no session bus or no application id to name (the
  // running GApplication's, else the application_id setting).
  static bool publish(long count);

 private:
  Observation badgeChanges_;
};

}  // namespace platform::gtk
