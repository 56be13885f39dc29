// What the shell's web view may load, and what goes to the desktop instead.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/shell/navigation_policy.h"
#include "tests/support/recording_opener.h"

using namespace shell;

namespace {

TEST(ShellNavigationPolicy, OwnContentAndWhitelistedPagesLoadAndOnlyThePagesOwnNavigationsLeave) {
  auto opener = std::make_shared<testsupport::RecordingOpener>();
  testsupport::ScopedURLOpener useOpener(opener);
  const NavigationPolicy policy(Whitelist({"https://*.example.com"}));
  struct Case {
    const char* url;
    bool topLevel;
    bool loads;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"file:///bundle/www/index.html", true, true, false},
      {"about:blank", false, true, false},
      {"data:text/html,<p>x</p>", false, true, false},
      {"blob:file:///4a7c", true, true, false},
      {"https://www.example.com/page", false, true, false},
      {"https://www.example.com/page", true, true, false},
      {"https://evil.test/", false, false, false},
      {"https://evil.test/", true, false, true},
      {"http://www.example.com/", true, false, true},  // the whitelist names https only
      {"mailto:a@example.com", false, false, false},
      {"mailto:a@example.com", true, false, true},
      {"hybridapp://open", true, false, true},
  };
  for (const Case& c : cases) {
    opener->opened.clear();
    platform::URLRequest request(*platform::URL::parse(c.url));
    request.mainFrame = c.topLevel;
    EXPECT_EQ(policy.shouldStartLoad(request), c.loads) << c.url << (c.topLevel ? " (page)" : " (frame)");
    EXPECT_EQ(opener->opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.url << (c.topLevel ? " (page)" : " (frame)");
  }
}

}  // namespace
