#include "Plugins/InAppBrowser/in_app_browser_navigation_controller.h"

#include "Plugins/InAppBrowser/rotation_answers.h"
#include "Plugins/InAppBrowser/theme.h"
#include "platform/ui/application.h"
#include "platform/ui/toolbar.h"

namespace inappbrowser {

std::shared_ptr<InAppBrowserNavigationController> InAppBrowserNavigationController::create(
    std::shared_ptr<platform::ViewController> rootViewController) {
  auto controller = std::make_shared<InAppBrowserNavigationController>();
  // The first controller pushed onto an empty stack is its root.
  controller->pushViewController(std::move(rootViewController), false);
  return controller;
}

void InAppBrowserNavigationController::viewDidLoad() {
  // The model's navigation controller places its root's view as its view loads, in front of what is
  // already there; the strip goes in after it, so that it lies over the root's view as the last one.
  platform::NavigationController::viewDidLoad();
  auto strip = platform::Toolbar::create(platform::Application::shared().statusBarFrame());
  strip->setBarStyle(platform::BarStyle::Default);
  strip->setTranslucent(false);
  strip->setBarTintColor(kThemeRed);
  view()->addSubview(strip);
}

bool InAppBrowserNavigationController::shouldAutorotate() { return shouldAutorotateAnswer(orientationDelegate()); }

unsigned InAppBrowserNavigationController::supportedInterfaceOrientations() {
  return supportedInterfaceOrientationsAnswer(orientationDelegate());
}

bool InAppBrowserNavigationController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation orientation) {
  return shouldAutorotateToInterfaceOrientationAnswer(orientationDelegate(), orientation);
}

}  // namespace inappbrowser
