// The share menu and the platforms' client applications: which entries show, what a tap does, the
// share URL handed to the client and the answer that ends the share.

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/share/platform_client.h"
#include "share_test_support.h"
#include "tests/support/temp_directory.h"

namespace share {
namespace {

using sharetest::ShareFixture;

// Records one state-change callback. The error is reduced to its code so that whole sequences can
// be compared with the defaulted `==`.
struct State {
  ShareResponseState state;
  int platform;
  bool end;
  std::optional<long> errorCode;
  bool operator==(const State&) const = default;
};

class ShareMenuTest : public ShareFixture {
 protected:
  // Appends every callback to `states`, and keeps the content only when the callback carries one.
  ShareStateChangedHandler recorder() {
    return [this](ShareResponseState state, int platform, const nlohmann::json&, const std::optional<ShareContent>& content,
                  const std::optional<platform::Error>& error, bool end) {
      states.push_back({state, platform, end, error ? std::optional(error->code) : std::nullopt});
      if (content) contents.push_back(*content);
    };
  }
  // Sets generic content that any platform can use, plus WeChat content aimed at WeChatTimeline.
  // The tests below check which of the two a platform receives.
  static ShareParams params() {
    ShareParams p;
    p.setupGenericContent("generic text", std::nullopt, platform::URL::parse("https://example.com/"), "Generic",
                          ShareContentTypeAuto);
    p.setupWeChatContent(std::nullopt, "Moments", platform::URL::parse("https://example.com/?t=4"), std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         ShareContentTypeWebPage, WeChatTimeline);
    p.enableClientShare();
    return p;
  }
  // Every menu in a test shares these params and the recorder, so `states` collects callbacks from
  // all of them in order.
  std::shared_ptr<ShareMenu> show(std::vector<ShareMenuEntry> entries) {
    return ShareMenu::show(nullptr, std::move(entries), params(), recorder());
  }
  // The request that the client of the last opened share URL received.
  ShareRequest lastShare() {
    // If nothing was opened, or the last URL does not parse, a failure is recorded and an empty
    // request is returned, so the checks that follow fail instead of crashing.
    EXPECT_FALSE(desktop->opened.empty());
    auto request = parseShareURL(desktop->opened.back());
    EXPECT_TRUE(request);
    return request.value_or(ShareRequest());
  }

