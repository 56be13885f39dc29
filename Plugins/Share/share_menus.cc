// The two share actions: the menu for a link and the menu for an image.

#include <utility>

#include "Plugins/Share/share_arguments.h"
#include "Plugins/Share/share_content.h"
#include "Plugins/Share/share_entries.h"
#include "Plugins/Share/share_links.h"
#include "Plugins/Share/share_outcome.h"
#include "Plugins/Share/shareplugin.h"
#include "Plugins/Share/system_browser.h"
#include "platform/share/share_menu.h"
#include "platform/share/share_types.h"
#include "platform/toast/toast_helper.h"
#include "platform/ui/pasteboard.h"

namespace shareplugin {
namespace {

constexpr const char* kCopiedToast = "已复制";

// Argument positions of "showShare".
enum LinkShareArgument : std::size_t {
  kLinkTitle,
  kLinkText,
  kLinkImage,
  kLinkReportURL,
  kLinkReportBody,
  kLinkBase,
  kCodeQQFriends,
  kCodeQZone,
  kCodeWeChatFriends,
  kCodeWeChatMoments,
  kCodeSinaWeibo,
  kLinkBrowserSwitch,
  kLinkCopySwitch,
  // This is the count of positions, 13, not an argument; readTextArguments takes it as the number
  // of arguments expected.
  kLinkShareArgumentCount,
};

// Argument positions of "showShareImg".
enum ImageShareArgument : std::size_t {
  kImageTitle,
  kImageAddress,
  kImageReportURL,
  kImageReportBody,
  kImageBrowserSwitch,
  kImageCopySwitch,
  // This is the count, 6, passed to readTextArguments.
  kImageShareArgumentCount,
};

// Gives nullptr when the page's switch does not offer the entry; otherwise the entry keeps its own
// copy of the link for whenever it is tapped.
std::shared_ptr<share::ShareMenuItem> browserEntryFor(const std::string& switchValue, std::string link) {
  if (!switchOffers(switchValue)) return nullptr;
  return makeBrowserEntry([link = std::move(link)] { openInSystemBrowser(link); });
}

std::shared_ptr<share::ShareMenuItem> copyLinkEntryFor(const std::string& switchValue, std::string text,
                                                       std::shared_ptr<Shareplugin> plugin) {
  if (!switchOffers(switchValue)) return nullptr;
  // The closure keeps the service alive, so its web view can still show the toast however long
  // after the menu opened the entry is tapped.
  return makeCopyLinkEntry([text = std::move(text), plugin = std::move(plugin)] {
    platform::Pasteboard::general().setString(text);
    toast::ToastHelper::showToast(kCopiedToast, plugin->webView());
  });
}

void showMenu(const Shareplugin& plugin, share::ShareParams params,
              const std::shared_ptr<share::ShareMenuItem>& browserEntry,
              const std::shared_ptr<share::ShareMenuItem>& copyLinkEntry, share::ShareStateChangedHandler handler) {
  // The list is taken once: a list that arrives meanwhile is the next menu's.
  const std::shared_ptr<const nlohmann::json> list = plugin.shareTargets();
  // list.get() is null when no readable list has arrived.
  auto menu = share::ShareMenu::show(nullptr, makeMenuEntries(list.get(), browserEntry, copyLinkEntry),
                                     std::move(params), std::move(handler));
  menu->directSharePlatforms().insert(share::SinaWeibo);
}

}  // namespace

void Shareplugin::showShare(const shell::BridgeCommand& command) {
  // Every index below is read without a bound check, so a must hold one entry per
  // LinkShareArgument position.
  const std::vector<std::string> a =
      readTextArguments(command, "showShare", kLinkShareArgumentCount,
                        {kCodeQQFriends, kCodeQZone, kCodeWeChatFriends, kCodeWeChatMoments, kCodeSinaWeibo});
  const ShareTypeCodes codes{a[kCodeQQFriends], a[kCodeQZone], a[kCodeWeChatFriends], a[kCodeWeChatMoments],
                             a[kCodeSinaWeibo]};
  // The platform links come from kLinkBase alone; the raw base is passed on beside them.
  const ShareLinks links = makeShareLinks(a[kLinkBase], codes);
  // Built one after another, in the order the sharing library is called: an argument list would leave
  // the order to the compiler.
  share::ShareParams params = makeLinkShareParams({a[kLinkTitle], a[kLinkText], a[kLinkImage], a[kLinkBase]}, links);
  auto browserEntry = browserEntryFor(a[kLinkBrowserSwitch], links.browser);
  auto copyLinkEntry = copyLinkEntryFor(a[kLinkCopySwitch], links.copied, self());
  // With the codes present, the success report puts the chosen platform's code in place of
  // SHARE_TYPE in the body.
  auto handler = makeShareStateHandler({codes, a[kLinkReportURL], a[kLinkReportBody]}, self());
  // showMenu takes the target list only now, so a list stored while the arguments were read is
  // still used.
  showMenu(*this, std::move(params), browserEntry, copyLinkEntry, std::move(handler));
}

void Shareplugin::showShareImg(const shell::BridgeCommand& command) {
  const std::vector<std::string> a = readTextArguments(command, "showShareImg", kImageShareArgumentCount);
  share::ShareParams params = makeImageShareParams(a[kImageTitle], a[kImageAddress]);
  // An image share has no link base, so the browser and copy entries use the image address as
  // given, with no share-type code.
  auto browserEntry = browserEntryFor(a[kImageBrowserSwitch], a[kImageAddress]);
  auto copyLinkEntry = copyLinkEntryFor(a[kImageCopySwitch], a[kImageAddress], self());
  // With no codes, the report body goes out unchanged.
  auto handler = makeShareStateHandler({std::nullopt, a[kImageReportURL], a[kImageReportBody]}, self());
  showMenu(*this, std::move(params), browserEntry, copyLinkEntry, std::move(handler));
}

}  // namespace shareplugin
