// The navigation controller's stack and bars, and the pasteboard.

#include <gtest/gtest.h>

#include "platform/ui/headless_face.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/screen.h"

namespace platform {
namespace {

// Records each appearance callback under the controller's name in a shared vector.
class NavigationRecordingController : public ViewController {
 public:
  NavigationRecordingController(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  void viewWillAppear(bool) override { calls_.push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { calls_.push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { calls_.push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { calls_.push_back(name_ + " didDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

TEST(NavigationControllerTest, RootFillsTheViewBetweenTheBarsShown) {
  std::vector<std::string> calls;
  auto root = std::make_shared<NavigationRecordingController>("root", calls);
  auto navigation = NavigationController::create(root);
  // create makes the navigation controller the root's parent but does not load the root's view.
  EXPECT_EQ(root->parentViewController(), navigation);
  EXPECT_FALSE(root->isViewLoaded());

  const Rect screen = Screen::main().bounds();
  (void)navigation->view();
  ASSERT_TRUE(root->isViewLoaded());
  EXPECT_EQ(root->view()->superview(), navigation->view());
  // The navigation bar takes 44 points at the top, so the root starts at y 44 and is 44 shorter
  // than the screen.
  EXPECT_EQ(root->view()->frame(), (Rect{0, 44, screen.width, screen.height - 44}));

  navigation->setNavigationBarHidden(true);
  // With both bars hidden, the root fills the screen. A shown toolbar then takes 44 points from
  // the bottom.
  EXPECT_EQ(root->view()->frame(), screen);
  navigation->setToolbarHidden(false);
  EXPECT_EQ(root->view()->frame(), (Rect{0, 0, screen.width, screen.height - 44}));
  navigation->setToolbarHidden(true);

  // The content follows the navigation controller's own view.
  navigation->view()->setFrame({0, 0, 200, 300});
  // Both bars are hidden here, so the content matches the new frame exactly.
  EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 200, 300}));
}

TEST(NavigationControllerTest, PushAndPopSwapTheTopViewAndTellTheControllers) {
  std::vector<std::string> calls;
  auto root = std::make_shared<NavigationRecordingController>("root", calls);
  auto second = std::make_shared<NavigationRecordingController>("second", calls);
  auto navigation = NavigationController::create(root);
  // The navigation controller is brought on screen so that pushes send appearance callbacks. Those
  // first callbacks are then cleared.
  navigation->viewWillAppear(false);
  navigation->viewDidAppear(false);
  calls.clear();

  navigation->pushViewController(second, false);
  EXPECT_EQ(navigation->topViewController(), second);
  // Only the top controller's view is a subview.
  EXPECT_EQ(navigation->view()->subviews().size(), 1u);
  EXPECT_EQ(navigation->view()->subviews()[0], second->view());
  // The order is: outgoing willDisappear, incoming willAppear, outgoing didDisappear, incoming
  // didAppear.
  EXPECT_EQ(calls, (std::vector<std::string>{"root willDisappear", "second willAppear", "root didDisappear",
                                             "second didAppear"}));

  // A controller already in a stack is not pushed again.
  navigation->pushViewController(root, false);
  EXPECT_EQ(navigation->viewControllers().size(), 2u);

  calls.clear();
  EXPECT_EQ(navigation->popViewController(false), second);
  // A popped controller loses its parent.
  EXPECT_EQ(second->parentViewController(), nullptr);
  EXPECT_EQ(navigation->view()->subviews()[0], root->view());
  EXPECT_EQ(calls, (std::vector<std::string>{"second willDisappear", "root willAppear", "second didDisappear",
                                             "root didAppear"}));
  EXPECT_EQ(navigation->popViewController(false), nullptr);  // the root stays
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(PasteboardTest, TextStaysInTheHeadlessFacesMemoryOrGoesToTheFacesBackend) {
  // The general pasteboard reads and writes through whichever face is installed.
  Pasteboard& pasteboard = Pasteboard::general();
  {
    ScopedFace headless(std::make_shared<HeadlessFace>());
    EXPECT_EQ(pasteboard.string(), std::nullopt);
    // The headless face keeps the string in its own memory.
    pasteboard.setString("http://example.test/a?b=1");
    EXPECT_EQ(pasteboard.string(), "http://example.test/a?b=1");

    class FixedBackend : public PasteboardBackend {
     public:
      std::optional<std::string> string() const override { return "fixed"; }
      void setString(const std::string&) override {}
    };
    class FixedFace : public ForwardingFace {
     public:
      // The face returns its own backend, so the pasteboard reads "fixed" whatever was set before.
      PasteboardBackend& pasteboard() override { return backend_; }

     private:
      FixedBackend backend_;
    };
    ScopedFace fixed(std::make_shared<FixedFace>());
    EXPECT_EQ(pasteboard.string(), "fixed");
  }
  // A new headless face starts empty, because the earlier string stayed in the first face's
  // memory.
  ScopedFace fresh(std::make_shared<HeadlessFace>());
  EXPECT_EQ(pasteboard.string(), std::nullopt);
}

}  // namespace
}  // namespace platform
