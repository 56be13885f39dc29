// Toolbars and their items, the spinner and alerts: the state that screens set and faces draw from.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/headless_face.h"
#include "platform/ui/toolbar.h"

namespace platform {
namespace {

// Installed while it lives: counts what the face is told about one view.
class CountingFace {
 public:
  // face_ is declared before installed_, so the face exists before ScopedFace installs it. The
  // face stays installed for the CountingFace's lifetime.
  explicit CountingFace(const View* watched) : face_(std::make_shared<Face>(watched)), installed_(face_) {}
  int changes() const { return face_->changes; }

 private:
  struct Face final : HeadlessFace {
    explicit Face(const View* view) : watched(view) {}
    // The bool adds 0 or 1, so only changes to the watched view are counted.
    void viewDidChange(View& view) override { changes += (&view == watched); }
    const View* watched;
    int changes = 0;
  };
  std::shared_ptr<Face> face_;
  ScopedFace installed_;
};

TEST(ToolbarTest, AChangedItemRedrawsOnlyTheToolbarThatShowsIt) {
  auto first = Toolbar::create({0, 0, 320, 44});
  auto second = Toolbar::create({0, 0, 320, 44});
  auto done = BarButtonItem::createSystem(BarButtonSystemItem::Done);
  first->setItems({done});
  // Putting the item on the second toolbar takes it off the first, so an item shows in one toolbar
  // at a time.
  second->setItems({done});  // the item moves
  EXPECT_TRUE(first->items().empty());
  ASSERT_EQ(second->items().size(), 1u);

  CountingFace face(first.get());
  done->setEnabled(false);
  // The first toolbar no longer shows the item, so it is not redrawn.
  EXPECT_EQ(face.changes(), 0);

  CountingFace secondFace(second.get());
  done->setTitle("Close");
  EXPECT_EQ(secondFace.changes(), 1);

  second->setItems({});
  done->setEnabled(true);
  // The second change is the setItems({}) call. Once removed, the item's enable change no longer
  // redraws the toolbar.
  EXPECT_EQ(secondFace.changes(), 2);  // the setItems only
}

TEST(ToolbarTest, TapRunsTheActionOfAnEnabledItemAndSurvivesAThrowingOne) {
  int taps = 0;
  auto item = BarButtonItem::createTitled("Close", BarButtonItemStyle::Bordered, [&] { ++taps; });
  item->tap();
  item->setEnabled(false);
  item->tap();
  EXPECT_EQ(taps, 1);

  auto throwing = BarButtonItem::createSystem(BarButtonSystemItem::Done, [] { throw std::runtime_error("x"); });
  // tap catches the exception thrown by the action.
  EXPECT_NO_THROW(throwing->tap());

  // An action that drops the last reference to its own item.
  std::shared_ptr<BarButtonItem> self = BarButtonItem::createSystem(BarButtonSystemItem::Done);
  // The action empties the only shared_ptr to its own item, so the item may be destroyed while its
  // tap runs.
  self->setAction([&] { self.reset(); });
  auto* raw = self.get();
  // Called through a raw pointer, because self is emptied during the call.
  raw->tap();
  EXPECT_EQ(self, nullptr);
}

TEST(ActivityIndicatorTest, ShowsOnlyWhileAnimatingWhenItHidesWhenStopped) {
  auto spinner = ActivityIndicatorView::create(ActivityIndicatorStyle::White);
  // A new spinner is hidden and 20 points wide.
  EXPECT_TRUE(spinner->isHidden());
  EXPECT_EQ(spinner->frame().width, 20);
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());

  // With hidesWhenStopped off, stopping leaves the spinner visible.
  spinner->setHidesWhenStopped(false);
  spinner->setHidden(false);
  spinner->stopAnimating();
  EXPECT_FALSE(spinner->isHidden());
  EXPECT_FALSE(spinner->isAnimating());
}

TEST(AlertViewTest, StaysOnScreenUntilAButtonEndsItAndTellsWhichOne) {
  std::vector<int> clicked;
  {
    // The alert's local handle ends with the block, yet visibleAlerts still returns it.
    auto alert = AlertView::create("HybridApp", "Hello", "Close");
    alert->setDismissHandler([&](int index) { clicked.push_back(index); });
    alert->show();
    alert->show();  // once on screen
  }
  auto visible = AlertView::visibleAlerts();
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0]->buttonTitles(), std::vector<std::string>{"Close"});
  visible[0]->dismissWithClickedButtonIndex(0);
  // The repeated dismiss changes nothing, so the handler runs once, with index 0.
  visible[0]->dismissWithClickedButtonIndex(0);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
  EXPECT_EQ(clicked, std::vector<int>{0});
}

}  // namespace
}  // namespace platform
