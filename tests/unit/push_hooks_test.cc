// The push hooks on the application delegate: the end of launching, remote notifications and local
// notifications.

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/plugin_classes.h"
#include "platform/shell/web_host_view_controller.h"
#include "app_test_support.h"
#include "app/system_event_relays.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/face.h"
#include "platform/ui/notification_identity.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::LogCapture;

// Loads the push hooks before each test; each test makes its own application delegate through
// makeDelegate, after the hooks are in place.
class PushHooksTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    // Loading comes before any delegate is made: a delegate made after unload does not subscribe
    // to the end of launching.
    plugins::PushHooks::load();
  }
  // Held here so that the delegate lives for the whole test; resetting it ends the delegate's
  // subscription.
  std::shared_ptr<app::AppDelegate> delegate = nullptr;
  platform::Application& application = platform::Application::shared();

  // The application's delegate, made with the hooks in place.
  app::AppDelegate& makeDelegate() {
    delegate = app::AppDelegate::create();
    application.setDelegate(delegate);
    return *delegate;
  }
  // Counts the client's handling lines, one for each pass of a notification through the client.
  static long handlings(const LogCapture& log) {
    const auto lines = log.lines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("push: handling notification "); });
  }
};

TEST_F(PushHooksTest, TheDelegateIsSubscribedToTheEndOfLaunchingForItsLifeOnly) {
  auto& center = platform::NotificationCenter::defaultCenter();
  // Measured first, so the checks are relative to whatever else already observes the end of
  // launching.
  const std::size_t before = center.observerCount(platform::kApplicationDidFinishLaunchingNotification);
  plugins::PushHooks::load();  // a second load changes nothing
  makeDelegate();
  EXPECT_EQ(center.observerCount(platform::kApplicationDidFinishLaunchingNotification), before + 1);
  // Both the application's reference and the test's reference to the delegate are dropped; only
  // then does the observer count fall back.
  application.reset();
  delegate.reset();
  EXPECT_EQ(center.observerCount(platform::kApplicationDidFinishLaunchingNotification), before);

  // With the hooks unloaded, a new delegate adds no observer.
  plugins::PushHooks::unload();
  makeDelegate();
  EXPECT_EQ(center.observerCount(platform::kApplicationDidFinishLaunchingNotification), before);
}

TEST_F(PushHooksTest, TheEndOfLaunchingFillsTheStoreForGetLaunchInfoAfterAnOrdinaryAndANotificationStart) {
  StandIn& standIn = startStandIn();
  // A registration earlier, so that the client can report the notification that started the application.
  ASSERT_TRUE(startConnected());
  // The push bridge, whose getLaunchInfo returns what the hooks stored at the end of launching.
  auto plugin = makePlugin();
  makeDelegate();
  // Active, so that the notification reaches the application as it arrives.
  application.didBecomeActive();
  // A notification the service sent over the connection: only such a one is the service's to hear of.
  std::optional<json> arrived;
  // Keeps the userInfo posted with each received notification; the observation ends when this
  // object goes out of scope.
  const platform::Observation observed = platform::NotificationCenter::defaultCenter().observe(
      plugins::kPushReceivedNotification, [&](const platform::Notification& notification) {
        if (const auto* userInfo = notification.objectAs<json>()) arrived = *userInfo;
      });
  const json sent = standIn.request("POST", "/send", {{"token", kToken}, {"notification", {{"aps", {{"alert", "sale"}}}}}}).second;
  ASSERT_TRUE(waitFor([&] { return arrived.has_value(); }));
  const std::string opened = "push service: device 00112233... reports message " + sent["msgid"].dump() + " as opened";

  const json userInfo = *arrived;
  // Launch options as a start from a notification gives them: the userInfo under the
  // remote-notification key.
  const json fromNotification = {{platform::kLaunchOptionsRemoteNotificationKey, userInfo}};
  // The same notification from a payload file, with a number the connection never brought.
  json fromFile = fromNotification;
  fromFile[platform::kLaunchOptionsRemoteNotificationKey][push::kServiceEntry][push::kKeyMessageId] = 99;
  // Each start pairs its launch options with what getLaunchInfo should return: null after an
  // ordinary start, the options themselves after the other two.
  const std::pair<json, json> starts[] = {{json::object(), nullptr}, {fromNotification, fromNotification}, {fromFile, fromFile}};
  int call = 0;
  for (const auto& [options, message] : starts) {
    SCOPED_TRACE(options.dump());
    LogCapture log;
    // Posting the end of launching runs the hook, which stores the options for getLaunchInfo.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidFinishLaunchingNotification,
                                                       &application, options);
    // A distinct callback id for each start, so each result is read on its own.
    const std::string callbackId = "Push" + std::to_string(++call);
    plugin->runAction("getLaunchInfo", shell::BridgeCommand(json::array(), callbackId, "Push", "getLaunchInfo"));
    EXPECT_EQ(delegate_->resultsFor(callbackId).at(0).message(), message);
    if (options == fromNotification) {
      // A start from the delivered notification reports it to the service as opened.
      EXPECT_TRUE(waitFor([&] { return log.contains(opened); }));
    }
    if (options == fromFile) {
      // Lets pending work finish first, so that a report for the made-up number would already be
      // logged.
      platform::runMainUntilIdle();
      for (const auto& line : log.lines()) EXPECT_EQ(line.find("reports message 99"), std::string::npos) << line;
    }
  }
  (void)standIn;
}

