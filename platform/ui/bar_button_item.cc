/*
 * Builds toolbar items, runs their tap actions and reports their changes to the toolbar that shows
 * them. Each factory sets either the system item or the title and style, together with the action.
 * Every setter that goes through update assigns the field and then calls changed. changed reaches
 * the toolbar only while the weak owner pointer still resolves.
 */
#include "platform/ui/bar_button_item.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/toolbar.h"

namespace platform {

std::shared_ptr<BarButtonItem> BarButtonItem::createSystem(BarButtonSystemItem item, Action action) {
  // The constructor is private, so make_shared cannot reach it; wrapping the raw pointer here also
  // gives the object the control block that shared_from_this in tap needs.
  std::shared_ptr<BarButtonItem> created(new BarButtonItem());
  created->systemItem_ = item;
  created->action_ = std::move(action);
  return created;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createTitled(std::string title, BarButtonItemStyle style,
                                                           Action action) {
  std::shared_ptr<BarButtonItem> created(new BarButtonItem());
  created->title_ = std::move(title);
  created->style_ = style;
  created->action_ = std::move(action);
  return created;
}

// Negative widths are stored as 0 (for example, -5 becomes 0). Through update, the toolbar is told
// even when the stored value does not change.
void BarButtonItem::setWidth(double width) { update(width_, std::max(0.0, width)); }

void BarButtonItem::tap() {
  if (!enabled_ || !action_) return;
  // A copy: the action may replace this item's action, or drop the last reference to the item.
  const Action action = action_;
  const auto keep = shared_from_this();
  logExceptions("a toolbar item's action", action);
}

void BarButtonItem::changed() {
  // The item holds its toolbar only weakly, so it never keeps the toolbar alive, and a destroyed
  // toolbar is simply not told.
  if (auto toolbar = owner_.lock()) toolbar->itemDidChange(*this);
}

}  // namespace platform
