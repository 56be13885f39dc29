/*
 * Keeps a stack of child view controllers, shows the top one's view inside this controller's view,
 * and forwards appearance, memory and rotation calls to it. Push and pop set or clear the child's
 * parent. They swap the shown view only once this view is loaded, and they send will and did
 * appearance calls around the swap only while visible_ is set. viewDidAppear sets visible_ and
 * viewDidDisappear clears it. contentFrame leaves room for the bar and toolbar, and layout gives
 * that frame to the top view.
 */
#include "platform/ui/navigation_controller.h"

#include "platform/foundation/log.h"

namespace platform {
namespace {

inline constexpr const char* kLogPushTwice = "NavigationController: refused to push a controller already in a stack";

}  // namespace

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> rootViewController) {
  // The controller is made with make_shared before adopt runs, because adopt calls
  // shared_from_this, which needs an owning shared_ptr to exist already.
  auto controller = std::make_shared<NavigationController>();
  if (rootViewController) {
    controller->adopt(rootViewController);
    controller->stack_.push_back(std::move(rootViewController));
  }
  return controller;
}

NavigationController::~NavigationController() = default;

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
  controller->setParentViewController(shared_from_this());
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller) return;
  // A controller that already has a parent is refused with a log line; pop clears the parent, so a
  // popped controller can be pushed again.
  if (controller->parentViewController()) {
    log(kLogPushTwice);
    return;
  }
  // Read before the push, so that the controller being covered gets the disappear calls.
  const auto previous = topViewController();
  adopt(controller);
  stack_.push_back(controller);
  // Will-calls come before the view swap and did-calls after it, and neither is sent while this
  // controller is off screen.
  if (visible_) {
    if (previous) previous->viewWillDisappear(animated);
    controller->viewWillAppear(animated);
  }
  // Without a loaded view there is nothing to swap; viewDidLoad later shows whichever controller
  // is on top by then.
  if (isViewLoaded()) {
    if (previous && previous->isViewLoaded()) previous->view()->removeFromSuperview();
    showTop();
  }
  if (visible_) {
    if (previous) previous->viewDidDisappear(animated);
    controller->viewDidAppear(animated);
  }
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  // A stack of zero or one keeps its root: nothing is popped and nullptr is returned.
  if (stack_.size() < 2) return nullptr;
  const auto popped = stack_.back();
  const auto next = stack_[stack_.size() - 2];
  stack_.pop_back();
  // Clearing the parent lets the popped controller pass the parent check in pushViewController
  // again.
  popped->setParentViewController(nullptr);
  if (visible_) {
    popped->viewWillDisappear(animated);
    next->viewWillAppear(animated);
  }
  if (isViewLoaded()) {
    if (popped->isViewLoaded()) popped->view()->removeFromSuperview();
    showTop();
  }
  if (visible_) {
    popped->viewDidDisappear(animated);
    next->viewDidAppear(animated);
  }
  return popped;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) {
  navigationBarHidden_ = hidden;
  // animated is ignored: the new frame applies at once, and only when the view exists.
  if (isViewLoaded()) layout();
}

void NavigationController::setToolbarHidden(bool hidden, bool /*animated*/) {
  toolbarHidden_ = hidden;
  if (isViewLoaded()) layout();
}

Rect NavigationController::contentFrame() {
  const Rect bounds = view()->bounds();
  const double top = navigationBarHidden_ ? 0 : kNavigationBarHeight;
  const double bottom = toolbarHidden_ ? 0 : kToolbarHeight;
  // With bounds of 375 by 667, the bar shown and the toolbar hidden (its default), this gives {0,
  // 44, 375, 623}; the height never drops below 0.
  return {0, top, bounds.width, std::max(0.0, bounds.height - top - bottom)};
}

void NavigationController::viewDidLoad() { showTop(); }

void NavigationController::showTop() {
  const auto top = topViewController();
  if (!top) return;
  const auto topView = top->view();
  // Flexible width and height let the top view follow this view's size; layout sets the frame
  // itself.
  topView->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  // The view is added only when it is not already a subview here, so repeated calls do not add it
  // twice.
  if (topView->superview() != view()) view()->addSubview(topView);
  layout();
}

void NavigationController::layout() {
  const auto top = topViewController();
  if (top && top->isViewLoaded()) top->view()->setFrame(contentFrame());
}

void NavigationController::viewWillAppear(bool animated) {
  if (const auto top = topViewController()) top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
  // visible_ is set before the child hears viewDidAppear, so a push from inside that call already
  // sends appearance calls.
  visible_ = true;
  if (const auto top = topViewController()) top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
  if (const auto top = topViewController()) top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
  visible_ = false;
  if (const auto top = topViewController()) top->viewDidDisappear(animated);
}

void NavigationController::didReceiveMemoryWarning() {
  // Every controller on the stack gets the warning, not only the top one.
  for (const auto& controller : stack_) controller->didReceiveMemoryWarning();
}

bool NavigationController::shouldAutorotate() {
  const auto top = topViewController();
  // With an empty stack, the base class answers.
  return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() {
  const auto top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
  const auto top = topViewController();
  return top ? top->shouldAutorotateToInterfaceOrientation(orientation)
             : ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

bool NavigationController::prefersStatusBarHidden() {
  const auto top = topViewController();
  return top ? top->prefersStatusBarHidden() : ViewController::prefersStatusBarHidden();
}

}  // namespace platform
