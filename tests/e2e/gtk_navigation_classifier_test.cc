// The pairing of navigation decisions with the events that name their frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gtk/navigation_classifier.h"

namespace platform::gtk {
namespace {

// The canonical form lowercases the scheme and host and adds "/" as the path before a query or
// fragment. It keeps the case of user info, path, query and fragment, and lowercases the host of a
// custom scheme as well.
TEST(NavigationClassifierTest, CanonicalFormMatchesWebKitsSpelling) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"HTTP://Example.COM", "http://example.com/"},
      {"http://h:8080?q=A", "http://h:8080/?q=A"},
      {"https://h#Frag", "https://h/#Frag"},
      {"http://User:Pw@Host.org/Path/X", "http://User:Pw@host.org/Path/X"},
      {"file:///tmp/A%20b.html", "file:///tmp/A%20b.html"},
      {"about:blank", "about:blank"},
      {"iab-bridge://Callback7/x", "iab-bridge://callback7/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NavigationClassifier::canonical(c.url), c.expected) << c.url;
}

TEST(NavigationClassifierTest, PendingDecisionsAreTakenOldestFirstAndApart) {
  NavigationClassifier classifier;
  // The three entries share one URL and differ in navigation type and redirect flag, so which
  // entry each call returns shows the order and separation rules.
  classifier.addPending({"http://h/a", NavigationType::LinkClicked, false});
  classifier.addPending({"http://h/a", NavigationType::Other, false});
  classifier.addPending({"http://h/a", NavigationType::Other, true});
  // A redirect is not taken for a first load, nor the reverse.
  const auto first = classifier.takePending("HTTP://H/a", false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, NavigationType::LinkClicked);
  // Takes only the redirect entries, so no redirect remains afterwards, and the Other entry is the
  // last one left.
  const auto redirects = classifier.takePendingRedirects();
  ASSERT_EQ(redirects.size(), 1u);
  EXPECT_TRUE(redirects[0].redirect);
  EXPECT_FALSE(classifier.takePending("http://h/a", true));
  EXPECT_TRUE(classifier.takePending("http://h/a", false));
  EXPECT_FALSE(classifier.takePending("http://h/a", false));

  classifier.expectPageNavigation("http://h");
  EXPECT_FALSE(classifier.takeExpectedPageNavigation("http://h/other"));
  EXPECT_TRUE(classifier.takeExpectedPageNavigation("http://h/"));
  EXPECT_FALSE(classifier.takeExpectedPageNavigation("http://h/"));  // used up
}

TEST(NavigationClassifierTest, PendingStaysBounded) {
  NavigationClassifier classifier;
  // 1000 additions leave at most 64 entries, so older ones must be dropped.
  for (int i = 0; i < 1000; ++i) classifier.addPending({"about:blank", NavigationType::Other, false});
  EXPECT_LE(classifier.pendingCount(), 64u);
  classifier.dropPending();
  EXPECT_EQ(classifier.pendingCount(), 0u);
}

}  // namespace
}  // namespace platform::gtk
