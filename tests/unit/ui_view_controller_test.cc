// View controllers: lazy loading, modal presentation, and a window's root view controller.

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/ui/headless_face.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform {
namespace {

// Records its life-cycle calls, each prefixed with its own name.
class LifecycleRecordingController : public ViewController {
 public:
  // Tests view controllers against a recording face that writes presentations and window changes
  // into the same calls list as the controllers' life-cycle hooks, so one list shows how they
  // interleave. The face ends its transitions at once unless animates is set; then the test ends
  // them with endTransitions. Completions are expected to run later from the main queue, so tests
  // drain it with runMainUntilIdle before checking them. The tests cover lazy loading sized to the
  // screen, screen size from settings, present and dismiss links through chains and children, and
  // a window's root view controller.
  LifecycleRecordingController(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  void loadView() override {
    calls_.push_back(name_ + " loadView");
    ViewController::loadView();
  }
  void viewDidLoad() override {
    calls_.push_back(name_ + " viewDidLoad");
    (void)view();  // asking for the view while it loads must not load it again
  }
  void viewWillAppear(bool) override { calls_.push_back(name_ + " viewWillAppear"); }
  void viewDidAppear(bool) override { calls_.push_back(name_ + " viewDidAppear"); }
  void viewWillDisappear(bool) override { calls_.push_back(name_ + " viewWillDisappear"); }
  void viewDidDisappear(bool) override { calls_.push_back(name_ + " viewDidDisappear"); }

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

// Records what the face is told of presentations and windows.
class RecordingFace : public HeadlessFace {
 public:
  explicit RecordingFace(std::vector<std::string>& calls) : calls_(calls) {}
  void viewControllerDidPresent(ViewController&, ViewController&, bool animated, TransitionDone done) override {
    calls_.push_back(animated ? "face didPresent animated" : "face didPresent");
    transition(std::move(done));
  }
  void viewControllerDidDismiss(ViewController&, ViewController&, bool animated, TransitionDone done) override {
    calls_.push_back(animated ? "face didDismiss animated" : "face didDismiss");
    transition(std::move(done));
  }
  void windowDidBecomeKeyAndVisible(Window&) override { calls_.push_back("window shown"); }
  void windowRootViewControllerDidChange(Window&) override { calls_.push_back("window root"); }

  // While set, a transition runs until the test ends it with endTransitions.
  bool animates = false;
  void endTransitions() {
    // The list is moved out before any callback runs, so a done that starts another transition
    // adds to a fresh list and is not run in this pass.
    auto running = std::move(running_);
    running_.clear();
    for (auto& done : running) done();
  }

 private:
  // Without animates, done runs inside the face's call; with it, done waits for endTransitions.
  void transition(TransitionDone done) {
    if (animates) {
      running_.push_back(std::move(done));
    } else {
      done();
    }
  }
  std::vector<std::string>& calls_;
  std::vector<TransitionDone> running_;
};

class ViewControllerTest : public testing::Test {
 protected:
  // Draining the main queue first keeps work queued earlier from running inside this test.
  // TearDown drops settings overrides and drains again, so screen size and pending completions do
  // not reach the next test.
  void SetUp() override { runMainUntilIdle(); }
  void TearDown() override {
    Settings::shared().clearOverrides();
    runMainUntilIdle();
  }
  std::shared_ptr<LifecycleRecordingController> make(const std::string& name) {
    return std::make_shared<LifecycleRecordingController>(name, calls);
  }

  std::vector<std::string> calls;
  // Members are built in declaration order: calls exists before recording takes a reference to it,
  // and ScopedFace installs recording for the fixture's lifetime.
  std::shared_ptr<RecordingFace> recording = std::make_shared<RecordingFace>(calls);
  ScopedFace face{recording};
};

TEST_F(ViewControllerTest, ViewLoadsLazilyOnceWithTheScreenBounds) {
  auto controller = make("a");
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_TRUE(calls.empty());
  auto view = controller->view();
  EXPECT_TRUE(controller->isViewLoaded());
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(calls, (std::vector<std::string>{"a loadView", "a viewDidLoad"}));
  // The lazily loaded view gets the main screen's bounds as its frame.
  EXPECT_EQ(view->frame(), Screen::main().bounds());
}

TEST_F(ViewControllerTest, ScreenSizeComesFromTheSettings) {
  // With no overrides the screen is 375 x 667. An override of -5 for the width is not taken, so
  // the width stays 375, and the scale stays 1.0.
  EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 375, 667}));
  Settings::shared().setOverride(kSettingScreenWidth, "1024");
  Settings::shared().setOverride(kSettingScreenHeight, "768");
  EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 1024, 768}));
  Settings::shared().setOverride(kSettingScreenWidth, "-5");
  EXPECT_EQ(Screen::main().bounds().width, 375);
  EXPECT_EQ(Screen::main().scale(), 1.0);
}

