#pragma once

// The face: everything through which the view model reaches a screen and a desktop. It makes the engine
// of each web view, draws the views (each with a renderer chosen by the view's model type), opens URLs
// in other applications, holds the pasteboard's text, and presents desktop notifications and alerts.
// The headless face draws nothing and the GTK face draws with GTK; installing either is one call.
// Main thread only.

#include <functional>
#include <memory>

namespace platform {

class AlertView;
class PasteboardBackend;
class URLOpener;
class View;
class ViewController;
class WebEngine;
class WebEngineClient;
class WebView;
class Window;
struct LocalNotification;

// Called once by a face when a presented view has come in or gone out: at the end of its animation, or
// at once when it does not animate.
using TransitionDone = std::function<void()>;

class Face {
 public:
  virtual ~Face() = default;
  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // The engine that runs the page of a new web view and reports to `client`.
  virtual std::unique_ptr<WebEngine> createWebEngine(WebView& view, WebEngineClient& client) = 0;

  // The model calls these after each change; a face that draws passes them on to the renderer it gave
  // the view (View::renderer).
  virtual void viewDidChange(View& view) = 0;          // frame, visibility, colours, content
  virtual void viewSubviewsDidChange(View& view) = 0;  // added, removed, reordered
  virtual void windowRootViewControllerDidChange(Window& window) = 0;
  virtual void windowDidBecomeKeyAndVisible(Window& window) = 0;
  // A presented controller's view lies above the window until it is dismissed. With `animated` the face
  // moves it in or out as its toolkit can, and calls `done` when that has ended.
  virtual void viewControllerDidPresent(ViewController& presenter, ViewController& presented, bool animated,
                                        TransitionDone done) = 0;
  virtual void viewControllerDidDismiss(ViewController& presenter, ViewController& presented, bool animated,
                                        TransitionDone done) = 0;

  // The desktop.
  virtual URLOpener& urlOpener() = 0;
  virtual PasteboardBackend& pasteboard() = 0;
  virtual void presentLocalNotification(const LocalNotification& notification) = 0;
  // Takes a notification shown earlier off the desktop, if it is still there.
  virtual void withdrawLocalNotification(const LocalNotification& notification) = 0;
  virtual void presentAlert(AlertView& alert) = 0;
  virtual void dismissAlert(AlertView& alert) = 0;

  // The installed face; the headless face until another is installed.
  static Face& current();
  static std::shared_ptr<Face> installed();
  // Replaces the installed face; nullptr puts a new headless face in its place.
  static void install(std::shared_ptr<Face> face);
};

// Passes every call on to another face. A test derives from it to replace one part of the face it runs
// on (the URL opener, the web engines) and keeps the rest.
class ForwardingFace : public Face {
 public:
  // `inner` is the face called for everything not overridden; by default the one installed now.
  explicit ForwardingFace(std::shared_ptr<Face> inner = Face::installed());

  std::unique_ptr<WebEngine> createWebEngine(WebView& view, WebEngineClient& client) override;
  void viewDidChange(View& view) override;
  void viewSubviewsDidChange(View& view) override;
  void windowRootViewControllerDidChange(Window& window) override;
  void windowDidBecomeKeyAndVisible(Window& window) override;
  void viewControllerDidPresent(ViewController& presenter, ViewController& presented, bool animated,
                                TransitionDone done) override;
  void viewControllerDidDismiss(ViewController& presenter, ViewController& presented, bool animated,
                                TransitionDone done) override;
  URLOpener& urlOpener() override;
  PasteboardBackend& pasteboard() override;
  void presentLocalNotification(const LocalNotification& notification) override;
  void withdrawLocalNotification(const LocalNotification& notification) override;
  void presentAlert(AlertView& alert) override;
  void dismissAlert(AlertView& alert) override;

 protected:
  Face& inner() const { return *inner_; }

 private:
  std::shared_ptr<Face> inner_;
};

// Installs a face for one scope and puts the one before it back at the end.
class ScopedFace {
 public:
  explicit ScopedFace(std::shared_ptr<Face> face);
  ~ScopedFace();
  ScopedFace(const ScopedFace&) = delete;
  ScopedFace& operator=(const ScopedFace&) = delete;

 private:
  std::shared_ptr<Face> previous_;
};

}  // namespace platform