TEST_F(PushHooksTest, TheLaunchOptionsAreStoredAlsoWhileTheClientIsNotStarted) {
  push::PushSettings::shared().setDebugMode(true);
  makeDelegate();
  // The client has not been started, which is the case under test.
  ASSERT_FALSE(push::PushClient::shared().isStarted());
  const json options = {{platform::kLaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "sale"}}}}}};
  LogCapture log;
  platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidFinishLaunchingNotification,
                                                     &application, options);
  // The options are stored even though the client will not act on them.
  EXPECT_EQ(plugins::PushPlugin::launchOptions(), options);
  // The client that has not been started does nothing with them.
  for (const auto& line : log.lines()) EXPECT_FALSE(line.starts_with("push: launch options")) << line;
  // A bridge made later reads them.
  auto plugin = makePlugin();
  // A bridge made after launch still reads the stored options.
  plugin->runAction("getLaunchInfo", command("getLaunchInfo", json::array(), "Push1"));
  ASSERT_EQ(delegate_->resultsFor("Push1").size(), 1u);
  EXPECT_EQ(delegate_->resultsFor("Push1")[0].message(), options);
}

TEST_F(PushHooksTest, ARemoteNotificationPassesTheClientTwiceWithThePushBridgeAndOnceWithout) {
  push::PushSettings::shared().setDebugMode(true);
  makeDelegate();
  const json userInfo = {{"aps", {{"alert", "hi"}}}, {"k", "v"}};
  {
    LogCapture log;
    // Without the push bridge, only the delegate's hook hands the notification to the client.
    application.deliverRemoteNotification(userInfo);
    EXPECT_EQ(handlings(log), 1);
    EXPECT_EQ(log.indexOf("[AppDelegate] receive remote notification"), 0);
    for (const auto& line : log.lines()) EXPECT_FALSE(line.starts_with("[ZqPushPlugin]")) << line;
  }

  auto plugin = makePlugin();
  // Once the bridge listens, the same notification passes the client a second time.
  plugin->runAction("addListener", shell::BridgeCommand(json::array(), "Push1", "Push", "addListener"));
  LogCapture log;
  application.deliverRemoteNotification(userInfo);
  EXPECT_EQ(handlings(log), 2);
  const long hook = log.indexOf("[AppDelegate] receive remote notification");
  const long observer = log.indexOf(R"([ZqPushPlugin] receive notification: {name = PushReceivedNotification; object = {"aps":{"alert":"hi"},"k":"v"}})");
  const long message = log.indexOf(R"([ZqPushPlugin] send Message: {"aps":{"alert":"hi"},"k":"v","type":"message"})");
  // The order is fixed: the delegate's hook logs first, then the bridge observes the posted
  // notification, then it sends the message to the page with type message added.
  EXPECT_TRUE(hook == 0 && hook < observer && observer < message) << hook << " " << observer << " " << message;
  // The hook hands it to the client before it posts it to the bridge.
  const long handled = log.indexOf(R"(push: handling notification {"aps":{"alert":"hi"},"k":"v"})");
  EXPECT_TRUE(hook < handled && handled < observer) << hook << " " << handled << " " << observer;
  // The page receives the notification once.
  ASSERT_EQ(delegate_->resultsFor("Push1").size(), 1u);
}

