// The browser screen's views: how they are built and laid out, and how the address label and the
// toolbar are shown and hidden.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Plugins/InAppBrowser/in_app_browser_view_controller.h"
#include "Plugins/InAppBrowser/theme.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "platform/shell/user_agent_util.h"
#include "platform/ui/application.h"
#include "platform/ui/test_web_engine.h"

namespace inappbrowser {
namespace {

using platform::Rect;

// Every log line the controller writes when it sets the web view's frame starts with this prefix,
// so frameLines() filters on it.
constexpr const char* kFrameLogPrefix = "Setting the WebView's frame to ";

class BrowserLayoutTest : public testing::Test {
 protected:
  // Drains the main queue and resets the shared application, settings overrides and user agent, so
  // a status bar style or system version set by one test cannot reach the next; TearDown repeats
  // this.
  void SetUp() override {
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    platform::Settings::shared().clearOverrides();
    shell::UserAgentUtil::resetForTesting();
  }
  void TearDown() override {
    platform::runMainUntilIdle();
    platform::Application::shared().reset();
    platform::Settings::shared().clearOverrides();
    shell::UserAgentUtil::resetForTesting();
  }
  // Builds a controller with fixed user agent strings and the parsed options; the default empty
  // string gives every option its default.
  static std::shared_ptr<InAppBrowserViewController> make(const std::string& options = "") {
    return InAppBrowserViewController::create("agent", "shell agent", InAppBrowserOptions::parseOptions(options));
  }
  // The frame lines the capture saw.
  std::vector<std::string> frameLines() const {
    // Keeps only the frame lines, in the order they were logged, so a test can compare the exact
    // sequence of frame changes.
    std::vector<std::string> lines;
    for (const std::string& line : capture.lines()) {
      if (line.starts_with(kFrameLogPrefix)) lines.push_back(line);
    }
    return lines;
  }

  platform::ScopedTestWebEngine engines;
  // Records log lines; tests clear it right before the step they measure.
  platform::LogCapture capture;
};

// Where the bars and the web view are.
struct Layout {
  Rect webView;
  bool labelHidden;
  // Only the label's y is compared, because its width is checked in the first test and showing or
  // hiding the bars only moves it up or down.
  double labelY;
  bool toolbarHidden;
  Rect toolbar;
};

// Takes a snapshot of the current frames and hidden flags so a whole case can be compared at once.
Layout layoutOf(const InAppBrowserViewController& screen) {
  return {screen.webView()->frame(), screen.addressLabel()->isHidden(), screen.addressLabel()->frame().y,
          screen.toolbar()->isHidden(), screen.toolbar()->frame()};
}

// Each field is compared on its own and tagged with the case's text, so a failure names both the
// case and the field.
void expectLayout(const Layout& actual, const Layout& expected, const std::string& what) {
  EXPECT_EQ(actual.webView, expected.webView) << what;
  EXPECT_EQ(actual.labelHidden, expected.labelHidden) << what;
  EXPECT_EQ(actual.labelY, expected.labelY) << what;
  EXPECT_EQ(actual.toolbarHidden, expected.toolbarHidden) << what;
  EXPECT_EQ(actual.toolbar, expected.toolbar) << what;
}

TEST_F(BrowserLayoutTest, BuildsItsViewsInLayersWithTheirDrawingProperties) {
  const auto screen = make();
  const auto view = screen->view();
  const Rect bounds = view->bounds();
  const std::vector<std::shared_ptr<platform::View>> layers{screen->webView(), screen->toolbar(),
                                                            screen->addressLabel(), screen->spinner()};
  // The order of subviews is the drawing order: the web view is at the bottom and the spinner is
  // on top.
  EXPECT_EQ(view->subviews(), layers);
  EXPECT_EQ(view->backgroundColor(), (platform::Color{0.5, 0.5, 0.5, 1}));

  // The autoresizing masks here and below are compared as raw values.
  EXPECT_EQ(screen->webView()->autoresizingMask(), 18u);
  EXPECT_EQ(screen->webView()->backgroundColor(), platform::Color::white());
  EXPECT_TRUE(screen->webView()->clipsToBounds());
  EXPECT_TRUE(screen->webView()->isMultipleTouchEnabled());
  EXPECT_FALSE(screen->webView()->settings().scalesPageToFit);
  EXPECT_NE(screen->webView()->delegate(), nullptr);

  EXPECT_EQ(screen->spinner()->frame(), (Rect{454, 231, 20, 20}));
  EXPECT_EQ(screen->spinner()->autoresizingMask(), 9u);
  EXPECT_TRUE(screen->spinner()->isHidden());
  EXPECT_FALSE(screen->spinner()->isAnimating());
  EXPECT_FALSE(screen->spinner()->isUserInteractionEnabled());

  EXPECT_EQ(screen->toolbar()->autoresizingMask(), 10u);
  EXPECT_EQ(screen->toolbar()->barTintColor(), kThemeRed);
  EXPECT_FALSE(screen->toolbar()->isTranslucent());
  const auto& items = screen->toolbar()->items();
  // ASSERT stops the test before items[0] to items[2] are read if there are fewer items.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], screen->closeButton());
  EXPECT_EQ(items[0]->systemItem(), platform::BarButtonSystemItem::Done);
  EXPECT_EQ(items[1]->systemItem(), platform::BarButtonSystemItem::FlexibleSpace);
  EXPECT_EQ(items[2]->systemItem(), platform::BarButtonSystemItem::FixedSpace);
  EXPECT_EQ(items[2]->width(), 20);

  EXPECT_EQ(screen->addressLabel()->text(), "Loading...");
  EXPECT_EQ(screen->addressLabel()->textColor(), platform::Color::white());
  EXPECT_EQ(screen->addressLabel()->autoresizingMask(), 14u);
  EXPECT_EQ(screen->addressLabel()->numberOfLines(), 1);
  // The label fills the bounds' width less 5.
  EXPECT_EQ(screen->addressLabel()->frame().width, bounds.width - 5);
  // The label can shrink its text to a 10 point font, expressed as a fraction of the label's font
  // size.
  EXPECT_DOUBLE_EQ(screen->addressLabel()->minimumScaleFactor(), 10.0 / platform::Label::kLabelFontSize);

  // The back and forward items are kept but never placed.
  EXPECT_EQ(screen->backButton()->title(), "◄");
  EXPECT_EQ(screen->forwardButton()->title(), "►");
  EXPECT_TRUE(screen->backButton()->isEnabled());
  EXPECT_EQ(std::find(items.begin(), items.end(), screen->backButton()), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), screen->forwardButton()), items.end());

