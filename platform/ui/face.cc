/*
 * Keeps the one process-wide installed face and never leaves it empty, because a missing face is
 * replaced by a new headless one. ForwardingFace passes every call to an inner face chosen when it
 * is built. ScopedFace installs a face and, when destroyed, reinstalls the one that was there
 * before. Nested scopes restore correctly only when they end in reverse order of creation.
 */
#include "platform/ui/face.h"

#include "platform/ui/headless_face.h"
#include "platform/ui/web_view.h"

namespace platform {
namespace {

// The one place a face is installed. It lives as long as the process, like the face it holds, so no
// view drawn by that face outlives it at exit.
std::shared_ptr<Face>& slot() {
  // As a function-local static, the holder is built on first call, so it exists even when a face
  // is asked for during another file's static initialisation.
  static auto* installedFace = new std::shared_ptr<Face>();
  return *installedFace;
}

}  // namespace

Face& Face::current() { return *installed(); }

std::shared_ptr<Face> Face::installed() {
  std::shared_ptr<Face>& face = slot();
  // Fills an empty slot on demand, so current() always has a face to dereference.
  if (!face) face = std::make_shared<HeadlessFace>();
  return face;
}

// Replacing the slot drops only its own reference to the old face. A ForwardingFace or ScopedFace
// that captured the old face keeps it alive.
void Face::install(std::shared_ptr<Face> face) { slot() = face ? std::move(face) : std::make_shared<HeadlessFace>(); }

// The inner face is captured once. A face installed later is not seen here, and a null argument
// falls back to whatever is installed at construction.
ForwardingFace::ForwardingFace(std::shared_ptr<Face> inner) : inner_(inner ? std::move(inner) : Face::installed()) {}

std::unique_ptr<WebEngine> ForwardingFace::createWebEngine(WebView& view, WebEngineClient& client) {
  return inner_->createWebEngine(view, client);
}
void ForwardingFace::viewDidChange(View& view) { inner_->viewDidChange(view); }
void ForwardingFace::viewSubviewsDidChange(View& view) { inner_->viewSubviewsDidChange(view); }
void ForwardingFace::windowRootViewControllerDidChange(Window& window) {
  inner_->windowRootViewControllerDidChange(window);
}
void ForwardingFace::windowDidBecomeKeyAndVisible(Window& window) { inner_->windowDidBecomeKeyAndVisible(window); }
void ForwardingFace::viewControllerDidPresent(ViewController& presenter, ViewController& presented, bool animated,
                                              TransitionDone done) {
  inner_->viewControllerDidPresent(presenter, presented, animated, std::move(done));
}
void ForwardingFace::viewControllerDidDismiss(ViewController& presenter, ViewController& presented, bool animated,
                                              TransitionDone done) {
  inner_->viewControllerDidDismiss(presenter, presented, animated, std::move(done));
}
URLOpener& ForwardingFace::urlOpener() { return inner_->urlOpener(); }
PasteboardBackend& ForwardingFace::pasteboard() { return inner_->pasteboard(); }
void ForwardingFace::presentLocalNotification(const LocalNotification& notification) {
  inner_->presentLocalNotification(notification);
}
void ForwardingFace::withdrawLocalNotification(const LocalNotification& notification) {
  inner_->withdrawLocalNotification(notification);
}
void ForwardingFace::presentAlert(AlertView& alert) { inner_->presentAlert(alert); }
void ForwardingFace::dismissAlert(AlertView& alert) { inner_->dismissAlert(alert); }

// Takes the previous face before installing the new one, so the destructor restores that exact
// object, including a headless face created on demand by installed().
ScopedFace::ScopedFace(std::shared_ptr<Face> face) : previous_(Face::installed()) { Face::install(std::move(face)); }

// Reinstalls the saved face whatever was installed in between, so if scopes end out of order, the
// last one to end decides the installed face.
ScopedFace::~ScopedFace() { Face::install(std::move(previous_)); }

}  // namespace platform
