#pragma once

// The GtkWindow that stands in for the phone's screen: a fixed-size window showing the key window's
// views, the views of presented controllers above them, and the status bar over the top strip. Main
// thread only.

#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "platform/foundation/notification_center.h"
#include "platform/gtk/presentation_layer.h"
#include "platform/gtk/signal_connection.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::gtk {

inline constexpr const char* kScreenTitle = "hybridapp";

class ScreenWindow {
 public:
  ScreenWindow();
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  void windowRootViewControllerDidChange(Window& window);
  void windowDidBecomeKeyAndVisible(Window& window);
  // A presented view comes in over the others and goes out again, animated when asked; `done` runs
  // when it is in place or gone.
  void didPresent(ViewController& presented, bool animated, std::function<void()> done);
  void didDismiss(ViewController& presented, bool animated, std::function<void()> done);
  // Whether a presented view is coming in or going out now.
  bool isMoving() const;

  GtkWindow* window() const { return GTK_WINDOW(window_); }

 private:
  // The window's view, the presented views and the status bar, back to front.
  void restack();

  GtkWidget* window_ = nullptr;
  GtkWidget* layers_ = nullptr;
  GtkWidget* statusBar_ = nullptr;
  SignalConnection drawStatusBar_;
  std::weak_ptr<View> shown_;
  // Presented views back to front, those on their way out included.
  std::vector<std::unique_ptr<PresentationLayer>> presented_;
  Observation statusBarChanges_;
};

}  // namespace platform::gtk
