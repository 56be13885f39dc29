#pragma once

// The application's window: the top of the view tree, showing its root view controller's view. Main
// thread only. The face is told when the root changes and when the window is shown.

#include <memory>

#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform {

class Window : public View {
 public:
  static std::shared_ptr<Window> create(Rect frame);
  ~Window() override;

  std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
  // Puts the controller's view (loading it) in the window, filling it and resizing with it, in place of
  // the previous root's view. The root is told it appears when the window is (or becomes) visible.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  // The window made key last; nullptr before any, or once it is gone.
  static std::shared_ptr<Window> keyWindow();

  std::string kind() const override { return "Window"; }

 protected:
  explicit Window(Rect frame);

 private:
  std::shared_ptr<ViewController> rootViewController_;
};

}  // namespace platform