  std::vector<State> states;
  std::vector<ShareContent> contents;
};

// Maps each entry to its platform number, or to -1 for a caller's own item.
std::vector<int> platformsOf(const ShareMenu& menu) {
  std::vector<int> platforms;
  for (const ShareMenuEntry& entry : menu.entries()) {
    platforms.push_back(std::holds_alternative<int>(entry) ? std::get<int>(entry) : -1);
  }
  return platforms;
}

TEST_F(ShareMenuTest, ShowsTheUsablePlatformsInTheCallersOrderWithItsOwnEntries) {
  auto item = ShareMenuItem::create(std::nullopt, "mine", [] {});
  struct Case {
    const char* name;
    std::set<std::string> installed;
    std::initializer_list<int> linked;
    std::vector<int> shown;  // -1: the caller's entry
  };
  // Entries follow the caller's order, and unknown number 999 never shows. A platform shows only
  // when its family is linked and its scheme is installed. In the last case the WeChat scheme is
  // installed but WeChat is not linked, so both WeChat entries drop.
  const Case cases[] = {
      {"every client installed", {kWeChatShareScheme, kQQShareScheme, kSinaWeiboShareScheme},
       {WeChatFamily, QQFamily, SinaWeibo}, {SinaWeibo, -1, QQFriend, QZone, WeChatTimeline, WeChatSession}},
      {"QZone goes with QQ's client", {kQQShareScheme}, {WeChatFamily, QQFamily, SinaWeibo}, {-1, QQFriend, QZone}},
      {"no client installed", {}, {WeChatFamily, QQFamily, SinaWeibo}, {-1}},
      {"WeChat not linked", {kWeChatShareScheme, kSinaWeiboShareScheme}, {QQFamily, SinaWeibo}, {SinaWeibo, -1}},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty library and registers only its own families.
    ShareLibrary::resetForTesting();
    sharetest::registerFamilies(c.linked);
    desktop->installed = c.installed;
    auto menu = show({SinaWeibo, item, QQFriend, QZone, 999, WeChatTimeline, WeChatSession});
    EXPECT_EQ(platformsOf(*menu), c.shown) << c.name;
    // Closes each menu, because a shown menu keeps itself alive and would otherwise remain among
    // the visible menus.
    menu->cancel();
  }
}

// With nothing registered, only the caller's entry remains and the menu still shows.
TEST_F(ShareMenuTest, WithoutARegistrationNoPlatformShowsAndAFailureFollowsOnTheNextTurn) {
  ShareLibrary::resetForTesting();
  platform::LogCapture log;
  auto menu = show({WeChatTimeline, ShareMenuItem::create(std::nullopt, "mine", [] {})});
  EXPECT_EQ(platformsOf(*menu), std::vector<int>{-1});
  EXPECT_TRUE(menu->isVisible());
  // The failure is not reported synchronously; it arrives on the next turn of the main queue, as
  // shown below.
  EXPECT_TRUE(states.empty());
  platform::runMainUntilIdle();
  EXPECT_EQ(states, (std::vector<State>{{Failure, kNoPlatform, true, kShareErrorNoUsablePlatform}}));
  EXPECT_TRUE(log.contains("share: no platform can be used: none is registered with its client application installed"));
}

TEST_F(ShareMenuTest, AShownMenuKeepsItselfAliveUntilItCloses) {
  // Only a weak reference is held here, so the menu survives only through the hold it keeps on
  // itself while shown.
  std::weak_ptr<ShareMenu> weak = show({WeChatTimeline});
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(ShareMenu::visibleMenus().size(), 1u);
  weak.lock()->cancel();
  EXPECT_TRUE(weak.expired());
  // A cancel from the menu names no platform and ends the share.
  EXPECT_EQ(states, (std::vector<State>{{Cancel, kNoPlatform, true, std::nullopt}}));
}

TEST_F(ShareMenuTest, ACallersEntryClosesTheMenuAndRunsItsAction) {
  int runs = 0;
  bool visibleDuringAction = true;
  // `menu` is declared first so that the action can capture it by reference and query it while
  // running.
  std::shared_ptr<ShareMenu> menu;
  menu = show({WeChatTimeline, ShareMenuItem::create(std::nullopt, "mine", [&] {
                 ++runs;
                 visibleDuringAction = menu->isVisible();
               })});
  menu->selectEntryAtIndex(1);
  EXPECT_EQ(runs, 1);
  // The menu is already closed when the caller's action runs.
  EXPECT_FALSE(visibleDuringAction);
  menu->selectEntryAtIndex(1);  // a closed menu takes no more taps
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(desktop->opened.empty());
  // A caller's entry hands nothing to a client and reports no share state.
  EXPECT_TRUE(states.empty());
}

TEST_F(ShareMenuTest, ADirectShareGoesToTheClientAndItsAnswerEndsIt) {
  auto menu = show({WeChatTimeline, SinaWeibo});
  // WeChatTimeline goes straight to its client, while SinaWeibo opens an editor first (see the
  // cancel test below).
  EXPECT_TRUE(menu->isDirectShare(WeChatTimeline));
  EXPECT_FALSE(menu->isDirectShare(SinaWeibo));
  menu->selectEntryAtIndex(0);
  EXPECT_FALSE(menu->isVisible());
  // The first callback is Begin with `end` false; the share stays open until the client's answer
  // arrives.
  EXPECT_EQ(states, (std::vector<State>{{Begin, WeChatTimeline, false, std::nullopt}}));

  const ShareRequest request = lastShare();
  EXPECT_EQ(request.platform, WeChatTimeline);
  EXPECT_EQ(request.app, sharetest::kWeChatAppId);
  EXPECT_EQ(request.type, ShareContentTypeWebPage);
  // The title and address come from the WeChat content rather than the generic content. No text is
  // sent because the WeChat content gave none.
  EXPECT_EQ(request.title, "Moments");
  EXPECT_EQ(request.url, "https://example.com/?t=4");
  EXPECT_FALSE(request.text);
  EXPECT_EQ(ClientShares::main().waitingCount(), 1u);

  // The answer is built with WeChat's answer scheme and carries the share id, the platform and the
  // state.
  deliver(*makeAnswerURL(sharetest::kWeChatAnswerScheme, {request.id, WeChatTimeline, Success}));
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1], (State{Success, WeChatTimeline, true, std::nullopt}));
  EXPECT_EQ(ClientShares::main().waitingCount(), 0u);
  // The same answer again ends nothing.
  deliver(*makeAnswerURL(sharetest::kWeChatAnswerScheme, {request.id, WeChatTimeline, Success}));
  EXPECT_EQ(states.size(), 2u);
}

