#pragma once

// The application's active state from the desktop: the screen window gaining the keyboard focus makes
// the application active; the focus leaving every window of the application (its dialogs count as
// its own) makes it resign, the state in which a notification counts as opened by the user and no
// in-application alert is shown. A window the desktop never focused (a display without a window
// manager) leaves the state as the launch set it. Main thread only.

#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/signal_connection.h"

namespace platform::gtk {

class WindowActivity {
 public:
  explicit WindowActivity(GtkWindow* window);
  ~WindowActivity();
  WindowActivity(const WindowActivity&) = delete;
  WindowActivity& operator=(const WindowActivity&) = delete;

  // What a change of the window's focus does; `active` is whether the window has it now.
  void windowFocusDidChange(bool active);

 private:
  bool hadFocus_ = false;
  // Work queued for a later turn checks it, so none reaches a face that has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SignalConnection focus_;
};

}  // namespace platform::gtk
