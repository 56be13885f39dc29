#include "platform/ui/view.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/face.h"

namespace platform {
namespace {

inline constexpr const char* kLogSubviewCycle = "View: refused to add a view to itself or to one of its subviews";

// One axis of autoresizing: the superview's length changed from `oldLength` to `newLength`, and the
// flexible parts among the leading margin, the length and the trailing margin take up the change in
// proportion to their current sizes (evenly when all of them are zero), as the phone's toolkit does.
void resizeAxis(double& origin, double& length, double oldLength, double newLength, bool flexibleLead,
                bool flexibleLength, bool flexibleTrail) {
  const double delta = newLength - oldLength;
  const int flexibleCount = int(flexibleLead) + int(flexibleLength) + int(flexibleTrail);
  if (delta == 0 || flexibleCount == 0) return;

  const double lead = std::max(0.0, origin);
  const double own = std::max(0.0, length);
  const double trail = std::max(0.0, oldLength - origin - length);
  const double total = (flexibleLead ? lead : 0) + (flexibleLength ? own : 0) + (flexibleTrail ? trail : 0);
  auto share = [&](bool flexible, double part) {
    if (!flexible) return 0.0;
    return total > 0 ? delta * part / total : delta / flexibleCount;
  };
  origin += share(flexibleLead, lead);
  length = std::max(0.0, length + share(flexibleLength, own));
}

}  // namespace

std::shared_ptr<View> View::create(Rect frame) { return std::shared_ptr<View>(new View(frame)); }

View::View(Rect frame) : frame_(frame) {}

View::~View() = default;

void View::setFrame(Rect frame) {
  const Size oldSize = frame_.size();
  frame_ = frame;
  if (autoresizesSubviews_ && oldSize != frame.size()) resizeSubviews(oldSize);
  notifyChanged();
}

void View::setBounds(Rect bounds) {
  const bool moved = bounds.origin() != boundsOrigin_;
  boundsOrigin_ = bounds.origin();
  if (bounds.size() != frame_.size()) {
    setFrame({frame_.x + (frame_.width - bounds.width) / 2, frame_.y + (frame_.height - bounds.height) / 2,
              bounds.width, bounds.height});
  } else if (moved) {
    notifyChanged();
  }
}

void View::resizeSubviews(Size oldSize) {
  // A copy, so that a face reacting to a change cannot invalidate the iteration.
  const auto subviews = subviews_;
  for (const auto& subview : subviews) {
    const unsigned mask = subview->autoresizingMask();
    if (mask == kAutoresizingNone) continue;
    Rect frame = subview->frame();
    resizeAxis(frame.x, frame.width, oldSize.width, frame_.width, mask & kFlexibleLeftMargin,
               mask & kFlexibleWidth, mask & kFlexibleRightMargin);
    resizeAxis(frame.y, frame.height, oldSize.height, frame_.height, mask & kFlexibleTopMargin,
               mask & kFlexibleHeight, mask & kFlexibleBottomMargin);
    subview->setFrame(frame);
  }
}

void View::setHidden(bool hidden) {
  hidden_ = hidden;
  notifyChanged();
}

void View::setAlpha(double alpha) {
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  notifyChanged();
}

void View::setBackgroundColor(Color color) {
  backgroundColor_ = color;
  notifyChanged();
}

void View::addSubview(const std::shared_ptr<View>& view) {
  insertSubviewAtIndex(view, subviews_.size());
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index) {
  if (!view) return;
  // A view inside its own subtree would make the tree a cycle that nothing could free or draw.
  for (const View* ancestor = this; ancestor != nullptr; ancestor = ancestor->superview_.lock().get()) {
    if (ancestor == view.get()) {
      log(kLogSubviewCycle);
      return;
    }
  }
  const std::shared_ptr<View> keep = view;  // the caller's pointer may be the old superview's entry
  if (auto old = view->superview(); old && old.get() != this) {
    view->removeFromSuperview();
  } else if (old.get() == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    const auto position = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    if (position < index) --index;
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superview_ = weak_from_this();
  notifySubviewsChanged();
}

void View::removeFromSuperview() {
  auto parent = superview_.lock();
  superview_.reset();
  if (!parent) return;
  // Keep this view alive until the superview has been told, even if the superview held the last
  // reference to it.
  const auto self = shared_from_this();
  std::erase(parent->subviews_, self);
  parent->notifySubviewsChanged();
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end() || it == subviews_.begin()) return;
  std::rotate(subviews_.begin(), it, it + 1);
  notifySubviewsChanged();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end() || it + 1 == subviews_.end()) return;
  std::rotate(it, it + 1, subviews_.end());
  notifySubviewsChanged();
}

void View::notifyChanged() { Face::current().viewDidChange(*this); }

void View::notifySubviewsChanged() { Face::current().viewSubviewsDidChange(*this); }

}  // namespace platform