TEST_F(ShareMenuTest, OnlyTheAnswerOfTheWaitingShareFromItsFamilyEndsIt) {
  show({QZone})->selectEntryAtIndex(0);
  const ShareRequest request = lastShare();
  EXPECT_EQ(request.platform, QZone);
  EXPECT_EQ(request.title, "Generic");  // no QZone content: the generic one
  EXPECT_EQ(request.text, "generic text");
  platform::LogCapture log;
  // A well-formed id that no share is waiting on.
  const std::string other = newShareId();
  // A forged id, the wrong platform, another family's scheme, a sign-in answer and an unknown state.
  deliver(*makeAnswerURL(sharetest::kQQAnswerScheme, {other, QZone, Success}));
  deliver(*makeAnswerURL(sharetest::kQQAnswerScheme, {request.id, QQFriend, Success}));
  deliver(*makeAnswerURL(sharetest::kWeChatAnswerScheme, {request.id, QZone, Success}));
  // A sign-in answer, which has no share id.
  deliver("qq5678://response?state=1");
  // The same share id, but with a state value the parser does not know.
  deliver("qq5678://share?id=" + request.id + "&platform=6&state=won");
  // None of these five answers ends the share or reports a state.
  EXPECT_EQ(states.size(), 1u);
  EXPECT_EQ(ClientShares::main().waitingCount(), 1u);
  EXPECT_TRUE(log.contains("share: answer of family 998 ignored: no known state"));
  // Log lines never contain the share id.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(request.id), std::string::npos) << line;

  deliver(*makeAnswerURL(sharetest::kQQAnswerScheme, {request.id, QZone, Failure}));
  // A client's Failure answer becomes the client-failed error code.
  EXPECT_EQ(states.back(), (State{Failure, QZone, true, kShareErrorClientFailed}));
}

TEST_F(ShareMenuTest, ACancelAnswerEndsTheShareAsCancelled) {
  show({SinaWeibo})->selectEntryAtIndex(0);  // not direct: the editor opens first
  // While the editor is open, the menu is still listed among the visible menus.
  auto menu = ShareMenu::visibleMenus().at(0);
  ASSERT_EQ(menu->editingPlatform(), SinaWeibo);
  EXPECT_EQ(menu->editingText(), "generic text");
  EXPECT_TRUE(desktop->opened.empty());
  // Confirming sends the edited text, not the generic text, and closes the menu.
  menu->confirmEdit("edited by the user");
  EXPECT_FALSE(menu->isVisible());
  const ShareRequest request = lastShare();
  EXPECT_EQ(request.text, "edited by the user");
  EXPECT_EQ(request.app, sharetest::kWeiboAppKey);
  deliver(*makeAnswerURL(sharetest::kWeiboAnswerScheme, {request.id, SinaWeibo, Cancel}));
  EXPECT_EQ(states, (std::vector<State>{{Begin, SinaWeibo, false, std::nullopt}, {Cancel, SinaWeibo, true, std::nullopt}}));
}

TEST_F(ShareMenuTest, CancellingTheEditorCancelsThePlatformsShare) {
  auto menu = show({SinaWeibo});
  menu->selectEntryAtIndex(0);
  menu->cancel();
  EXPECT_FALSE(menu->isVisible());
  // Only Cancel is reported, with no Begin before it, because nothing was handed to a client.
  EXPECT_EQ(states, (std::vector<State>{{Cancel, SinaWeibo, true, std::nullopt}}));
  EXPECT_TRUE(desktop->opened.empty());
}

TEST_F(ShareMenuTest, AShareThatCannotBeHandedOverFailsAtOnce) {
  auto menu = show({WeChatSession});
  desktop->installed.clear();  // the client went away while the menu was open
  menu->selectEntryAtIndex(0);
  // Begin is reported and is followed at once by Failure. Nothing is left waiting for an answer.
  EXPECT_EQ(states, (std::vector<State>{{Begin, WeChatSession, false, std::nullopt},
                                        {Failure, WeChatSession, true, kShareErrorCannotHandOver}}));
  EXPECT_EQ(ClientShares::main().waitingCount(), 0u);
}

