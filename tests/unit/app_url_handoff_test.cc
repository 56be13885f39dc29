// Hand-over of a URL from a later start to the running application.

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/url_handoff.h"
#include "foundation_test_support.h"
#include "platform/foundation/main_queue.h"

using namespace std::chrono_literals;

namespace {

class URLHandoffTest : public testing::Test {
 protected:
  foundation_test::TempDirectory dir;
  app::URLHandoff handoff;
  std::vector<std::string> received;

  void SetUp() override {
    ASSERT_TRUE(handoff.listen(dir.path(), [this](const std::string& url) { received.push_back(url); }));
  }

  // Sends from another thread, as a second process would, while the main loop runs here.
  bool send(const std::string& text) {
    bool sent = false;
    bool done = false;
    std::thread sender([&] {
      sent = app::URLHandoff::sendToRunningInstance(dir.path(), text);
      done = true;
    });
    platform::runMainUntil([&] { return done; }, 5s);
    sender.join();
    return sent;
  }
};

TEST_F(URLHandoffTest, AURLFromALaterStartReachesTheReceiverOnTheMainThread) {
  ASSERT_TRUE(send("hybridapp://open?x=1"));
  ASSERT_TRUE(platform::runMainUntil([&] { return !received.empty(); }, 5s));
  EXPECT_EQ(received, (std::vector<std::string>{"hybridapp://open?x=1"}));
}

TEST_F(URLHandoffTest, TooLongALineIsDroppedAndTheNextOneStillArrives) {
  ASSERT_TRUE(send(std::string(200 * 1024, 'a')));
  ASSERT_TRUE(send("hybridapp://after"));
  ASSERT_TRUE(platform::runMainUntil([&] { return !received.empty(); }, 5s));
  platform::runMainUntilIdle();
  EXPECT_EQ(received, (std::vector<std::string>{"hybridapp://after"}));
}

TEST(URLHandoff, NothingListeningMeansNoHandOverAndAStaleSocketIsReplaced) {
  foundation_test::TempDirectory dir;
  EXPECT_FALSE(app::URLHandoff::sendToRunningInstance(dir.path(), "hybridapp://x"));
  {
    app::URLHandoff first;
    ASSERT_TRUE(first.listen(dir.path(), [](const std::string&) {}));
  }
  // A socket file left behind by an application that ended without cleaning up.
  std::ofstream(app::URLHandoff::socketPath(dir.path())) << "";
  app::URLHandoff second;
  EXPECT_TRUE(second.listen(dir.path(), [](const std::string&) {}));
}

}  // namespace
