// The link and image share menus: the links with their share-type codes, the entries in the list's
// order with the browser and copy-link entries, the content of each platform, and bad input.

#include <gtest/gtest.h>

#include "Plugins/Share/share_entries.h"
#include "Plugins/Share/share_links.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/command_queue.h"
#include "platform/shell/notifications.h"
#include "share_plugin_test_support.h"

namespace {

using nlohmann::json;
using share::ShareContent;
using share::ShareMenuEntry;

// The base ends with the share-type key and its equals sign, so appending a platform's code gives
// that platform's link, e.g. code "5" gives "...&yv_share_type=5".
const std::string kBase = "https://m.example.com/a?id=7&yv_share_type=";

// Thirteen positions: title, text and image at 0 to 2, the base link at 5, the codes "1" to "5" at
// 6 to 10 for QQ friends, QZone, WeChat session, WeChat timeline and Sina Weibo, then the browser
// switch at 11 and the copy switch at 12.
json linkArguments(const json& browserSwitch = "0", const json& copySwitch = "0", const json& base = kBase) {
  return {"Title", "Text", "https://img.example/p.png", "http://127.0.0.1:9/report", "t=SHARE_TYPE", base,
          "1", "2", "3", "4", "5", browserSwitch, copySwitch};
}

// Six positions: the image address at 1, then the browser switch at 4 and the copy switch at 5.
json imageArguments(const json& browserSwitch = "0", const json& copySwitch = "0") {
  return {"Title", "https://img.example/p.png?yv_share_type=3", "", "body", browserSwitch, copySwitch};
}

// The entries as texts: platform numbers, "浏览器" and "复制链接".
std::vector<std::string> entryNames(const share::ShareMenu& menu) {
  std::vector<std::string> names;
  for (const ShareMenuEntry& entry : menu.entries()) {
    // Platform entries hold the platform's number; every other entry is a menu item read by its
    // label.
    if (const int* platform = std::get_if<int>(&entry)) {
      names.push_back(std::to_string(*platform));
    } else {
      names.push_back(std::get<std::shared_ptr<share::ShareMenuItem>>(entry)->label());
    }
  }
  return names;
}

class SharePluginMenu : public sharetest::SharePluginFixture {
 protected:
  // The menu is cancelled after reading so the next case starts with none on screen; no menu gives
  // an empty list.
  std::vector<std::string> showAndList(const std::string& action, const json& arguments) {
    run(action, arguments);
    auto menu = onlyMenu();
    std::vector<std::string> names = menu ? entryNames(*menu) : std::vector<std::string>{};
    if (menu) menu->cancel();
    return names;
  }
  // Taps the entry labelled `label` of the only menu.
  void tap(const std::string& label) {
    auto menu = onlyMenu();
    ASSERT_TRUE(menu);
    const auto names = entryNames(*menu);
    auto at = std::find(names.begin(), names.end(), label);
    ASSERT_NE(at, names.end()) << label;
    // The index found among the names is the entry's index, because entryNames keeps the entries'
    // order.
    menu->selectEntryAtIndex(static_cast<std::size_t>(at - names.begin()));
  }
};

// The five platform links are always the base plus their code; the browser gets "99999" appended
// only when the lowercase key appears, and the copied link drops each "?key=" or "&key=" with
// nothing after the equals sign, e.g. "p?a=1&yv_share_type=9&b=2&yv_share_type=" becomes
// "p?a=19&b=2".
TEST(ShareLinks, EachPlatformsLinkCarriesItsCodeAndTheOtherTwoTheirOwnForms) {
  struct Case {
    std::string base;
    std::string browser;
    std::string copied;
  };
  const Case cases[] = {
      {"https://x.example/p?yv_share_type=", "https://x.example/p?yv_share_type=99999", "https://x.example/p"},
      {"https://x.example/p?a=1&yv_share_type=", "https://x.example/p?a=1&yv_share_type=99999", "https://x.example/p?a=1"},
      // The key in the middle: only the separator, the key and the equals sign go.
      {"https://x.example/p?yv_share_type=9&b=2", "https://x.example/p?yv_share_type=9&b=299999",
       "https://x.example/p9&b=2"},
      {"https://x.example/p?a=1&yv_share_type=9&b=2&yv_share_type=", "https://x.example/p?a=1&yv_share_type=9&b=2&yv_share_type=99999",
       "https://x.example/p?a=19&b=2"},
      // Without the key the browser and the copied link are the base itself.
      {"https://x.example/p?a=1", "https://x.example/p?a=1", "https://x.example/p?a=1"},
      {"https://x.example/p?YV_SHARE_TYPE=", "https://x.example/p?YV_SHARE_TYPE=", "https://x.example/p?YV_SHARE_TYPE="},
      // The key without its separator still earns the browser's code, and is not removed.
      {"yv_share_type", "yv_share_type99999", "yv_share_type"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const shareplugin::ShareLinks links = shareplugin::makeShareLinks(c.base, {"1", "2", "3", "4", "5"});
    EXPECT_EQ(links.qqFriends, c.base + "1");
    EXPECT_EQ(links.qzone, c.base + "2");
    EXPECT_EQ(links.weChatFriends, c.base + "3");
    EXPECT_EQ(links.weChatMoments, c.base + "4");
    EXPECT_EQ(links.sinaWeibo, c.base + "5");
    EXPECT_EQ(links.browser, c.browser) << c.base;
    EXPECT_EQ(links.copied, c.copied) << c.base;
  }
  // The replacement contains the pattern, yet each of the two occurrences is replaced once:
  // replacingAll does not search the text it has put in.
  EXPECT_EQ(shareplugin::replacingAll("SHARE_TYPE-SHARE_TYPE", "SHARE_TYPE", "xSHARE_TYPE"), "xSHARE_TYPE-xSHARE_TYPE");
}

// As the cases show, "sinaweibo" gives 1, "qzone" 6, "wechat" 22, "wechatfriend" 23 and "qq" 24;
// unknown names, numbers, null and "QQ" are skipped, and a list that is not an array gives only
// the copy-link entry.
TEST_F(SharePluginMenu, EntriesFollowTheListWithTheBrowserWhereItIsNamedAndCopyLinkLast) {
  struct Case {
    json list;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {{"qq", "wechat", "browser"}, {"24", "22", "浏览器", "复制链接"}},
      {{"wechatfriend", "qq"}, {"23", "24", "复制链接"}},
      {{"sinaweibo", "qq"}, {"1", "24", "复制链接"}},
      {{"qzone", "tiktok", "sinaweibo", 6, nullptr, "QQ", "wechat"}, {"6", "1", "22", "复制链接"}},
      {{"browser", "qq", "browser"}, {"浏览器", "24", "浏览器", "复制链接"}},
      // A platform shows once, where the list first names it.
      {{"qq", "wechat", "qq"}, {"24", "22", "复制链接"}},
      {json::array(), {"复制链接"}},
      {nullptr, {"复制链接"}},
      {{{"qq", 1}}, {"复制链接"}},
  };
  for (const Case& c : cases) {
    // A null case stands for an unreadable reply, which leaves no list stored.
    if (c.list.is_null()) {
      plugin->handleListReply("not json", std::nullopt, std::nullopt);
    } else {
      storeList(c.list);
    }
    EXPECT_EQ(showAndList("showShare", linkArguments()), c.entries) << c.list.dump();
    EXPECT_EQ(showAndList("showShareImg", imageArguments()), c.entries) << c.list.dump();
  }
}

// 1250 rounds of six names make 7500 entries; the menu shows five platforms and five browsers, so
// 7490 are reported as left out.
TEST_F(SharePluginMenu, AHugeListGivesEachPlatformOnceAndABoundedNumberOfBrowserEntries) {
  json list = json::array();
  for (int i = 0; i < 1250; ++i) {
    for (const char* name : {"sinaweibo", "browser", "qq", "qzone", "wechat", "wechatfriend"}) list.push_back(name);
  }
  storeList(list);
  // The first round gives one of each name in its order; the four further browser entries come
  // from the next four rounds, stopping at five.
  const std::vector<std::string> expected = {"1", "浏览器", "24", "6", "22", "23", "浏览器", "浏览器",
                                             "浏览器", "浏览器", "复制链接"};
  for (const char* action : {"showShare", "showShareImg"}) {
    platform::LogCapture log;
    EXPECT_EQ(showAndList(action, std::string(action) == "showShare" ? linkArguments() : imageArguments()), expected)
        << action;
    EXPECT_EQ(log.lines(), std::vector<std::string>{"share: the share-target list repeats 7490 entries that the menu "
                                                    "leaves out: each platform shows once, the browser at most 5 "
                                                    "times"})
        << action;
  }
  // Without the browser switch the list's browser names count for nothing.
  platform::LogCapture log;
  // With browser switch "1" the 1250 browser names are not counted at all: 7500 minus 1250 minus
  // the five platforms shown leaves 6245.
  EXPECT_EQ(showAndList("showShare", linkArguments("1")), (std::vector<std::string>{"1", "24", "6", "22", "23", "复制链接"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"share: the share-target list repeats 6245 entries that the menu "
                                                  "leaves out: each platform shows once, the browser at most 5 times"});
}

// Ten shares alternate between the image share and a link share whose text is a megabyte long;
// each new share cancels the menu before it, which releases it, and a cancel shows no toast.
TEST_F(SharePluginMenu, ANewShareReplacesTheMenuOnScreenAndLetsItsContentGo) {
  storeList({"qq", "browser"});
  json arguments = linkArguments();
  arguments[1] = std::string(1024 * 1024, 't');
  std::vector<std::weak_ptr<share::ShareMenu>> earlier;
  for (int i = 0; i < 10; ++i) {
    run(i % 2 ? "showShare" : "showShareImg", i % 2 ? arguments : imageArguments());
    earlier.push_back(onlyMenu());
  }
  // Only the last menu, with its text, is still held; the others ended as cancels, which show nothing.
  for (std::size_t i = 0; i + 1 < earlier.size(); ++i) EXPECT_TRUE(earlier[i].expired()) << i;
  EXPECT_EQ(onlyMenu(), earlier.back().lock());
  EXPECT_TRUE(toasts().empty());
}

// Only the text "0" turns a switch on; an empty text, spaces, "00", the letter O, the number 0,
// null and an array all turn it off.
TEST_F(SharePluginMenu, TheSwitchesOfferTheirEntriesOnlyForExactlyZero) {
  storeList({"browser", "qq"});
  struct Case {
    json browserSwitch;
    json copySwitch;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"0", "0", {"浏览器", "24", "复制链接"}},
      {"1", "0", {"24", "复制链接"}},
      {"", "1", {"24"}},
      {" 0", "0 ", {"24"}},
      {"00", "O", {"24"}},
      {0, 0, {"24"}},
      {nullptr, json::array(), {"24"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(showAndList("showShare", linkArguments(c.browserSwitch, c.copySwitch)), c.entries)
        << c.browserSwitch << " " << c.copySwitch;
    EXPECT_EQ(showAndList("showShareImg", imageArguments(c.browserSwitch, c.copySwitch)), c.entries)
        << c.browserSwitch << " " << c.copySwitch;
  }
}

// std::filesystem::equivalent compares the files themselves, so each icon path must name an
// existing file in the bundle.
TEST_F(SharePluginMenu, TheBrowserAndCopyLinkEntriesShowTheirBundleIcons) {
  storeList({"browser"});
  const std::filesystem::path bundle = app.path() / "bundle";
  const std::pair<const char*, json> shares[] = {{"showShare", linkArguments()}, {"showShareImg", imageArguments()}};
  for (const auto& [action, arguments] : shares) {
    run(action, arguments);
    auto menu = onlyMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->entries().size(), 2u) << action;
    const auto browser = std::get<std::shared_ptr<share::ShareMenuItem>>(menu->entries()[0]);
    const auto copy = std::get<std::shared_ptr<share::ShareMenuItem>>(menu->entries()[1]);
    ASSERT_TRUE(browser->icon() && copy->icon()) << action;
    EXPECT_TRUE(std::filesystem::equivalent(*browser->icon(), bundle / "share_6.png")) << *browser->icon();
    EXPECT_TRUE(std::filesystem::equivalent(*copy->icon(), bundle / "share_7.png")) << *copy->icon();
    menu->cancel();
  }
}

// With no list stored, the link share still offers copy-link through its "0" switch, and the image
// share with copy switch "1" has no entries at all.
TEST_F(SharePluginMenu, ACallBeforeTheListArrivedShowsAtMostTheCopyLinkEntry) {
  EXPECT_EQ(showAndList("showShare", linkArguments()), std::vector<std::string>{"复制链接"});
  EXPECT_TRUE(showAndList("showShareImg", imageArguments("0", "1")).empty());
}

TEST_F(SharePluginMenu, TheLinkShareGivesEachPlatformItsLinkAndTheImage) {
  storeList({"qq"});
  json arguments = linkArguments();
  // The image is also the name of a file in the bundle, so Sina Weibo's image becomes that file's
  // absolute path while the other platforms keep the name.
  arguments[2] = sharetest::kBundleImage;  // also a bundle image's name, for Sina Weibo
  run("showShare", arguments);
  auto menu = onlyMenu();
  ASSERT_TRUE(menu);
  const share::ShareParams& params = menu->params();
  EXPECT_TRUE(params.clientShare());
  const std::string image = sharetest::kBundleImage;
  const std::string weiboImage = std::filesystem::absolute(app.path() / "bundle" / image).string();

  // The generic content carries the base link without a code, while each platform below gets its
  // own code.
  ShareContent generic;
  generic.text = "Text";
  generic.title = "Title";
  generic.image = image;
  generic.url = platform::URL::parse(kBase);
  EXPECT_EQ(params.genericContent(), generic);

  ShareContent weibo;
  // Sina Weibo gets no URL of its own: its link, with code "5", follows the text after a space.
  weibo.text = "Text " + kBase + "5";
  weibo.title = "Title";
  weibo.image = weiboImage;
  weibo.latitude = 0.0;
  weibo.longitude = 0.0;
  EXPECT_EQ(params.platformContent(share::SinaWeibo), weibo);

  const std::pair<int, std::string> webPages[] = {
      {share::QQFriend, "1"}, {share::QZone, "2"}, {share::WeChatSession, "3"}, {share::WeChatTimeline, "4"}};
  for (const auto& [platform, code] : webPages) {
    ShareContent page;
    page.title = "Title";
    page.url = platform::URL::parse(kBase + code);
    page.image = image;
    page.thumbnail = image;
    page.type = share::ShareContentTypeWebPage;
    EXPECT_EQ(params.platformContent(platform), page) << platform;
  }
  // Sina Weibo shares at once like the others.
  for (int platform : {share::SinaWeibo, share::QZone, share::QQFriend, share::WeChatSession, share::WeChatTimeline}) {
    EXPECT_TRUE(menu->isDirectShare(platform)) << platform;
  }
}

// The image share gives the pure image to every platform, with empty text and title, except QZone,
// which gets a web page with the title and the image address as its URL.
TEST_F(SharePluginMenu, TheImageShareSendsThePureImageAndQZoneAWebPage) {
  storeList({"qq"});
  const std::string image = "https://img.example/p.png?yv_share_type=3";
  run("showShareImg", imageArguments());
  auto menu = onlyMenu();
  ASSERT_TRUE(menu);
  const share::ShareParams& params = menu->params();
  EXPECT_TRUE(params.clientShare());

  ShareContent generic;
  generic.text = "";
  generic.title = "";
  generic.image = image;
  generic.type = share::ShareContentTypeImage;
  EXPECT_EQ(params.genericContent(), generic);

  ShareContent weibo = generic;
  // The image is a web address, not a bundle file, so Sina Weibo is given no image.
  weibo.image.reset();  // a web address names no bundle image
  weibo.latitude = 0.0;
  weibo.longitude = 0.0;
  EXPECT_EQ(params.platformContent(share::SinaWeibo), weibo);

  ShareContent picture = generic;
  picture.thumbnail = image;
  for (int platform : {share::WeChatSession, share::WeChatTimeline, share::QQFriend}) {
    EXPECT_EQ(params.platformContent(platform), picture) << platform;
  }
  ShareContent qzone = picture;
  qzone.title = "Title";
  qzone.url = platform::URL::parse(image);
  qzone.type = share::ShareContentTypeWebPage;
  EXPECT_EQ(params.platformContent(share::QZone), qzone);
  EXPECT_TRUE(menu->isDirectShare(share::SinaWeibo));
}

// Only a plain name directly inside the bundle is found, with or without its extension; a relative
// escape, an absolute path, a subdirectory, a web address or an empty name finds nothing, even for
// a file that exists.
TEST_F(SharePluginMenu, TheSinaWeiboImageIsLookedUpOnlyInsideTheBundle) {
  storeList({"sinaweibo"});
  std::ofstream(app.path() / "outside.png") << "png";
  const std::pair<std::string, bool> cases[] = {
      {sharetest::kBundleImage, true},
      {"weibo_card", true},
      {"../outside.png", false},
      {(app.path() / "outside.png").string(), false},
      {"sub/weibo_card.png", false},
      {"https://img.example/weibo_card.png", false},
      {"", false},
  };
  for (const auto& [name, found] : cases) {
    json arguments = imageArguments();
    arguments[1] = name;
    run("showShareImg", arguments);
    auto menu = onlyMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->params().platformContent(share::SinaWeibo)->image.has_value(), found) << name;
    menu->cancel();
  }
}

TEST_F(SharePluginMenu, TheCopyLinkEntryCopiesTheLinkWithoutItsKeyOrTheImageAsGiven) {
  storeList(json::array());
  run("showShare", linkArguments());
  tap("复制链接");
  EXPECT_EQ(platform::Pasteboard::general().string(), "https://m.example.com/a?id=7");
  EXPECT_TRUE(share::ShareMenu::visibleMenus().empty());
  EXPECT_EQ(toasts(), std::vector<std::string>{"已复制"});

  run("showShareImg", imageArguments());
  tap("复制链接");
  EXPECT_EQ(platform::Pasteboard::general().string(), "https://img.example/p.png?yv_share_type=3");
  EXPECT_EQ(toasts(), (std::vector<std::string>{"已复制", "已复制"}));
}

// Without a handler for https the browser link is posted as an open-URL notification for the page;
// once a handler is installed it opens through the desktop instead.
TEST_F(SharePluginMenu, TheBrowserEntryOpensItsLinkInTheSystemOrHandsItToThePage) {
  storeList({"browser"});
  std::vector<std::string> handedToPage;
  platform::Observation observation = platform::NotificationCenter::defaultCenter().observe(
      shell::kOpenURLNotification, [&](const platform::Notification& notification) {
        if (const auto* url = notification.objectAs<platform::URL>()) handedToPage.push_back(url->absoluteString());
      });

  // No browser on this desktop: the link goes to the page's open-URL handler.
  run("showShare", linkArguments());
  tap("浏览器");
  EXPECT_TRUE(share::ShareMenu::visibleMenus().empty());
  EXPECT_EQ(handedToPage, std::vector<std::string>{kBase + "99999"});

  // A browser for https: the link (the image's address for an image share) opens there.
  desktop->installed.insert("https");
  run("showShare", linkArguments());
  tap("浏览器");
  run("showShareImg", imageArguments());
  tap("浏览器");
  const std::vector<std::string> opened(desktop->opened.begin(), desktop->opened.end());
  // The image share opens the image address as given, with no "99999" appended.
  EXPECT_EQ(opened, (std::vector<std::string>{kBase + "99999", "https://img.example/p.png?yv_share_type=3"}));
  // Still one: after the https handler was installed nothing more was handed to the page.
  EXPECT_EQ(handedToPage.size(), 1u);
}

// Each position that is missing or not a text is read as an empty text and named in one log line;
// numbers count only at the code positions 6 to 10, which is why 1 and 2.5 at 6 and 7 are not
// logged while 5 at position 1 is.
TEST_F(SharePluginMenu, BadArgumentsReadAsEmptyTextsAndTheMenuStillShows) {
  storeList({"qq", "browser"});
  struct Case {
    const char* action;
    json arguments;
    std::string logged;  // the positions named in the log
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"showShare", json::array(), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", {"24"}},
      {"showShare", {nullptr, 5, {{"a", 1}}, true, json::array(), 3.5, 1, 2.5, "3", nullptr, "5", "0", "0"},
       "0, 1, 2, 3, 4, 5, 9", {"24", "浏览器", "复制链接"}},
      {"showShare", {"T"}, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", {"24"}},
      {"showShareImg", json::array(), "0, 1, 2, 3, 4, 5", {"24"}},
      {"showShareImg", {1, 2, 3, 4, "0", "0"}, "0, 1, 2, 3", {"24", "浏览器", "复制链接"}},
  };
  // Through the shell's queue, as the page's calls arrive: the action must not throw, and the queue
  // must send the page nothing.
  commands->service = plugin;
  // execute returns true only when the action did not throw, which is what each case checks.
  auto queue = std::make_shared<shell::CommandQueue>(commands);
  for (const Case& c : cases) {
    platform::LogCapture log;
    EXPECT_TRUE(queue->execute(shell::BridgeCommand(c.arguments, "Share1", "Share", c.action))) << c.arguments;
    auto menu = onlyMenu();
    EXPECT_EQ(menu ? entryNames(*menu) : std::vector<std::string>{}, c.entries) << c.arguments;
    if (menu) menu->cancel();
    EXPECT_TRUE(log.contains("share: " + std::string(c.action) + ": arguments " + c.logged +
                             " are missing or not texts and read as empty texts"))
        << c.arguments << "\n" << (log.lines().empty() ? "" : log.lines()[0]);
  }
  // Codes may be numbers: they count by their decimal text.
  run("showShare", {"T", "X", "", "", "", "https://x.example/?yv_share_type=", 11, 12, 13, 14, 15.5, "1", "1"});
  auto menu = onlyMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->params().platformContent(share::QQFriend)->url->absoluteString(),
            "https://x.example/?yv_share_type=11");
  EXPECT_EQ(menu->params().platformContent(share::SinaWeibo)->text, "X https://x.example/?yv_share_type=15.5");
}

TEST_F(SharePluginMenu, ALinkThatIsNotAURLGivesThePlatformNoURL) {
  storeList({"qq"});
  // A base that does not parse as a URL leaves the platforms and the generic content without a
  // URL, while the menu still shows its entries.
  run("showShare", linkArguments("0", "0", "not a link "));
  auto menu = onlyMenu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->params().platformContent(share::QQFriend)->url);
  EXPECT_FALSE(menu->params().genericContent()->url);
  EXPECT_EQ(entryNames(*menu), (std::vector<std::string>{"24", "复制链接"}));
}

}  // namespace
