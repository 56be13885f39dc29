#pragma once

// The face without a screen: nothing is drawn, a web view's engine shows no page (tests put the test
// engine in its place), no other application opens a URL, the pasteboard keeps its text in memory, and
// notifications and alerts are shown nowhere (the model still lists the alerts on screen).

#include <memory>

#include "platform/ui/face.h"

namespace platform {

class HeadlessFace : public Face {
 public:
  HeadlessFace();
  ~HeadlessFace() override;

  std::unique_ptr<WebEngine> createWebEngine(WebView& view, WebEngineClient& client) override;
  void viewDidChange(View&) override {}
  void viewSubviewsDidChange(View&) override {}
  void windowRootViewControllerDidChange(Window&) override {}
  void windowDidBecomeKeyAndVisible(Window&) override {}
  // Nothing moves: each transition has ended as soon as it is asked for.
  void viewControllerDidPresent(ViewController&, ViewController&, bool, TransitionDone done) override { done(); }
  void viewControllerDidDismiss(ViewController&, ViewController&, bool, TransitionDone done) override { done(); }
  URLOpener& urlOpener() override { return *opener_; }
  PasteboardBackend& pasteboard() override { return *pasteboard_; }
  void presentLocalNotification(const LocalNotification&) override {}
  void withdrawLocalNotification(const LocalNotification&) override {}
  void presentAlert(AlertView&) override {}
  void dismissAlert(AlertView&) override {}

 private:
  std::unique_ptr<URLOpener> opener_;
  std::unique_ptr<PasteboardBackend> pasteboard_;
};

}  // namespace platform
