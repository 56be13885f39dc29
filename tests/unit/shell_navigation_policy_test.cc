// What the shell's web view may load, and what goes to the desktop instead.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/shell/navigation_policy.h"
#include "tests/support/recording_opener.h"

using namespace shell;
using platform::NavigationType;

namespace {

// Whether the request targets the main page or a child frame; this sets URLRequest::mainFrame.
enum class Frame { Page, Child };
// Whether a user gesture started the navigation; this sets URLRequest::userGesture.
enum class Gesture { None, User };

// One navigation and what is expected of it: whether it loads in the web view, whether the URL is
// handed to the opener, and whether one refusal line is logged.
struct Case {
  const char* url;
  Frame frame;
  NavigationType type;
  Gesture gesture;
  bool loads;
  bool opened;
  bool refusalLogged;  // a page navigation to another application that the user did not start
};

// Builds a label from URL, frame, numeric navigation type and gesture, so a failing row can be
// told apart from the rest.
std::string describe(const Case& c) {
  return std::string(c.url) + (c.frame == Frame::Page ? " (page, type " : " (frame, type ") +
         std::to_string(static_cast<int>(c.type)) + (c.gesture == Gesture::User ? ", user)" : ", script)");
}

TEST(ShellNavigationPolicy, OwnContentAndWhitelistedPagesLoadAndOnlyTheUserSendsThePageToOtherApplications) {
  // The recording opener replaces the real one while useOpener lives, so URLs handed on are
  // recorded instead of launched.
  auto opener = std::make_shared<testsupport::RecordingOpener>();
  testsupport::ScopedURLOpener useOpener(opener);
  // Only https subdomains of example.com are listed; file, about, data and blob URLs load without
  // an entry.
  const NavigationPolicy policy(Whitelist({"https://*.example.com"}));
  constexpr auto Link = NavigationType::LinkClicked;
  constexpr auto Form = NavigationType::FormSubmitted;
  constexpr auto Other = NavigationType::Other;
  // As the rows show, child frames never hand anything to the opener. A main-frame web page the
  // whitelist refuses is opened outside even without a gesture. Any other scheme is handed on only
  // from the main frame with a user gesture and a link or form type; the other main-frame cases
  // are refused and logged.
  const std::vector<Case> cases = {
      {"file:///bundle/www/index.html", Frame::Page, Other, Gesture::None, true, false, false},
      {"about:blank", Frame::Child, Other, Gesture::None, true, false, false},
      {"data:text/html,<p>x</p>", Frame::Child, Other, Gesture::None, true, false, false},
      {"blob:file:///4a7c", Frame::Page, Other, Gesture::None, true, false, false},
      {"https://www.example.com/page", Frame::Child, Other, Gesture::None, true, false, false},
      {"https://www.example.com/page", Frame::Page, Link, Gesture::User, true, false, false},
      // Web pages the whitelist refuses: the page's own navigation opens in the browser.
      {"https://evil.test/", Frame::Child, Link, Gesture::User, false, false, false},
      {"https://evil.test/", Frame::Page, Other, Gesture::None, false, true, false},
      {"http://www.example.com/", Frame::Page, Link, Gesture::User, false, true, false},  // https only
      // Other applications: only a link the user followed or a form the user sent reaches them.
      {"mailto:a@example.com", Frame::Page, Link, Gesture::User, false, true, false},
      {"hybridapp://open", Frame::Page, Form, Gesture::User, false, true, false},
      {"hybridapp://open", Frame::Page, Other, Gesture::None, false, false, true},    // location.href
      {"hybridapp://open", Frame::Page, Link, Gesture::None, false, false, true},     // link.click()
      {"hybridapp://open", Frame::Page, Form, Gesture::None, false, false, true},     // form.submit()
      {"hybridapp://open", Frame::Page, Other, Gesture::User, false, false, true},    // a click handler's script
      {"hybridapp://open", Frame::Page, NavigationType::Reload, Gesture::User, false, false, true},
      {"hybridapp://open", Frame::Page, NavigationType::BackForward, Gesture::User, false, false, true},
      {"mailto:a@example.com", Frame::Child, Link, Gesture::User, false, false, false},
      {"hybridapp://open", Frame::Child, Other, Gesture::None, false, false, false},
  };
  for (const Case& c : cases) {
    // Opener and log are reset for each row so that every expectation sees only that row's
    // effects.
    opener->opened.clear();
    platform::LogCapture log;
    platform::URLRequest request(*platform::URL::parse(c.url));
    request.mainFrame = c.frame == Frame::Page;
    request.userGesture = c.gesture == Gesture::User;
    EXPECT_EQ(policy.shouldStartLoad(request, c.type), c.loads) << describe(c);
    EXPECT_EQ(opener->opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << describe(c);
    const std::vector<std::string> lines = log.lines();
    // A refusal counts only as exactly one line starting with the refused URL, so any extra log
    // output also fails the row.
    const bool refusalLogged = lines.size() == 1 && lines[0].starts_with(std::string("Refused a navigation to ") + c.url);
    EXPECT_EQ(refusalLogged, c.refusalLogged) << describe(c) << (lines.empty() ? "" : ": " + lines[0]);
  }
}

TEST(ShellNavigationPolicy, ARefusedURLIsLoggedAsABoundedSummary) {
  auto opener = std::make_shared<testsupport::RecordingOpener>();
  testsupport::ScopedURLOpener useOpener(opener);
  const NavigationPolicy policy;
  platform::LogCapture log;
  platform::URLRequest request(*platform::URL::parse("hybridapp://open/" + std::string(100000, 'a')));
  EXPECT_FALSE(policy.shouldStartLoad(request, NavigationType::Other));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_LT(log.lines()[0].size(), 1000u);
  EXPECT_NE(log.lines()[0].find("(100017 characters)"), std::string::npos) << log.lines()[0];
  // A navigation started by script, with no gesture, is not passed to the opener.
  EXPECT_TRUE(opener->opened.empty());
}

}  // namespace
