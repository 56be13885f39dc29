#pragma once

// The screen the application runs on: its size comes from the settings (a desktop window stands in for
// the phone's screen), its scale is 1.

#include "platform/ui/geometry.h"

namespace platform {

inline constexpr double kDefaultScreenWidth = 375;
inline constexpr double kDefaultScreenHeight = 667;

class Screen {
 public:
  static Screen& main();
  // {0, 0, width, height}, read from the settings at each call so a changed setting applies.
  Rect bounds() const;
  double scale() const { return 1.0; }
};

}  // namespace platform
