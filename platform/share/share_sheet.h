#pragma once

// The share menu on screen: a view over the whole application (the view of the top-most presented
// screen) that a face draws as a sheet of the menu's entries with a cancel button, and whose taps it
// turns into the menu's selectEntryAtIndex and cancel. Headless nothing draws it; the model is the
// same. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace share {

class ShareMenu;

class ShareSheet : public platform::View {
 public:
  // What the sheet's cancel button reads.
  static constexpr const char* kCancelTitle = "取消";

  // Puts a sheet for `menu` over the top-most presented screen; nullptr when there is no window to
  // show it in.
  static std::shared_ptr<ShareSheet> showOver(const std::shared_ptr<ShareMenu>& menu);

  // The menu shown; nullptr once it has gone.
  std::shared_ptr<ShareMenu> menu() const { return menu_.lock(); }
  // The menu changed what it shows (its content editor opened): the face draws it again.
  void menuDidChange() { notifyChanged(); }

  std::string kind() const override { return "ShareSheet"; }

 private:
  ShareSheet(platform::Rect frame, std::weak_ptr<ShareMenu> menu);

  std::weak_ptr<ShareMenu> menu_;
};

}  // namespace share
