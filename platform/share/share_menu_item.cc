/*
 * Builds caller-defined menu entries behind shared ownership and runs an entry's action guarded:
 * an empty action does nothing, a thrown exception is logged.
 */
#include "platform/share/share_menu_item.h"

#include "platform/foundation/log.h"

namespace share {

std::shared_ptr<ShareMenuItem> ShareMenuItem::create(std::optional<std::filesystem::path> icon, std::string label,
                                                     Action action) {
  return std::shared_ptr<ShareMenuItem>(new ShareMenuItem(std::move(icon), std::move(label), std::move(action)));
}

void ShareMenuItem::perform() const {
  if (action_) platform::logExceptions("a share-menu entry's action", action_);
}

}  // namespace share
