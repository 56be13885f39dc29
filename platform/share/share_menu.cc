/*
 * Keeps the one menu on screen alive in a static list and drives it from the user's taps. show
 * cancels any earlier menu, drops unusable platforms, adds the new menu to the list and puts its
 * sheet over the screen. A tap either closes the menu and runs a caller entry, closes it and hands
 * the share to ClientShares, or opens the content editor, which confirmEdit or cancel ends later.
 * close is the only way off screen, and isVisible means membership in the list, so each action
 * checks it first.
 */
#include "platform/share/share_menu.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/share/client_shares.h"
#include "platform/share/platform_client.h"
#include "platform/share/share_types.h"

namespace share {
namespace {

constexpr const char* kLogNoUsablePlatform =
    "share: no platform can be used: none is registered with its client application installed";
constexpr const char* kNoUsablePlatform = "no platform is registered with its client application installed";
constexpr const char* kLogNoSuchEntry = "share: the share menu has no entry %ld";

// What the menu shows for each platform.
constexpr const char* kTitleSinaWeibo = "新浪微博";
constexpr const char* kTitleQZone = "QQ空间";
constexpr const char* kTitleWeChatFriends = "微信好友";
constexpr const char* kTitleWeChatMoments = "微信朋友圈";
constexpr const char* kTitleQQFriends = "QQ好友";

// The menus on screen own themselves through this list, as a shown menu is owned by the screen.
std::vector<std::shared_ptr<ShareMenu>>& shown() {
  // A function-local static created on first use; besides whatever the caller keeps of the pointer
  // show returns, this list is what holds a shown menu alive.
  static std::vector<std::shared_ptr<ShareMenu>> menus;
  return menus;
}

// Caller entries always pass; a platform number passes only when PlatformClient reports it usable.
bool isUsableEntry(const ShareMenuEntry& entry) {
  const int* platform = std::get_if<int>(&entry);
  return platform == nullptr || PlatformClient::isUsable(*platform);
}

}  // namespace

// The set starts with the two family numbers, so isDirectShare matches all four WeChat and QQ
// platforms through shareFamilyOf.
ShareMenu::ShareMenu(std::shared_ptr<platform::View> anchorView, std::vector<ShareMenuEntry> entries,
                     ShareParams params, ShareStateChangedHandler handler)
    : anchorView_(std::move(anchorView)),
      entries_(std::move(entries)),
      params_(std::move(params)),
      handler_(std::move(handler)),
      directSharePlatforms_{WeChatFamily, QQFamily} {}

std::shared_ptr<ShareMenu> ShareMenu::show(std::shared_ptr<platform::View> anchorView,
                                           std::vector<ShareMenuEntry> items, ShareParams params,
                                           ShareStateChangedHandler handler) {
  // One sheet at a time: a menu still on screen is replaced, and its share ends as cancelled, as it
  // would had the user closed it. Its content and entries go with it, instead of piling up under the
  // new sheet.
  for (const auto& earlier : visibleMenus()) earlier->cancel();
  // Filtering happens before construction, so entries() and the indices of selectEntryAtIndex
  // refer to the filtered list: {SinaWeibo, item, QZone} with QZone unusable becomes {SinaWeibo,
  // item}, and index 1 is the caller's entry.
  std::erase_if(items, [](const ShareMenuEntry& entry) { return !isUsableEntry(entry); });
  std::shared_ptr<ShareMenu> menu(
      new ShareMenu(std::move(anchorView), std::move(items), std::move(params), std::move(handler)));
  // Pushed before the sheet exists, so isVisible is already true; showOver may return nullptr when
  // there is no window, and the menu still counts as shown.
  shown().push_back(menu);
  menu->sheet_ = ShareSheet::showOver(menu);

  // The check covers every known platform, not the given items, so a menu of caller entries alone
  // reports no failure while some platform is usable.
  const bool anyUsable = std::any_of(std::begin(kSharePlatforms), std::end(kSharePlatforms),
                                     [](int platform) { return PlatformClient::isUsable(platform); });
  if (!anyUsable) {
    platform::log(kLogNoUsablePlatform);
    // The handler is copied into the task, so the failure is reported after show returns even if
    // the menu has closed by then.
    platform::dispatchAsyncMain([handler = menu->handler_] {
      reportShareState(handler, Failure, kNoPlatform, std::nullopt,
                       shareError(kShareErrorNoUsablePlatform, kNoUsablePlatform));
    });
  }
  return menu;
}

// QZone (6) is not in the set itself, but its family QQFamily (998) is, so it shares directly.
bool ShareMenu::isDirectShare(int platform) const {
  return directSharePlatforms_.contains(platform) || directSharePlatforms_.contains(shareFamilyOf(platform));
}

bool ShareMenu::isVisible() const {
  const auto& menus = shown();
  return std::any_of(menus.begin(), menus.end(), [this](const auto& menu) { return menu.get() == this; });
}

bool ShareMenu::close() {
  if (!isVisible()) return false;
  // Erasing can drop the list's last reference; keep holds the object alive until close returns.
  const auto keep = shared_from_this();
  std::erase(shown(), keep);
  if (sheet_) sheet_->removeFromSuperview();
  sheet_.reset();
  return true;
}

void ShareMenu::selectEntryAtIndex(std::size_t index) {
  // A tap while the editor is open is ignored; the editor ends only through confirmEdit or cancel.
  if (!isVisible() || editingPlatform_) return;
  if (index >= entries_.size()) {
    platform::log(kLogNoSuchEntry, {static_cast<long>(index)});
    return;
  }
  const auto keep = shared_from_this();
  const ShareMenuEntry entry = entries_[index];
  if (const auto* item = std::get_if<std::shared_ptr<ShareMenuItem>>(&entry)) {
    close();
    (*item)->perform();
    return;
  }
  const int platform = std::get<int>(entry);
  if (isDirectShare(platform)) {
    close();
    ClientShares::main().start(platform, params_, handler_);
    return;
  }
  // Otherwise the menu stays open in editing mode, starting from the platform's own text, else the
  // generic text, else empty.
  editingPlatform_ = platform;
  editingText_ = params_.contentFor(platform).value_or(ShareContent()).text.value_or("");
  if (sheet_) sheet_->menuDidChange();
}

void ShareMenu::confirmEdit(const std::string& text) {
  if (!editingPlatform_ || !isVisible()) return;
  const auto keep = shared_from_this();
  const int platform = *editingPlatform_;
  close();
  // The edit goes into a copy, so params_ keeps the caller's text.
  ShareParams edited = params_;
  edited.replaceText(platform, text);
  ClientShares::main().start(platform, edited, handler_);
}

void ShareMenu::cancel() {
  const auto keep = shared_from_this();
  // Only a menu that was on screen reports, so a second cancel, or one after a share began, tells
  // the handler nothing; the platform is the edited one, else 0.
  if (!close()) return;
  reportShareState(handler_, Cancel, editingPlatform_.value_or(kNoPlatform));
}

std::string ShareMenu::titleOfPlatform(int platform) {
  switch (platform) {
    case SinaWeibo:
      return kTitleSinaWeibo;
    case QZone:
      return kTitleQZone;
    case WeChatSession:
      return kTitleWeChatFriends;
    case WeChatTimeline:
      return kTitleWeChatMoments;
    case QQFriend:
      return kTitleQQFriends;
    default:
      // Unknown numbers show as their digits: 997 gives "997".
      return std::to_string(platform);
  }
}

// Returns a copy, so show can cancel menus while looping over the result without the erase in
// close disturbing the loop.
std::vector<std::shared_ptr<ShareMenu>> ShareMenu::visibleMenus() { return shown(); }

}  // namespace share