  // A toolbar at the top stretches only in width.
  EXPECT_EQ(make("toolbarposition=top")->toolbar()->autoresizingMask(), 2u);
}

TEST_F(BrowserLayoutTest, EachOpeningsOptionsGiveTheirLayout) {
  const Rect b = make()->view()->bounds();
  const double W = b.width;
  const double H = b.height;
  struct Case {
    std::string options;
    Layout expected;
    std::vector<Rect> loggedFrames;
  };
  // With the label 21 high and the toolbar 44 high, the default case gives the web view H-65, puts
  // the label at H-65 and the toolbar at H-44. "location=no" hides the label where it is and logs
  // one frame of height H-44. Turning both bars off logs two frames, H-44 then H. "Top" with a
  // capital letter is not matched, so that toolbar stays at the bottom.
  const Case cases[] = {
      {"", {{0, 0, W, H - 65}, false, H - 65, false, {0, H - 44, W, 44}}, {}},
      {"location=no", {{0, 0, W, H - 44}, true, H - 65, false, {0, H - 44, W, 44}}, {{0, 0, W, H - 44}}},
      {"toolbar=no", {{0, 0, W, H - 21}, false, H - 21, true, {0, H - 44, W, 44}}, {{0, 0, W, H - 21}}},
      {"location=no,toolbar=no",
       {{0, 0, W, H}, true, H - 65, true, {0, H - 44, W, 44}},
       {{0, 0, W, H - 44}, {0, 0, W, H}}},
      {"toolbarposition=top", {{0, 0, W, H - 65}, false, H - 21, false, {0, 0, W, 44}}, {}},
      {"toolbarposition=Top", {{0, 0, W, H - 65}, false, H - 65, false, {0, H - 44, W, 44}}, {}},
      {"toolbarposition=top,location=no", {{0, 0, W, H - 44}, true, H - 21, false, {0, 0, W, 44}}, {{0, 0, W, H - 44}}},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the logged frames belong to that case alone.
    capture.clear();
    // The options are parsed again here to feed the two calls below, which get the same values the
    // controller was built with.
    const auto options = InAppBrowserOptions::parseOptions(c.options);
    const auto screen = make(c.options);
    // What the service does on every opening.
    screen->showLocationBar(options.location());
    // An absent position is passed as an empty string.
    screen->showToolBar(options.toolbar(), options.toolbarposition().value_or(""));
    expectLayout(layoutOf(*screen), c.expected, c.options);
    std::vector<std::string> expectedLines;
    // The expected lines are built with the same prefix and textOf formatting the controller logs
    // with.
    for (const Rect& frame : c.loggedFrames) expectedLines.push_back(kFrameLogPrefix + platform::textOf(frame));
    EXPECT_EQ(frameLines(), expectedLines) << c.options;
  }
}

