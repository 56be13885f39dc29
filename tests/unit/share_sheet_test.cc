// The share menu on screen: while shown, its sheet covers the top-most presented screen, and it goes
// when the menu closes, whichever way it closes.

#include <gtest/gtest.h>

#include "platform/share/share_sheet.h"
#include "share_test_support.h"

namespace {

using share::ShareMenu;

class ShareSheetTest : public sharetest::ShareFixture {
 protected:
  static std::shared_ptr<ShareMenu> show() {
    auto copy = share::ShareMenuItem::create(std::nullopt, "copy", [] {});
    return ShareMenu::show(nullptr, {share::WeChatTimeline, copy}, share::ShareParams(), nullptr);
  }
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
  screen.root->presentViewController(presented, false);
  platform::runMainUntilIdle();

  const std::vector<std::function<void(ShareMenu&)>> closings = {
      [](ShareMenu& menu) { menu.cancel(); },
      [](ShareMenu& menu) { menu.selectEntryAtIndex(0); },  // a platform: shared at once
      [](ShareMenu& menu) { menu.selectEntryAtIndex(1); },  // an entry of the caller's own
  };
  for (std::size_t i = 0; i < closings.size(); ++i) {
    auto menu = show();
    ASSERT_TRUE(menu->sheet()) << i;
    EXPECT_EQ(menu->sheet()->superview(), presented->view()) << i;
    EXPECT_EQ(menu->sheet()->frame(), presented->view()->bounds()) << i;
    EXPECT_EQ(menu->sheet()->menu(), menu) << i;
    closings[i](*menu);
    EXPECT_FALSE(menu->sheet()) << i;
    EXPECT_EQ(sheetsIn(*screen.window), 0u) << i;
  }
}

TEST_F(ShareSheetTest, WithoutAWindowTheMenuStillWorksWithoutASheet) {
  ASSERT_FALSE(platform::Window::keyWindow());
  auto menu = show();
  EXPECT_FALSE(menu->sheet());
  EXPECT_TRUE(menu->isVisible());
  menu->cancel();
  EXPECT_FALSE(menu->isVisible());
}

}  // namespace
