// Notifications and the user: while the application is active a notification reaches the delegate as
// it comes; otherwise it stays on the desktop and reaches the delegate only when the user opens it.
// Pending local notifications are bounded as the phone bounds them.

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"
#include "platform/ui/notification_identity.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Keeps what the application asks the desktop to show and to take away.
class DesktopNotificationFace : public ForwardingFace {
 public:
  void presentLocalNotification(const LocalNotification& n) override { shown.push_back(n); }
  void withdrawLocalNotification(const LocalNotification& n) override { withdrawn.push_back(n.alertBody); }
  std::vector<LocalNotification> shown;
  std::vector<std::string> withdrawn;
};

// Notes each notification the delegate receives, local ones by their text, remote ones as JSON.
class NotedNotificationsDelegate : public ApplicationDelegate {
 public:
  void applicationDidReceiveLocalNotification(Application&, const LocalNotification& n) override {
    received.push_back("local " + n.alertBody);
  }
  void applicationDidReceiveRemoteNotification(Application&, const json& userInfo) override {
    received.push_back("remote " + userInfo.dump());
  }
  std::vector<std::string> received;
};

class NotificationUserTest : public testing::Test {
 protected:
  void SetUp() override {
    app.reset();
    app.setDelegate(delegate);
  }
  void TearDown() override {
    app.reset();
    runMainUntilIdle();
  }

  static LocalNotification localNotification(const std::string& body, std::chrono::milliseconds in = 0ms) {
    LocalNotification notification;
    notification.alertBody = body;
    notification.fireDate = std::chrono::system_clock::now() + in;
    return notification;
  }

  Application& app = Application::shared();
  std::shared_ptr<NotedNotificationsDelegate> delegate = std::make_shared<NotedNotificationsDelegate>();
  std::shared_ptr<DesktopNotificationFace> face = std::make_shared<DesktopNotificationFace>();
  ScopedFace installed{face};
};

TEST_F(NotificationUserTest, ALocalNotificationReachesTheDelegateAsItFiresOnlyWhileActive) {
  app.didBecomeActive();
  app.presentLocalNotificationNow(localNotification("while active"));
  EXPECT_EQ(delegate->received, std::vector<std::string>{"local while active"});

  app.willResignActive();
  const LocalNotification outside = localNotification("outside");
  app.presentLocalNotificationNow(outside);
  ASSERT_EQ(face->shown.size(), 2u);
  EXPECT_EQ(face->shown[1], outside);
  EXPECT_EQ(delegate->received.size(), 1u) << "nothing before the user opens it";
  EXPECT_TRUE(face->withdrawn.empty()) << "it stays on the desktop";
  // Becoming active does not open it either.
  app.didBecomeActive();
  app.willResignActive();
  EXPECT_EQ(delegate->received.size(), 1u);

  EXPECT_TRUE(app.openNotification(notificationIdentity(outside)));
  EXPECT_EQ(delegate->received, (std::vector<std::string>{"local while active", "local outside"}));
  LogCapture log;
  EXPECT_FALSE(app.openNotification(notificationIdentity(outside))) << "opened once only";
  EXPECT_EQ(delegate->received.size(), 2u);
  EXPECT_TRUE(log.contains("Application: no notification " + notificationIdentity(outside) + " waits to be opened"));
}

TEST_F(NotificationUserTest, ARemoteNotificationWaitsForTheUserOrForTheApplicationToBecomeActive) {
  app.didBecomeActive();
  app.receiveRemoteNotification({{"n", 1}}, "one");
  EXPECT_EQ(delegate->received, std::vector<std::string>{R"(remote {"n":1})"});
  EXPECT_TRUE(face->shown.empty()) << "while active only the application hears of it";

  app.didEnterBackground();
  app.receiveRemoteNotification({{"n", 2}}, "two");
  app.receiveRemoteNotification({{"n", 3}}, "");
  ASSERT_EQ(face->shown.size(), 1u) << "one without a text cannot be shown";
  EXPECT_EQ(face->shown[0].alertBody, "two");
  EXPECT_EQ(face->shown[0].userInfo, (json{{"n", 2}}));
  EXPECT_EQ(delegate->received.size(), 1u);

  EXPECT_TRUE(app.openNotification(notificationIdentity(face->shown[0])));
  EXPECT_EQ(delegate->received.back(), R"(remote {"n":2})");
  EXPECT_EQ(face->withdrawn, std::vector<std::string>{"two"}) << "an opened notification leaves the desktop";
  EXPECT_FALSE(app.openNotification(notificationIdentity(face->shown[0])));

  // The one without a text reaches the delegate when the application becomes active, once.
  EXPECT_EQ(delegate->received.size(), 2u);
  app.didBecomeActive();
  EXPECT_EQ(delegate->received.back(), R"(remote {"n":3})");
  app.willResignActive();
  app.didBecomeActive();
  EXPECT_EQ(delegate->received.size(), 3u);
}

TEST_F(NotificationUserTest, ACancelledNotificationCannotBeOpenedAndTheWaitingOnesAreBounded) {
  app.willResignActive();
  const LocalNotification cancelled = localNotification("cancelled");
  app.presentLocalNotificationNow(cancelled);
  app.cancelLocalNotification(cancelled);
  EXPECT_FALSE(app.openNotification(notificationIdentity(cancelled)));
  EXPECT_TRUE(delegate->received.empty());

  face->withdrawn.clear();
  std::vector<LocalNotification> shown;
  for (std::size_t i = 0; i <= Application::kMaxWaitingNotifications; ++i) {
    shown.push_back(localNotification("n" + std::to_string(i)));
    app.presentLocalNotificationNow(shown.back());
  }
  // The oldest made room and left the desktop; the newest can still be opened.
  EXPECT_EQ(face->withdrawn, std::vector<std::string>{"n0"});
  EXPECT_FALSE(app.openNotification(notificationIdentity(shown.front())));
  EXPECT_TRUE(app.openNotification(notificationIdentity(shown.back())));
  EXPECT_TRUE(app.openNotification(notificationIdentity(shown[1])));
}

TEST_F(NotificationUserTest, TheSoonestSixtyFourScheduledNotificationsAreKept) {
  app.didBecomeActive();
  const std::size_t bound = Application::kMaxScheduledLocalNotifications;
  // Due in 1 h + i s, scheduled in reverse order, so that the later a notification is due, the
  // earlier it was scheduled; then one due later than all of them, and one due sooner.
  for (std::size_t i = bound; i > 0; --i) {
    app.scheduleLocalNotification(localNotification("due " + std::to_string(i), 1h + std::chrono::seconds(i)));
  }
  EXPECT_EQ(app.scheduledLocalNotifications().size(), bound);
  LogCapture log;
  app.scheduleLocalNotification(localNotification("due last", 2h));
  app.scheduleLocalNotification(localNotification("due first", 20ms));
  const auto scheduled = app.scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), bound);
  std::vector<std::string> bodies;
  for (const auto& n : scheduled) bodies.push_back(n.alertBody);
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "due last"), 0);
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "due " + std::to_string(bound)), 0)
      << "the one due latest made room for the sooner one";
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "due first"), 1);
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.contains("Application: 64 local notifications wait to fire already; the one due latest is dropped: due last"));

  // The kept one fires; a dropped one never does.
  ASSERT_TRUE(runMainUntil([&] { return !delegate->received.empty(); }, 5s));
  EXPECT_EQ(delegate->received, std::vector<std::string>{"local due first"});
}

}  // namespace
}  // namespace platform
