// A pending navigation is handed back with its URL as WebKit wrote it. The pairing compares the
// canonical form, but the client decides about the URL itself: the host of a URL of another scheme than
// http's keeps its letter case (the in-app browser's report URLs carry a callback id there).

#include <gtest/gtest.h>

#include "platform/gtk/navigation_classifier.h"

namespace platform::gtk {
namespace {

TEST(PendingNavigationURLTest, ComesBackAsWrittenWhateverFormPairedIt) {
  NavigationClassifier classifier;
  classifier.addPending({"iab-bridge://InAppBrowser12/%5B2%5D", NavigationType::Other, false});
  const auto taken = classifier.takePending("IAB-BRIDGE://inappbrowser12/%5B2%5D", false);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->url, "iab-bridge://InAppBrowser12/%5B2%5D");
}

}  // namespace
}  // namespace platform::gtk
