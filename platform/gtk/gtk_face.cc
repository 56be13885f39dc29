/*
 * Passes the model's face calls on to the screen window, the view renderers and the desktop
 * notification functions, and holds the process's one installed face and its main loop. face() is
 * null until installFace succeeds.
 */
#include "platform/gtk/gtk_face.h"

#include "platform/gtk/desktop_notification.h"
#include "platform/gtk/view_renderer.h"
#include "platform/gtk/webkit_engine.h"

namespace platform::gtk {
namespace {

// Kept for the process, like the toolkit it draws with, even when a test installs another face over it.
std::shared_ptr<GtkFace>& installedFace() {
  // Allocated and never freed, so the face is not destroyed along with the static objects at exit.
  static auto* face = new std::shared_ptr<GtkFace>();
  return *face;
}
GMainLoop* mainLoop = nullptr;

}  // namespace

GtkFace::GtkFace() = default;
GtkFace::~GtkFace() = default;

std::unique_ptr<WebEngine> GtkFace::createWebEngine(WebView&, WebEngineClient& client) {
  return std::make_unique<WebKitEngine>(client);
}

void GtkFace::viewDidChange(View& view) {
  // A view without a renderer is drawn once it joins a tree on screen.
  if (ViewRenderer* renderer = view.renderer()) renderer->viewDidChange();
}

void GtkFace::viewSubviewsDidChange(View& view) {
  if (ViewRenderer* renderer = view.renderer()) renderer->viewSubviewsDidChange();
}

void GtkFace::windowRootViewControllerDidChange(Window& window) { screen_.windowRootViewControllerDidChange(window); }
void GtkFace::windowDidBecomeKeyAndVisible(Window& window) { screen_.windowDidBecomeKeyAndVisible(window); }
void GtkFace::viewControllerDidPresent(ViewController&, ViewController& presented, bool animated,
                                       TransitionDone done) {
  screen_.didPresent(presented, animated, std::move(done));
}
void GtkFace::viewControllerDidDismiss(ViewController&, ViewController& presented, bool animated,
                                       TransitionDone done) {
  screen_.didDismiss(presented, animated, std::move(done));
}

void GtkFace::presentLocalNotification(const LocalNotification& notification) { showDesktopNotification(notification); }
void GtkFace::withdrawLocalNotification(const LocalNotification& notification) {
  withdrawDesktopNotification(notification);
}

bool installFace(int* argc, char*** argv) {
  // A second call returns true without starting GTK again or making another face.
  if (installedFace()) return true;
  // GTK starts before the face is made, as its constructor requires; on failure no face is kept,
  // so a later call tries again.
  if (!gtk_init_check(argc, argv)) return false;
  installedFace() = std::make_shared<GtkFace>();
  Face::install(installedFace());
  return true;
}

GtkFace* face() { return installedFace().get(); }

void runMainLoop() {
  // The loop is made on the first run and reused by later runs.
  if (!mainLoop) mainLoop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(mainLoop);
}

void quitMainLoop() {
  // Before any run there is no loop, and this does nothing.
  if (mainLoop) g_main_loop_quit(mainLoop);
}

}  // namespace platform::gtk
