#include "platform/ui/view_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/face.h"
#include "platform/ui/screen.h"

namespace platform {
namespace {

inline constexpr const char* kLogAlreadyPresenting =
    "ViewController: refused to present a controller while another one is presented";
inline constexpr const char* kLogAlreadyPresented =
    "ViewController: refused to present a controller that is already presented";
inline constexpr const char* kLogNothingToDismiss = "ViewController: nothing to dismiss";

// Completions run once the face's transition has ended, and always after the call that asked for them
// has returned, so a caller never sees its completion run in the middle of its own code.
void completeLater(std::function<void()> completion) {
  if (completion) dispatchAsyncMain(std::move(completion));
}

}  // namespace

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) view_ = View::create(defaultFrame());  // a loadView that set nothing still gets a view
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::loadView() { setView(View::create(defaultFrame())); }

Rect ViewController::defaultFrame() { return Screen::main().bounds(); }

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  if (auto presenting = presenting_.lock()) return presenting;
  if (auto parent = parent_.lock()) return parent->presentingViewController();
  return nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return;
  if (presented_) {
    log(kLogAlreadyPresenting);
    return;
  }
  if (controller->presenting_.lock() || controller.get() == this) {
    log(kLogAlreadyPresented);
    return;
  }
  presented_ = controller;
  controller->presenting_ = weak_from_this();
  controller->view()->setFrame(defaultFrame());
  controller->viewWillAppear(animated);
  Face::current().viewControllerDidPresent(*this, *controller, animated,
                                           [completion = std::move(completion)] { completeLater(completion); });
  controller->viewDidAppear(animated);
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // Sent to the presented controller (or a child of it), the presenter does the dismissing.
  std::shared_ptr<ViewController> presenter =
      presented_ ? shared_from_this() : presentingViewController();
  if (!presenter || !presenter->presented_) {
    log(kLogNothingToDismiss);
    return;
  }
  const std::shared_ptr<ViewController> dismissed = presenter->presented_;
  // Whatever the dismissed controller presented goes with it, top first.
  if (dismissed->presented_) dismissed->dismissViewController(false);
  dismissed->viewWillDisappear(animated);
  presenter->presented_.reset();
  dismissed->presenting_.reset();
  Face::current().viewControllerDidDismiss(*presenter, *dismissed, animated,
                                           [completion = std::move(completion)] { completeLater(completion); });
  dismissed->viewDidDisappear(animated);
}

}  // namespace platform