// Keeps the notifications the application asks the desktop to show.
class HooksDesktopFace : public platform::ForwardingFace {
 public:
  // Keeps whole notifications so that a test can later open one by its identity.
  void presentLocalNotification(const platform::LocalNotification& n) override { shown.push_back(n); }
  std::vector<platform::LocalNotification> shown;
};

TEST_F(PushHooksTest, ANotificationOfTheServiceWhileInactiveIsOpenedOnlyWhenTheUserOpensIt) {
  auto face = std::make_shared<HooksDesktopFace>();
  platform::ScopedFace installed(face);
  StandIn& standIn = startStandIn();
  ASSERT_TRUE(startConnected());
  auto plugin = makePlugin();
  makeDelegate();
  plugin->runAction("addListener", command("addListener", json::array(), "Push1"));
  // Resigning active sends an arriving notification to the desktop instead of the page.
  application.willResignActive();

  LogCapture log;
  const json sent = standIn.request("POST", "/send", {{"token", kToken}, {"notification", {{"aps", {{"alert", "sale"}}}}}}).second;
  const std::string report = "push service: device 00112233... reports message " + sent["msgid"].dump() + " as ";
  // The arrival is reported at once, before the user does anything.
  ASSERT_TRUE(waitFor([&] { return log.contains(report + "received"); }));
  ASSERT_EQ(face->shown.size(), 1u);
  EXPECT_EQ(face->shown[0].alertBody, "sale");
  EXPECT_TRUE(delegate_->resultsFor("Push1").empty()) << "the page hears nothing before the user opens it";
  // The value -1 means the line was never logged: the delegate's hook has not run.
  EXPECT_EQ(log.indexOf("[AppDelegate] receive remote notification"), -1);

  // Opening the shown notification by its identity makes the opened report and delivers the
  // notification to the page.
  ASSERT_TRUE(application.openNotification(platform::notificationIdentity(face->shown[0])));
  ASSERT_TRUE(waitFor([&] { return log.contains(report + "opened"); }));
  platform::runMainUntilIdle();
  const auto lines = log.lines();
  // Each report appears exactly once, even after the notification is opened.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), report + "opened"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), report + "received"), 1);
  ASSERT_EQ(delegate_->resultsFor("Push1").size(), 1u);
  EXPECT_EQ(delegate_->resultsFor("Push1")[0].message().value("aps", json()), (json{{"alert", "sale"}}));
}

