/*
 * Starts at the key window's root view controller and follows presented controllers to the last
 * one, whose view is returned.
 */
#include "platform/ui/top_most_view.h"

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform {

std::shared_ptr<View> topMostPresentedView() {
  std::shared_ptr<Window> window = Window::keyWindow();
  if (!window) return nullptr;
  std::shared_ptr<ViewController> controller = window->rootViewController();
  if (!controller) return window;
  while (auto presented = controller->presentedViewController()) controller = presented;
  // view() loads the controller's view first if it was never loaded.
  return controller->view();
}

}  // namespace platform