TEST_F(ShareMenuTest, SharesWithoutAnAnswerAreBoundedAndTheOldestCountsAsCancelled) {
  // One share more than the cap leaves the waiting count at the cap. Because the last callback is
  // a Cancel, the dropped share's cancel comes after the newest share's Begin.
  for (std::size_t i = 0; i < ClientShares::kMaxWaiting + 1; ++i) show({WeChatTimeline})->selectEntryAtIndex(0);
  EXPECT_EQ(ClientShares::main().waitingCount(), ClientShares::kMaxWaiting);
  EXPECT_EQ(states.back(), (State{Cancel, WeChatTimeline, true, std::nullopt}));
}

TEST_F(ShareMenuTest, AnImageIsHandedOverOnlyAsAWebAddressOrAnExistingFileOfTheBundle) {
  // A file of the bundle may go to the client; a file of the user's beside it may not, however its
  // address is written.
  const testsupport::TempDirectory dir("share-image");
  const std::filesystem::path bundlePath = dir.path() / "bundle";
  const std::string file = dir.write("bundle/picture.png", "png").string();
  const std::string users = dir.write("home/private.png", "png").string();
  // A link inside the bundle that points at the user's file outside it.
  std::filesystem::create_symlink(users, bundlePath / "link.png");
  // The previous bundle path is saved so it can be restored after the loop; `EXPECT` failures do
  // not return early, so the restore always runs.
  const std::filesystem::path previousBundle = platform::Bundle::main().resourcePath();
  platform::Bundle::setMainBundlePath(bundlePath);
  struct Case {
    std::optional<std::string> image;
    std::optional<std::string> handedOver;
  };
  // Only an https address, or the bundle's own file written either as a plain path or as a file
  // URL, is handed over. The file URL form arrives as a plain path. Relative paths, missing files,
  // ftp, the user's file, `..` (including the percent-encoded form) and the symlink are all
  // refused.
  const Case cases[] = {
      {"https://img.example/a.png", "https://img.example/a.png"},
      {"/nonexistent/picture.png", std::nullopt},
      {"relative.png", std::nullopt},
      {"ftp://img.example/a.png", std::nullopt},
      {"file://" + file, file},
      {file, file},
      {"file://" + users, std::nullopt},
      {users, std::nullopt},
      {(bundlePath / ".." / "home" / "private.png").string(), std::nullopt},
      {"file://" + bundlePath.string() + "/%2e%2e/home/private.png", std::nullopt},
      {(bundlePath / "link.png").string(), std::nullopt},
      {"file://" + (bundlePath / "link.png").string(), std::nullopt},
  };
  for (const Case& c : cases) {
    ShareParams p;
    p.setupGenericContent("t", c.image, std::nullopt, "t", ShareContentTypeImage);
    ShareMenu::show(nullptr, {QQFriend}, p, recorder())->selectEntryAtIndex(0);
    EXPECT_EQ(lastShare().image, c.handedOver) << c.image.value_or("none");
  }
  platform::Bundle::setMainBundlePath(previousBundle);
}

TEST_F(ShareMenuTest, ATapOutsideTheEntriesChangesNothing) {
  auto menu = show({WeChatTimeline});
  platform::LogCapture log;
  // Index 5 lies outside this menu's one entry. The tap is only logged, and the menu stays open.
  menu->selectEntryAtIndex(5);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(log.contains("share: the share menu has no entry 5"));
}

TEST(PlatformClientTest, InstalledMeansAHandlerForTheSchemeExists) {
  // This test runs without the share fixture, so it resets the application itself and installs a
  // desktop that has only QQ's share scheme.
  platform::Application::shared().reset();
  auto desktop = std::make_shared<sharetest::DesktopOpener>(std::set<std::string>{kQQShareScheme});
  testsupport::ScopedURLOpener useDesktop(desktop);
  EXPECT_TRUE(PlatformClient::isInstalled(QQFriend));
  EXPECT_TRUE(PlatformClient::isInstalled(QZone));
  EXPECT_FALSE(PlatformClient::isInstalled(WeChatTimeline));
  // 0 is not a known platform, so it maps to no installed client.
  EXPECT_FALSE(PlatformClient::isInstalled(0));
  // Resets the application again so later tests do not inherit this desktop.
  platform::Application::shared().reset();
}

}  // namespace
}  // namespace share
