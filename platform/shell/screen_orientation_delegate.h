#pragma once

// The rotation questions a screen may pass on to another object (the in-app browser asks the shell's
// view controller, so that it turns as the application's main screen does).

#include "platform/ui/geometry.h"

namespace shell {

class ScreenOrientationDelegate {
 public:
  virtual ~ScreenOrientationDelegate() = default;
  virtual unsigned supportedInterfaceOrientations() = 0;
  virtual bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) = 0;
  virtual bool shouldAutorotate() = 0;
};

}  // namespace shell