TEST_F(ViewControllerTest, PresentAndDismissLinkTheControllersAndCompleteLater) {
  auto presenter = make("presenter");
  auto presented = make("presented");
  (void)presenter->view();
  // The presenter's view was loaded before calls was cleared, so only the presented controller's
  // steps are checked below.
  calls.clear();
  bool presentDone = false;
  presenter->presentViewController(presented, true, [&] { presentDone = true; });

  EXPECT_EQ(presenter->presentedViewController(), presented);
  EXPECT_EQ(presented->presentingViewController(), presenter);
  EXPECT_EQ(presented->view()->frame(), Screen::main().bounds());
  // The face's didPresent falls between viewWillAppear and viewDidAppear, and the face ended its
  // transition at once, yet the completion has not run until the main queue is drained.
  EXPECT_EQ(calls, (std::vector<std::string>{"presented loadView", "presented viewDidLoad", "presented viewWillAppear",
                                             "face didPresent animated", "presented viewDidAppear"}));
  EXPECT_FALSE(presentDone);
  runMainUntilIdle();
  EXPECT_TRUE(presentDone);

  // A second presentation while one is shown is refused.
  auto third = make("third");
  // presenter already shows presented, so third is not linked at all.
  presenter->presentViewController(third, false);
  EXPECT_EQ(presenter->presentedViewController(), presented);
  EXPECT_EQ(third->presentingViewController(), nullptr);

  // Dismissal asked of the presented controller is done by its presenter.
  calls.clear();
  bool dismissDone = false;
  // The links are cleared at once, while the completion still waits for the main queue.
  presented->dismissViewController(true, [&] { dismissDone = true; });
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  EXPECT_EQ(presented->presentingViewController(), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"presented viewWillDisappear", "face didDismiss animated",
                                             "presented viewDidDisappear"}));
  EXPECT_FALSE(dismissDone);
  runMainUntilIdle();
  EXPECT_TRUE(dismissDone);

  // Nothing left to dismiss: nothing happens, and the completion does not run.
  calls.clear();
  // presenter now presents nothing, so the completion is dropped rather than queued.
  presenter->dismissViewController(false, [&] { calls.push_back("completion"); });
  runMainUntilIdle();
  EXPECT_TRUE(calls.empty());
}

TEST_F(ViewControllerTest, ACompletionWaitsForTheFacesTransitionToEnd) {
  auto presenter = make("presenter");
  auto presented = make("presented");
  // With animates set the face holds each done, so draining the main queue alone cannot finish the
  // presentation.
  recording->animates = true;
  bool presentDone = false;
  presenter->presentViewController(presented, true, [&] { presentDone = true; });
  runMainUntilIdle();
  EXPECT_FALSE(presentDone) << "the view is still coming in";
  recording->endTransitions();
  EXPECT_FALSE(presentDone) << "a completion never runs inside the face's call";
  runMainUntilIdle();
  EXPECT_TRUE(presentDone);

  // The model lets the controller go at once; only the completion waits for the view to have gone.
  bool dismissDone = false;
  // The links clear before the transition ends; only dismissDone waits for it.
  presenter->dismissViewController(true, [&] { dismissDone = true; });
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  runMainUntilIdle();
  EXPECT_FALSE(dismissDone);
  recording->endTransitions();
  runMainUntilIdle();
  EXPECT_TRUE(dismissDone);
}

TEST_F(ViewControllerTest, ChildOfAPresentedContainerFindsThePresenter) {
  auto presenter = make("presenter");
  auto container = make("container");
  auto child = make("child");
  // child has no presenter of its own; both the lookup and the dismissal go through its parent,
  // container.
  child->setParentViewController(container);
  presenter->presentViewController(container, false);
  EXPECT_EQ(child->presentingViewController(), presenter);
  child->dismissViewController(false);
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
  EXPECT_EQ(child->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, DismissingTakesAwayWhatThePresentedControllerPresented) {
  auto a = make("a"), b = make("b"), c = make("c");
  a->presentViewController(b, false);
  b->presentViewController(c, false);
  // Dismissing from a also takes away c, which b presented, so all three links are cleared.
  a->dismissViewController(false);
  EXPECT_EQ(a->presentedViewController(), nullptr);
  EXPECT_EQ(b->presentedViewController(), nullptr);
  EXPECT_EQ(c->presentingViewController(), nullptr);
}

TEST_F(ViewControllerTest, WindowRootViewFillsTheWindowAndAppearsWhenShown) {
  auto window = Window::create({0, 0, 320, 480});
  auto root = make("root");
  EXPECT_TRUE(window->isHidden());

  // Setting the root loads its view at once and sizes it to the window. The appear calls come only
  // with makeKeyAndVisible, around "window shown".
  window->setRootViewController(root);
  EXPECT_EQ(window->rootViewController(), root);
  ASSERT_TRUE(root->isViewLoaded());
  EXPECT_EQ(root->view()->superview(), window);
  EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 320, 480}));

  window->makeKeyAndVisible();
  EXPECT_FALSE(window->isHidden());
  EXPECT_TRUE(window->isKeyWindow());
  EXPECT_EQ(Window::keyWindow(), window);
  EXPECT_EQ(calls, (std::vector<std::string>{"root loadView", "root viewDidLoad", "window root", "root viewWillAppear",
                                             "window shown", "root viewDidAppear"}));

  // The root view follows the window's size.
  window->setFrame({0, 0, 480, 320});
  // The window's new frame reaches the root view, which becomes 480 x 320.
  EXPECT_EQ(root->view()->frame(), (Rect{0, 0, 480, 320}));

  // A new root takes the old one's place.
  auto next = make("next");
  // The old root's view leaves the window, and the new root's view is its only subview.
  window->setRootViewController(next);
  EXPECT_EQ(root->view()->superview(), nullptr);
  ASSERT_EQ(window->subviews().size(), 1u);
  EXPECT_EQ(window->subviews()[0], next->view());

  // Once the window is destroyed, keyWindow returns null, so keyWindow does not keep the window
  // alive.
  window.reset();
  EXPECT_EQ(Window::keyWindow(), nullptr);
}

}  // namespace
}  // namespace platform
