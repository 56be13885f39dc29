#pragma once

// A navigation controller: a stack of view controllers whose top one fills its view below an optional
// navigation bar and above an optional toolbar. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform {

class NavigationController : public ViewController {
 public:
  static constexpr double kNavigationBarHeight = 44;
  static constexpr double kToolbarHeight = 44;

  // The controller is created through create() so that it can hand itself to its children.
  static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> rootViewController);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const;
  void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Pops the top controller and returns it; the root is never popped (nullptr then).
  std::shared_ptr<ViewController> popViewController(bool animated);

  bool isNavigationBarHidden() const { return navigationBarHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);

  // The frame the top controller's view gets within this controller's view.
  Rect contentFrame();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;
  // Rotation questions go to the top controller.
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
  bool prefersStatusBarHidden() override;

  NavigationController() = default;  // use create(); public for std::make_shared

 private:
  void adopt(const std::shared_ptr<ViewController>& controller);
  void showTop();
  void layout();

  std::vector<std::shared_ptr<ViewController>> stack_;
  bool navigationBarHidden_ = false;
  bool toolbarHidden_ = true;
  bool visible_ = false;
};

}  // namespace platform