TEST_F(BrowserLayoutTest, ShowingAndHidingABarMovesTheWebViewAndTheLabel) {
  const Rect b = make()->view()->bounds();
  const double W = b.width;
  const double H = b.height;
  enum class Bar { Location, Toolbar };
  struct Case {
    const char* what;
    Bar bar;
    bool show;
    bool otherVisible;
    std::string position;
    Rect webView;
    std::optional<double> labelY;  // none: the label is hidden and stays where it was
    platform::Point origin{};      // of the screen view's bounds
  };
  // The rows are a truth table of which bar changes, in which direction, and whether the other bar
  // is showing. For example, in "toolbar shown at the top in shifted bounds" the bounds start at y
  // -12, so the web view goes to -12 + 44 = 32 and keeps height H-44.
  const Case cases[] = {
      {"label shown over a toolbar", Bar::Location, true, true, "", {0, 0, W, H - 65}, H - 65},
      {"label shown alone", Bar::Location, true, false, "", {0, 0, W, H - 21}, H - 21},
      {"label hidden over a toolbar", Bar::Location, false, true, "", {0, 0, W, H - 44}, std::nullopt},
      {"label hidden alone", Bar::Location, false, false, "", {0, 0, W, H}, std::nullopt},
      {"toolbar shown under the label", Bar::Toolbar, true, true, "", {0, 0, W, H - 65}, H - 65},
      {"toolbar shown at the top under the label", Bar::Toolbar, true, true, "top", {0, 44, W, H - 65}, H - 65},
      {"toolbar shown without the label", Bar::Toolbar, true, false, "", {0, 0, W, H - 44}, std::nullopt},
      {"toolbar shown at the top without the label", Bar::Toolbar, true, false, "top", {0, 44, W, H - 44},
       std::nullopt},
      {"toolbar hidden under the label", Bar::Toolbar, false, true, "", {0, 0, W, H - 21}, H - 21},
      {"toolbar hidden without the label", Bar::Toolbar, false, false, "", {0, 0, W, H}, std::nullopt},
      // The web view takes the bounds' origin; the label's y counts from the bounds' top as ever.
      {"label shown over a toolbar in shifted bounds", Bar::Location, true, true, "", {8, -12, W, H - 65}, H - 65,
       {8, -12}},
      {"label hidden alone in shifted bounds", Bar::Location, false, false, "", {8, -12, W, H}, std::nullopt, {8, -12}},
      {"toolbar shown at the top in shifted bounds", Bar::Toolbar, true, false, "top", {8, 32, W, H - 44},
       std::nullopt, {8, -12}},
      {"toolbar hidden under the label in shifted bounds", Bar::Toolbar, false, true, "", {8, -12, W, H - 21}, H - 21,
       {8, -12}},
  };
  for (const Case& c : cases) {
    const auto screen = make();
    // The bounds are set before any bar is toggled, so the origin is part of every frame the case
    // computes.
    screen->view()->setBounds({c.origin.x, c.origin.y, W, H});
    // The other bar as the case has it, and the bar itself in the opposite of its new state.
    if (c.bar == Bar::Location) {
      screen->showToolBar(c.otherVisible, "");
      screen->showLocationBar(!c.show);
    } else {
      screen->showLocationBar(c.otherVisible);
      screen->showToolBar(!c.show, "");
    }
    const auto operate = [&] {
      if (c.bar == Bar::Location) {
        screen->showLocationBar(c.show);
      } else {
        screen->showToolBar(c.show, c.position);
      }
    };
    // Read before the change so that cases with a hidden label can check that its y did not move.
    const double labelYBefore = screen->addressLabel()->frame().y;
    capture.clear();
    operate();
    EXPECT_EQ(screen->webView()->frame(), c.webView) << c.what;
    EXPECT_EQ(screen->addressLabel()->isHidden(), !c.labelY.has_value()) << c.what;
    EXPECT_EQ(screen->addressLabel()->frame().y, c.labelY.value_or(labelYBefore)) << c.what;
    // Exactly one frame line is expected, which rules out intermediate frames.
    EXPECT_EQ(frameLines(), std::vector<std::string>{kFrameLogPrefix + platform::textOf(c.webView)}) << c.what;

    // Asking again for the state the bar is in changes nothing and logs nothing.
    capture.clear();
    // The repeated call is a no-op; any second frame line would show the layout being redone.
    operate();
    EXPECT_EQ(screen->webView()->frame(), c.webView) << c.what;
    EXPECT_TRUE(frameLines().empty()) << c.what;
  }
}

