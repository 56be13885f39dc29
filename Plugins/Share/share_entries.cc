/*
 * Builds the share menu's entries from a server-supplied list of target names. Platform names map
 * to the sharing library's platform codes, and the bridge's own browser entry goes wherever the
 * list names it. The copy-link entry is appended at the end, and entries carry bundle icons and
 * fixed labels. A set of platforms already offered and a browser counter keep the menu short, and
 * every repeat that is dropped is counted into one log line.
 */
#include "Plugins/Share/share_entries.h"

#include <filesystem>
#include <optional>
#include <set>
#include <utility>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/share/share_types.h"

namespace shareplugin {
namespace {

// The only switch text that offers an entry; the comparison is exact, so " 0" or "00" withhold it.
constexpr const char* kSwitchOn = "0";
constexpr const char* kLogLeftOut =
    "share: the share-target list repeats %ld entries that the menu leaves out: each platform shows once, the "
    "browser at most %ld times";
constexpr const char* kTargetBrowser = "browser";

// The list's names of the platforms, compared exactly.
const std::pair<const char*, int> kTargetPlatforms[] = {
    {"qq", share::QQFriend},
    {"qzone", share::QZone},
    {"wechat", share::WeChatSession},
    {"wechatfriend", share::WeChatTimeline},
    {"sinaweibo", share::SinaWeibo},
};

std::shared_ptr<share::ShareMenuItem> makeEntry(const char* icon, const char* label,
                                                share::ShareMenuItem::Action action) {
  // An icon the bundle does not resolve is passed on as no path rather than skipping the entry.
  std::optional<std::filesystem::path> iconPath = platform::Bundle::main().imagePath(icon);
  return share::ShareMenuItem::create(std::move(iconPath), label, std::move(action));
}

}  // namespace

bool switchOffers(const std::string& value) { return value == kSwitchOn; }

std::shared_ptr<share::ShareMenuItem> makeBrowserEntry(share::ShareMenuItem::Action action) {
  return makeEntry(kBrowserIcon, kBrowserLabel, std::move(action));
}

std::shared_ptr<share::ShareMenuItem> makeCopyLinkEntry(share::ShareMenuItem::Action action) {
  return makeEntry(kCopyLinkIcon, kCopyLinkLabel, std::move(action));
}

std::vector<share::ShareMenuEntry> makeMenuEntries(const nlohmann::json* list,
                                                   const std::shared_ptr<share::ShareMenuItem>& browserEntry,
                                                   const std::shared_ptr<share::ShareMenuItem>& copyLinkEntry) {
  std::vector<share::ShareMenuEntry> entries;
  // The server's list is not trusted to be short: a platform it repeats is offered once, and the
  // browser entry at most kMaxBrowserEntries times, so that the sheet stays a sheet.
  std::set<int> offered;
  std::size_t browserEntries = 0;
  // Counts repeats only: unknown names, elements that are not texts and "browser" without a
  // browser entry are not counted.
  long leftOut = 0;
  if (list != nullptr && list->is_array()) {
    for (const nlohmann::json& element : *list) {
      if (!element.is_string()) continue;
      const std::string& name = element.get_ref<const std::string&>();
      if (name == kTargetBrowser) {
        if (!browserEntry) continue;
        // For example, a list that names "browser" seven times gives five browser entries and
        // counts two as left out.
        if (browserEntries == kMaxBrowserEntries) {
          ++leftOut;
          continue;
        }
        ++browserEntries;
        entries.emplace_back(browserEntry);
        continue;
      }
      for (const auto& [targetName, platform] : kTargetPlatforms) {
        if (name != targetName) continue;
        // insert reports false for a platform already offered, so "qq", "qzone", "qq" shows QQ
        // friends once, in first place.
        if (offered.insert(platform).second) {
          entries.emplace_back(platform);
        } else {
          ++leftOut;
        }
      }
    }
  }
  if (leftOut > 0) platform::log(kLogLeftOut, {leftOut, static_cast<long>(kMaxBrowserEntries)});
  // Appended after the loop, so the copy-link entry comes last whatever the list holds, even when
  // the list is null.
  if (copyLinkEntry) entries.emplace_back(copyLinkEntry);
  return entries;
}

}  // namespace shareplugin