TEST_F(PushHooksTest, ALocalNotificationShowsTheAlertOnlyForTheTestPairWhileActiveAndIsAlwaysDeleted) {
  makeDelegate();
  // The face notes what it is asked to take off the desktop.
  class WithdrawingFace : public platform::ForwardingFace {
   public:
    // Records the alert body of each notification taken off the desktop.
    void withdrawLocalNotification(const platform::LocalNotification& n) override { withdrawn.push_back(n.alertBody); }
    std::vector<std::string> withdrawn;
  };
  auto face = std::make_shared<WithdrawingFace>();
  platform::ScopedFace installed(face);
  std::vector<std::string>& withdrawn = face->withdrawn;
  std::vector<platform::Notification> relayed;
  // Watches the delegate's own relay of local notifications, which the hook is expected to
  // replace.
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      app::kLocalNotificationReceived, [&](const platform::Notification& n) { relayed.push_back(n); });

  struct Case {
    const char* name;
    json userInfo;
    bool active;
    bool alert;
  };
  // Only clockID equal to the string myid while active shows an alert; another value, a number, no
  // user info, or opening from outside shows none; in every case the notification is withdrawn and
  // unscheduled.
  const Case cases[] = {
      {"the test notification while active", {{"clockID", "myid"}}, true, true},
      {"the test notification opened from outside", {{"clockID", "myid"}}, false, false},
      {"another value", {{"clockID", "other"}}, true, false},
      {"a number", {{"clockID", 7}}, true, false},
      {"no user information", nullptr, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    withdrawn.clear();
    if (c.active) {
      application.didBecomeActive();
    } else {
      application.didEnterBackground();
    }
    platform::LocalNotification notification;
    notification.alertBody = "测试本地推送";
    notification.userInfo = c.userInfo;
    // A second, equal notification still waiting is deleted with it.
    notification.fireDate = std::chrono::system_clock::now() + 1h;
    // Scheduled an hour ahead, so it is still pending when the same notification is delivered
    // below.
    application.scheduleLocalNotification(notification);
    LogCapture log;
    application.deliverLocalNotification(notification);

    // In every case the delegate's log line comes first.
    EXPECT_EQ(log.indexOf("[AppDelegate] receive local notification"), 0);
    const auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      // The alert's title is the application's display name, its single button as expected.
      EXPECT_EQ(alerts[0]->title(), kDisplayName);
      EXPECT_EQ(alerts[0]->message(), "测试本地推送");
      EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"关闭"});
      // Dismissed so that the next case starts with no alert showing.
      alerts[0]->dismissWithClickedButtonIndex(0);
    }
    EXPECT_EQ(withdrawn, std::vector<std::string>{"测试本地推送"});
    // Delivering the notification also removes the equal one still scheduled.
    EXPECT_TRUE(application.scheduledLocalNotifications().empty());
  }
  EXPECT_TRUE(relayed.empty()) << "the hook takes the place of the delegate's relay";

  plugins::PushHooks::unload();
  // An empty notification is enough to show whether the relay runs.
  application.deliverLocalNotification(platform::LocalNotification{});
  EXPECT_EQ(relayed.size(), 1u) << "without the hooks the delegate relays it again";
}

TEST_F(PushHooksTest, TheTestNotificationFiredWhileInactiveStaysOnTheDesktopUntilTheUserOpensIt) {
  makeDelegate();
  // The face notes what it shows and what it takes off the desktop.
  class NotingFace : public platform::ForwardingFace {
   public:
    void presentLocalNotification(const platform::LocalNotification& n) override { events.push_back("shown " + n.alertBody); }
    void withdrawLocalNotification(const platform::LocalNotification& n) override { events.push_back("withdrawn " + n.alertBody); }
    std::vector<std::string> events;
  };
  auto face = std::make_shared<NotingFace>();
  platform::ScopedFace installed(face);
  application.didEnterBackground();
  platform::LocalNotification notification;
  notification.alertBody = "测试本地推送";
  notification.userInfo = {{"clockID", "myid"}};
  LogCapture log;
  // Presented while in the background: it is only shown on the desktop, and the delegate is not
  // called.
  application.presentLocalNotificationNow(notification);
  EXPECT_EQ(face->events, std::vector<std::string>{"shown 测试本地推送"}) << "it stays on the desktop";
  EXPECT_EQ(log.indexOf("[AppDelegate] receive local notification"), -1);

  // Opening it runs the delegate's handler; opened from outside, it shows no alert and is taken
  // off the desktop.
  ASSERT_TRUE(application.openNotification(platform::notificationIdentity(notification)));
  EXPECT_EQ(log.indexOf("[AppDelegate] receive local notification"), 0);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()) << "opened from outside: no alert";
  EXPECT_EQ(face->events, (std::vector<std::string>{"shown 测试本地推送", "withdrawn 测试本地推送"}));
}