TEST_F(BrowserLayoutTest, ATopToolbarGoesBelowTheStatusBarEachTimeTheScreenAppears) {
  const auto screen = make("toolbarposition=top");
  const double H = screen->view()->bounds().height;
  // A top toolbar moves down by the 20 point status bar offset, while the web view starts at 44
  // and ends where the label starts, at H-21.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->toolbar()->frame().y, 20);
  EXPECT_EQ(screen->webView()->frame().y, 44);
  EXPECT_EQ(screen->webView()->frame().maxY(), H - 21);
  EXPECT_EQ(screen->addressLabel()->frame().y, H - 21);
  EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::LightContent);
  // A second appearance leaves the toolbar at 20, so the offset is not added again.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->toolbar()->frame().y, 20);
  EXPECT_EQ(screen->webView()->frame().y, 44);

  // Without a status bar over the screen there is no offset, and the style is not touched.
  platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::Default);
  // A hidden status bar gives an offset of 0.
  platform::Application::shared().setStatusBarHidden(true);
  EXPECT_EQ(screen->getStatusBarOffset(), 0);
  platform::Application::shared().setStatusBarHidden(false);
  // Under a system version of "6.1" the offset is also 0, but it is 20 again under "10.0".
  platform::Settings::shared().setOverride(platform::kSettingSystemVersion, "6.1");
  EXPECT_EQ(screen->getStatusBarOffset(), 0);
  // With a zero offset, appearing puts the toolbar at 0 and leaves the status bar style unchanged.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->toolbar()->frame().y, 0);
  EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::Default);
  platform::Settings::shared().setOverride(platform::kSettingSystemVersion, "10.0");
  EXPECT_EQ(screen->getStatusBarOffset(), 20);

  // A bottom toolbar stays where it is.
  const auto bottom = make();
  const Rect webView = bottom->webView()->frame();
  const Rect toolbar = bottom->toolbar()->frame();
  bottom->viewWillAppear(false);
  EXPECT_EQ(bottom->webView()->frame(), webView);
  EXPECT_EQ(bottom->toolbar()->frame(), toolbar);
}

TEST_F(BrowserLayoutTest, ACaptionReplacesTheCloseButtonAsTheFirstItem) {
  const auto screen = make();
  // A non-empty caption puts a new titled, bordered, white-tinted item in the close button's
  // place, so the toolbar still has three items.
  screen->setCloseButtonTitle("Close");
  const auto first = screen->closeButton();
  ASSERT_EQ(screen->toolbar()->items().size(), 3u);
  EXPECT_EQ(screen->toolbar()->items()[0], first);
  EXPECT_EQ(first->title(), "Close");
  EXPECT_FALSE(first->systemItem().has_value());
  EXPECT_EQ(first->style(), platform::BarButtonItemStyle::Bordered);
  EXPECT_EQ(first->tintColor(), platform::Color::white());
  EXPECT_TRUE(first->isEnabled());

  // An empty caption puts back a system item, a new object that is not the captioned one, while
  // the flexible space stays second.
  screen->setCloseButtonTitle("");
  ASSERT_EQ(screen->toolbar()->items().size(), 3u);
  EXPECT_EQ(screen->toolbar()->items()[0], screen->closeButton());
  EXPECT_NE(screen->closeButton(), first);
  EXPECT_EQ(screen->closeButton()->title(), "");
  EXPECT_EQ(screen->toolbar()->items()[1]->systemItem(), platform::BarButtonSystemItem::FlexibleSpace);
}

}  // namespace
}  // namespace inappbrowser
