/*
 * Keeps a spinner's animating state and its visibility in step. While hidesWhenStopped_ is set,
 * starting and stopping toggle hidden; otherwise they only announce a change.
 */
#include "platform/ui/activity_indicator_view.h"

namespace platform {
namespace {

// The spinner's own size for each style, in points.
Rect frameFor(ActivityIndicatorStyle style) {
  return style == ActivityIndicatorStyle::WhiteLarge ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20};
}

}  // namespace

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorStyle style) {
  return std::shared_ptr<ActivityIndicatorView>(new ActivityIndicatorView(style));
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : View(frameFor(style)), style_(style) {
  // Starts hidden, which matches the default of hiding while not animating.
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) {
    setHidden(false);
  } else {
    notifyChanged();
  }
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) {
    setHidden(true);
  } else {
    notifyChanged();
  }
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // Turning hiding on while stopped hides the spinner at once. Every other case only reports the
  // change and leaves hidden as it was, so turning hiding off does not unhide it.
  if (hides && !animating_) {
    setHidden(true);
  } else {
    notifyChanged();
  }
}

}  // namespace platform
