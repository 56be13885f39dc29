#pragma once

// View controllers: a lazily loaded view, appearance calls and modal presentation (which the face is
// told of, so that it shows the presented view above the others). Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace platform {

// How a presented controller covers its presenter, and how it comes in. A face honours what its
// toolkit can; the others are kept for the code that sets and reads them.
enum class ModalPresentationStyle : int { FullScreen = 0, PageSheet = 1, FormSheet = 2 };
enum class ModalTransitionStyle : int { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2 };

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The view, loaded on first access: loadView(), then viewDidLoad().
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  virtual void loadView();  // default: a plain view the size of the screen
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewDidUnload() {}
  virtual void didReceiveMemoryWarning() {}
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
    return o == kOrientationPortrait;
  }
  virtual bool shouldAutorotate() { return true; }
  virtual unsigned supportedInterfaceOrientations() { return orientationMaskOf(kOrientationPortrait); }
  virtual bool prefersStatusBarHidden() { return false; }

  // Modal presentation: the presented controller's view covers the presenter's window. `completion`
  // runs once the presentation (or dismissal) is done.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = {});
  void dismissViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  // The controller that presented this one or, for a child (the root of a presented navigation
  // controller), the one that presented its container.
  std::shared_ptr<ViewController> presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { modalPresentationStyle_ = style; }
  ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }

  // The container (a navigation controller) this controller is a child of.
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  // Set by a container when it takes this controller as a child (nullptr when it lets it go).
  void setParentViewController(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }

 protected:
  // The window-sized frame a view gets when it is loaded or presented.
  static Rect defaultFrame();

 private:
  std::shared_ptr<View> view_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::weak_ptr<ViewController> parent_;
  ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::CoverVertical;
};

}  // namespace platform
