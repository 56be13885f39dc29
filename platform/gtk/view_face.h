#pragma once

// The GTK face of the view model: each view is a GtkFixed placed at its frame in its superview's
// GtkFixed, in the model's back-to-front order; a web view shows its engine's WebKitWebView under its
// subviews. The key window fills a fixed-size GtkWindow that stands in for the phone's screen, with the
// status bar drawn over its top strip; presented controllers' views lie above the window. Main thread
// only.

#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "platform/foundation/notification_center.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::gtk {

class WebKitEngine;

inline constexpr const char* kScreenTitle = "hybridapp";

class GtkViewFace final : public ViewFace, public WindowFace, public PresentationFace {
 public:
  GtkViewFace();
  ~GtkViewFace() override;
  GtkViewFace(const GtkViewFace&) = delete;
  GtkViewFace& operator=(const GtkViewFace&) = delete;

  void viewDidChange(View& view) override;
  void viewSubviewsDidChange(View& view) override;
  void windowDidBecomeKeyAndVisible(Window& window) override;
  void windowRootViewControllerDidChange(Window& window) override;
  void didPresent(ViewController& presenter, ViewController& presented) override;
  void didDismiss(ViewController& presenter, ViewController& presented) override;

  // The screen's window (created with the face, shown with the first key window).
  GtkWindow* screenWindow() const { return GTK_WINDOW(screen_); }
  // The widget showing `view`, when it has been drawn.
  static GtkWidget* widgetOf(View& view);

 private:
  struct ViewWidget;
  ViewWidget& ensureWidget(View& view);
  void apply(View& view, ViewWidget& widget);
  void restack(View& view, ViewWidget& widget);
  void restackScreen();
  void attachEngine(View& view, WebKitEngine& engine);
  static gboolean drawStatusBar(GtkWidget* widget, cairo_t* cr, gpointer face);

  GtkWidget* screen_ = nullptr;     // the GtkWindow
  GtkWidget* layers_ = nullptr;     // window, presented views, status bar: back to front
  GtkWidget* statusBar_ = nullptr;
  std::weak_ptr<View> window_;
  std::vector<std::weak_ptr<View>> presented_;
  Observation statusBarChanges_;
};

}  // namespace platform::gtk
