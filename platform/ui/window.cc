/*
 * Shows the root view controller's view as the window's only managed subview and tracks the key
 * window in a file-wide weak pointer. setRootViewController swaps the old root's view for the new
 * one and tells the face. makeKeyAndVisible records the key window, unhides it and brackets the
 * face's call with the root's appearance calls.
 */
#include "platform/ui/window.h"

#include "platform/ui/face.h"

namespace platform {
namespace {

// Weak, so keyWindow() gives nullptr once the last key window is destroyed; each makeKeyAndVisible
// replaces it.
std::weak_ptr<Window> currentKeyWindow;

}  // namespace

std::shared_ptr<Window> Window::create(Rect frame) { return std::shared_ptr<Window>(new Window(frame)); }

Window::Window(Rect frame) : View(frame) {
  // A window is hidden until it is made key and visible.
  setHidden(true);
}

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == rootViewController_) return;
  if (rootViewController_ && rootViewController_->isViewLoaded()) {
    const auto oldView = rootViewController_->view();
    // The old view is removed only while it is still this window's subview; a view moved elsewhere
    // stays put.
    if (oldView->superview().get() == this) oldView->removeFromSuperview();
  }
  rootViewController_ = std::move(controller);
  if (rootViewController_) {
    const auto view = rootViewController_->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    addSubview(view);
    // A hidden window defers these calls to makeKeyAndVisible, which sends them when it unhides.
    if (!isHidden()) {
      rootViewController_->viewWillAppear(false);
      rootViewController_->viewDidAppear(false);
    }
  }
  Face::current().windowRootViewControllerDidChange(*this);
}

void Window::makeKeyAndVisible() {
  currentKeyWindow = std::static_pointer_cast<Window>(shared_from_this());
  // True only when the window goes from hidden to shown; a second call re-makes it key without
  // repeating appearance calls.
  const bool appearing = isHidden();
  const auto root = rootViewController_;  // kept while its appearance calls run
  if (appearing && root) root->viewWillAppear(false);
  setHidden(false);
  Face::current().windowDidBecomeKeyAndVisible(*this);
  if (appearing && root) root->viewDidAppear(false);
}

bool Window::isKeyWindow() const { return currentKeyWindow.lock().get() == this; }

std::shared_ptr<Window> Window::keyWindow() { return currentKeyWindow.lock(); }

}  // namespace platform
