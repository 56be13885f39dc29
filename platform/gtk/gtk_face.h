#pragma once

// The GTK face: the view model drawn with GTK 3 in a window that stands in for the phone's screen, web
// views on WebKitGTK, URLs opened with the desktop's default handlers (GIO), the pasteboard on the
// desktop clipboard, local notifications shown as desktop notifications, alerts as dialogs, the badge
// number on the desktop's dock, and the application's active state from the window's focus. Each view
// is drawn by its renderer (view_renderer.h), with the content renderer of its model type
// (content_renderer.h).

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "platform/gtk/alert_dialog.h"
#include "platform/gtk/clipboard_pasteboard.h"
#include "platform/gtk/launcher_entry.h"
#include "platform/gtk/screen_window.h"
#include "platform/gtk/url_opener.h"
#include "platform/gtk/window_activity.h"
#include "platform/ui/face.h"

namespace platform::gtk {

class GtkFace final : public Face {
 public:
  // GTK must have started.
  GtkFace();
  ~GtkFace() override;

  std::unique_ptr<WebEngine> createWebEngine(WebView& view, WebEngineClient& client) override;
  void viewDidChange(View& view) override;
  void viewSubviewsDidChange(View& view) override;
  void windowRootViewControllerDidChange(Window& window) override;
  void windowDidBecomeKeyAndVisible(Window& window) override;
  void viewControllerDidPresent(ViewController& presenter, ViewController& presented, bool animated,
                                TransitionDone done) override;
  void viewControllerDidDismiss(ViewController& presenter, ViewController& presented, bool animated,
                                TransitionDone done) override;
  URLOpener& urlOpener() override { return opener_; }
  PasteboardBackend& pasteboard() override { return pasteboard_; }
  void presentLocalNotification(const LocalNotification& notification) override;
  void withdrawLocalNotification(const LocalNotification& notification) override;
  void presentAlert(AlertView& alert) override { alerts_.present(alert, screenWindow()); }
  void dismissAlert(AlertView& alert) override { alerts_.dismiss(alert); }

  // The screen's window (made with the face, shown with the first key window).
  GtkWindow* screenWindow() const { return screen_.window(); }
  // Whether a presented view is coming in or going out now.
  bool screenIsMoving() const { return screen_.isMoving(); }
  // The dialog that shows an alert, nullptr when none does.
  GtkWidget* alertDialog(const AlertView& alert) const { return alerts_.dialogOf(alert); }
  // The alerts' dialogs on screen, oldest first.
  std::vector<GtkWidget*> alertDialogs() const { return alerts_.dialogs(); }

 private:
  ScreenWindow screen_;
  GioURLOpener opener_;
  ClipboardPasteboardBackend pasteboard_;
  AlertDialogs alerts_;
  LauncherEntry launcherEntry_;
  WindowActivity activity_{screen_.window()};
};

// Starts GTK and installs the GTK face; false when GTK cannot start (no display). Later calls only
// report.
bool installFace(int* argc, char*** argv);
// The face installFace installed; nullptr before.
GtkFace* face();

// Runs the main loop until quitMainLoop().
void runMainLoop();
void quitMainLoop();

// Writes a PNG of the screen window to `path`, web pages included (they are drawn by WebKit's
// compositor, so each is taken with WebKit's snapshot and laid over the window's image), and the
// alerts' dialogs over it, centred, as a desktop places a dialog over its window. `done` gets
// whether the file was written; it runs on a later turn of the main loop.
void writeScreenshot(const std::string& path, std::function<void(bool written)> done);

}  // namespace platform::gtk
