#pragma once

// The share menu: the platforms and the caller's own entries, in the caller's order, shown over the
// application until the user picks one or cancels. It is data: while shown, its ShareSheet lies over the
// top-most presented screen, and the face that draws the sheet turns the user's taps into
// selectEntryAtIndex and cancel. A shown menu keeps itself alive until it closes. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/share/share_menu_item.h"
#include "platform/share/share_params.h"
#include "platform/share/share_sheet.h"
#include "platform/share/share_state_handler.h"

namespace platform {
class View;
}

namespace share {

class ShareMenu;

// A platform number, drawn and shared by the menu itself, or an entry of the caller's own.
using ShareMenuEntry = std::variant<int, std::shared_ptr<ShareMenuItem>>;

class ShareMenu : public std::enable_shared_from_this<ShareMenu> {
 public:
  // Shows a menu of `items` in their order, leaving out each platform that cannot be used (not
  // registered, or its client application is not installed). When no platform at all can be used, the
  // handler is told of a failure on the next turn of the main queue; the menu shows all the same, with
  // the caller's own entries. `anchorView` is where a face may point the menu from (nullptr: the
  // bottom of the screen). A menu still on screen closes first, and its handler is told "cancel".
  static std::shared_ptr<ShareMenu> show(std::shared_ptr<platform::View> anchorView, std::vector<ShareMenuEntry> items,
                                         ShareParams params, ShareStateChangedHandler handler);
  ShareMenu(const ShareMenu&) = delete;
  ShareMenu& operator=(const ShareMenu&) = delete;

  // What the menu shows, in order.
  const std::vector<ShareMenuEntry>& entries() const { return entries_; }
  const std::shared_ptr<platform::View>& anchorView() const { return anchorView_; }
  const ShareParams& params() const { return params_; }
  // Platforms shared at once when tapped; a platform is in the set when its number or its family is.
  // Any other platform opens the content editor first. It starts with the WeChat and QQ families.
  std::set<int>& directSharePlatforms() { return directSharePlatforms_; }
  bool isDirectShare(int platform) const;

  bool isVisible() const;
  // A tap on entry `index` of entries(): an entry of the caller's own closes the menu and runs its
  // action; a platform closes the menu and shares (or opens the content editor).
  void selectEntryAtIndex(std::size_t index);
  // The user closes the menu (or its content editor) without sharing: the handler is told "cancel".
  void cancel();

  // The content editor: the platform it edits for and the text the user may change before sharing.
  const std::optional<int>& editingPlatform() const { return editingPlatform_; }
  const std::string& editingText() const { return editingText_; }
  // Shares the edited text to the editing platform and closes the menu.
  void confirmEdit(const std::string& text);

  // What the menu shows for a platform entry.
  static std::string titleOfPlatform(int platform);
  // The menu on screen, if any (at most one).
  static std::vector<std::shared_ptr<ShareMenu>> visibleMenus();
  // The view that shows the menu while it is on screen; nullptr when closed or with no window.
  const std::shared_ptr<ShareSheet>& sheet() const { return sheet_; }

 private:
  ShareMenu(std::shared_ptr<platform::View> anchorView, std::vector<ShareMenuEntry> entries, ShareParams params,
            ShareStateChangedHandler handler);
  // Takes the menu off screen; false when it was not on screen.
  bool close();

  std::shared_ptr<platform::View> anchorView_;
  std::vector<ShareMenuEntry> entries_;
  ShareParams params_;
  ShareStateChangedHandler handler_;
  std::set<int> directSharePlatforms_;
  std::optional<int> editingPlatform_;
  std::string editingText_;
  std::shared_ptr<ShareSheet> sheet_;
};

}  // namespace share
