#pragma once

// The share menu's entries: the platforms in the order of the share-target list, the browser entry
// where the list names it, and the copy-link entry last.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/share/share_menu.h"
#include "platform/share/share_menu_item.h"

namespace shareplugin {

inline constexpr const char* kBrowserIcon = "share_6.png";
inline constexpr const char* kBrowserLabel = "浏览器";
inline constexpr const char* kCopyLinkIcon = "share_7.png";
inline constexpr const char* kCopyLinkLabel = "复制链接";

// The most browser entries one menu shows, however often the share-target list names "browser".
inline constexpr std::size_t kMaxBrowserEntries = 5;

// A switch the page gives as a text: exactly "0" offers the entry, any other text withholds it.
bool switchOffers(const std::string& value);

// The two entries of the share bridge's own, with their bundle icons.
std::shared_ptr<share::ShareMenuItem> makeBrowserEntry(share::ShareMenuItem::Action action);
std::shared_ptr<share::ShareMenuItem> makeCopyLinkEntry(share::ShareMenuItem::Action action);

// Goes through `list` in order: "qq" QQ friends, "qzone" QZone, "wechat" WeChat friends,
// "wechatfriend" WeChat Moments, "sinaweibo" Sina Weibo, "browser" the browser entry (when there is
// one); any other name, or an element that is not a text, gives nothing. A platform shows once, at the
// place the list first names it, and the browser entry at most kMaxBrowserEntries times; one log line
// counts what was left out. A list that is null or not an array gives nothing. The copy-link entry,
// when there is one, comes last.
std::vector<share::ShareMenuEntry> makeMenuEntries(const nlohmann::json* list,
                                                   const std::shared_ptr<share::ShareMenuItem>& browserEntry,
                                                   const std::shared_ptr<share::ShareMenuItem>& copyLinkEntry);

}  // namespace shareplugin
