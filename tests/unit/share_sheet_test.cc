// The share menu on screen: while shown, its sheet covers the top-most presented screen, and it goes
// when the menu closes, whichever way it closes.

#include <gtest/gtest.h>

#include "platform/share/share_sheet.h"
#include "share_test_support.h"

namespace {

using share::ShareMenu;

class ShareSheetTest : public sharetest::ShareFixture {
 protected:
  // Shows a menu with one platform and one entry of the caller's own, with no callback.
  static std::shared_ptr<ShareMenu> show() {
    auto copy = share::ShareMenuItem::create(std::nullopt, "copy", [] {});
    return ShareMenu::show(nullptr, {share::WeChatTimeline, copy}, share::ShareParams(), nullptr);
  }
  // Counts ShareSheet views anywhere below `view`, at any depth.
  static std::size_t sheetsIn(const platform::View& view) {
    std::size_t count = 0;
    for (const auto& subview : view.subviews()) {
      count += std::dynamic_pointer_cast<share::ShareSheet>(subview) ? 1 : 0;
      count += sheetsIn(*subview);
    }
    return count;
  }
};

TEST_F(ShareSheetTest, CoversTheTopMostScreenWhileShownAndGoesWithEveryWayOfClosing) {
  sharetest::ScreenWithWebView screen;
  auto presented = std::make_shared<platform::ViewController>();
  // The presented controller is the top-most screen, so the sheet is expected on its view and not
  // on the root's.
  screen.root->presentViewController(presented, false);
  platform::runMainUntilIdle();

  const std::vector<std::function<void(ShareMenu&)>> closings = {
      [](ShareMenu& menu) { menu.cancel(); },
      [](ShareMenu& menu) { menu.selectEntryAtIndex(0); },  // a platform: shared at once
      [](ShareMenu& menu) { menu.selectEntryAtIndex(1); },  // an entry of the caller's own
  };
  for (std::size_t i = 0; i < closings.size(); ++i) {
    auto menu = show();
    // While shown, the sheet sits on the presented view, fills its bounds and points back to its
    // menu.
    ASSERT_TRUE(menu->sheet()) << i;
    EXPECT_EQ(menu->sheet()->superview(), presented->view()) << i;
    EXPECT_EQ(menu->sheet()->frame(), presented->view()->bounds()) << i;
    EXPECT_EQ(menu->sheet()->menu(), menu) << i;
    closings[i](*menu);
    // After each way of closing, the menu holds no sheet and the window tree contains none.
    EXPECT_FALSE(menu->sheet()) << i;
    EXPECT_EQ(sheetsIn(*screen.window), 0u) << i;
  }
}

TEST_F(ShareSheetTest, ANewMenuReplacesTheSheetOnScreenAndTheReplacedShareEndsAsCancelled) {
  sharetest::ScreenWithWebView screen;
  std::vector<share::ShareResponseState> firstStates;
  // Held weakly so that the test does not keep the replaced menu alive; `expired` then shows it
  // was released.
  std::weak_ptr<ShareMenu> first = ShareMenu::show(
      nullptr, {share::WeChatTimeline}, share::ShareParams(),
      [&](share::ShareResponseState state, int, const nlohmann::json&, const auto&, const auto&, bool) {
        firstStates.push_back(state);
      });
  for (int i = 0; i < 20; ++i) show();
  const auto last = show();
  // The replaced menus are gone, with what they held; one sheet is on screen, the last one's.
  EXPECT_TRUE(first.expired());
  // The replaced menu's callback gets exactly one state, Cancel, even though 21 later menus
  // replaced sheets after it.
  EXPECT_EQ(firstStates, std::vector<share::ShareResponseState>{share::Cancel});
  ASSERT_EQ(ShareMenu::visibleMenus().size(), 1u);
  EXPECT_EQ(ShareMenu::visibleMenus().front(), last);
  EXPECT_EQ(sheetsIn(*screen.window), 1u);
  ASSERT_TRUE(last->sheet());
  // Nothing is presented here, so the sheet goes on the root view.
  EXPECT_EQ(last->sheet()->superview(), screen.root->view());
}

TEST_F(ShareSheetTest, WithoutAWindowTheMenuStillWorksWithoutASheet) {
  // This test creates no screen, so there is no key window and the menu shows without a sheet.
  ASSERT_FALSE(platform::Window::keyWindow());
  auto menu = show();
  EXPECT_FALSE(menu->sheet());
  EXPECT_TRUE(menu->isVisible());
  menu->cancel();
  EXPECT_FALSE(menu->isVisible());
}

}  // namespace
