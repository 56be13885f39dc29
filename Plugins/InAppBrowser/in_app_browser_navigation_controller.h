#pragma once

// The navigation controller the browser screen is presented in: a strip in the theme red behind the
// status bar, and the rotation questions passed on to the browser screen. Main thread only.

#include <memory>

#include "platform/shell/screen_orientation_delegate.h"
#include "platform/ui/navigation_controller.h"

namespace inappbrowser {

class InAppBrowserNavigationController : public platform::NavigationController {
 public:
  static std::shared_ptr<InAppBrowserNavigationController> create(
      std::shared_ptr<platform::ViewController> rootViewController);

  // Lays the strip over the status bar's frame as it is now; it is never moved afterwards.
  void viewDidLoad() override;

  // Answered by the orientation delegate when there is one; else the controller turns freely but
  // supports portrait only.
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;

  // Held weakly.
  std::shared_ptr<shell::ScreenOrientationDelegate> orientationDelegate() const { return orientationDelegate_.lock(); }
  void setOrientationDelegate(std::weak_ptr<shell::ScreenOrientationDelegate> delegate) {
    orientationDelegate_ = std::move(delegate);
  }

 private:
  std::weak_ptr<shell::ScreenOrientationDelegate> orientationDelegate_;
};

}  // namespace inappbrowser
