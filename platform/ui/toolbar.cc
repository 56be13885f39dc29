/*
 * Keeps each item owned by at most one toolbar: setItems clears the owner of dropped items and
 * takes items away from any other toolbar that showed them.
 */
#include "platform/ui/toolbar.h"

#include <algorithm>

namespace platform {

std::shared_ptr<Toolbar> Toolbar::create(Rect frame) { return std::shared_ptr<Toolbar>(new Toolbar(frame)); }

Toolbar::Toolbar(Rect frame) : View(frame) {}

Toolbar::~Toolbar() = default;

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items) {
  // Null entries are dropped first.
  std::erase(items, nullptr);
  const auto self = std::static_pointer_cast<Toolbar>(shared_from_this());
  for (const auto& old : items_) {
    // Only items that still name this toolbar as owner are released.
    if (old->owner() == self && std::find(items.begin(), items.end(), old) == items.end()) old->setOwner(nullptr);
  }
  for (const auto& item : items) {
    if (auto previous = item->owner(); previous && previous != self) {
      auto moved = previous->items_;
      std::erase(moved, item);
      // The other toolbar's own setItems removes the item there and notifies that toolbar.
      previous->setItems(std::move(moved));
    }
    item->setOwner(self);
  }
  items_ = std::move(items);
  notifyChanged();
}

void Toolbar::itemDidChange(BarButtonItem&) { notifyChanged(); }

}  // namespace platform