TEST_F(PushHooksTest, TestNotificationsShowOneAlertAtATimeInTheOrderTheyFired) {
  makeDelegate();
  application.didBecomeActive();
  for (const char* body : {"first", "second", "third"}) {
    platform::LocalNotification notification;
    notification.alertBody = body;
    notification.userInfo = {{"clockID", "myid"}};
    // Three fire at once; their alerts must come one after another.
    application.presentLocalNotificationNow(notification);
  }
  for (const char* body : {"first", "second", "third"}) {
    SCOPED_TRACE(body);
    // The next alert may appear only on a later turn after the previous one is dismissed, hence
    // the wait.
    ASSERT_TRUE(waitFor([] { return !platform::AlertView::visibleAlerts().empty(); }));
    const auto alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), body);
    alerts[0]->dismissWithClickedButtonIndex(0);
  }
  platform::runMainUntilIdle();
  // All three were dismissed and no fourth alert appears.
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(PushHooksTest, TheTestNotificationFiresWithItsBadgeAndItsAlert) {
  makeDelegate();
  application.didBecomeActive();
  // The test notification as addLocalNotification makes it, but due at once.
  push::PushClient::shared().scheduleLocalNotification(std::chrono::system_clock::now(), "测试本地推送", 2, "确定",
                                                       {{"clockID", "myid"}});
  // Firing sets the badge number given to scheduleLocalNotification (2 here) along with the alert.
  ASSERT_TRUE(waitFor([] { return !platform::AlertView::visibleAlerts().empty(); }));
  EXPECT_EQ(application.applicationIconBadgeNumber(), 2);
}

// The whole start: the shell's configuration makes the push bridge at launch, and the launch options
// of a start from a notification reach it through the hooks.
TEST(PushStartup, AStartFromANotificationReachesThePushBridgeMadeAtLaunch) {
  foundation_test::LoopbackServer server;
  // Answers the route the application asks for at start with an empty object.
  server.route("/shareappid", {200, "{}"});
  apptest::TempApp app(server.url(""));
  // The configuration declares the Push feature with onload true, so the shell makes the bridge as
  // it loads.
  std::ofstream(app.path() / "bundle/config.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="pushtest"><content src="index.html"/><access origin="*"/>
  <feature name="Push"><param name="package" value="PushPlugin"/><param name="onload" value="true"/></feature>
</widget>)";
  std::ofstream(app.path() / "bundle/Info.plist") << infoPlist("<integer>9</integer>", "<string>k</string>");
  platform::Bundle::setMainBundlePath(app.path() / "bundle");
  apptest::NotingEngineFactory engines;
  // Resets the client so that isStarted below reflects only this launch.
  push::PushClient::shared().resetForTesting();
  // Registers the plugin classes so that the shell can make the bridge by its class name.
  app::registerPluginClasses();

  const json fromNotification = {{platform::kLaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "sale"}}}}}};
  auto delegate = app::AppDelegate::create();
  // Launching with notification options runs the end-of-launching hook with them.
  platform::Application::shared().launch(delegate, fromNotification);
  const auto& services = delegate->viewController()->pluginObjects();
  EXPECT_TRUE(services.contains(plugins::PushPlugin::kClassName) &&
              std::dynamic_pointer_cast<plugins::PushPlugin>(services.at(plugins::PushPlugin::kClassName)));
  EXPECT_TRUE(push::PushClient::shared().isStarted());
  EXPECT_EQ(plugins::PushPlugin::launchOptions(), fromNotification);

  // Undoes each global this test set (hooks, stored launch options, client state and plugin
  // classes) so that later tests do not see them.
  plugins::PushHooks::unload();
  plugins::PushPlugin::setLaunchOptions(nullptr);
  push::PushClient::shared().resetForTesting();
  for (const char* name : {"AnalyticsEventPlugin", "AnalyticsPagePlugin", "PushPlugin"}) {
    shell::PluginRegistry::shared().unregisterClass(name);
  }
  platform::runMainUntilIdle();
}

}  // namespace
