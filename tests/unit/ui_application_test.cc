// The application object: the launch sequence, opened URLs, the status bar and the installable parts.

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/face.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "tests/support/recording_opener.h"

namespace platform {
namespace {

// Records every delegate callback as one string in a vector it shares with the fixture, so a test
// can compare the whole order of events with a single expected list.
class ApplicationEventDelegate : public ApplicationDelegate {
 public:
  // Only a reference to the caller's vector is kept, so that vector must outlive the delegate.
  explicit ApplicationEventDelegate(std::vector<std::string>& calls) : calls_(calls) {}
  // Returned from the launch callback; when it is false, a launch URL in the options is not
  // delivered.
  bool launchAnswer = true;
  // Returned from the open-URL callback; the result of deliverOpenURL follows it.
  bool openAnswer = true;
  bool applicationDidFinishLaunchingWithOptions(Application&, const nlohmann::json& options) override {
    calls_.push_back("launch " + options.dump());
    return launchAnswer;
  }
  bool applicationOpenURLSourceApplicationAnnotation(Application&, const std::optional<URL>& url,
                                                     const std::string& source, const nlohmann::json& annotation) override {
    // A missing URL is written as "(none)". The annotation is dumped as JSON, so a null annotation
    // appears as "null" in the expected strings.
    calls_.push_back("open " + (url ? url->absoluteString() : "(none)") + " from " + source + " " + annotation.dump());
    return openAnswer;
  }
  void applicationDidReceiveMemoryWarning(Application&) override { calls_.push_back("memory warning"); }
  void applicationDidBecomeActive(Application&) override { calls_.push_back("active"); }
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&,
                                                                   const std::vector<std::uint8_t>& token) override {
    calls_.push_back("token " + std::to_string(token.size()));
  }

 private:
  std::vector<std::string>& calls_;
};

class ApplicationTest : public testing::Test {
 protected:
  // Resetting the shared application first means each test starts in the reset state, which is
  // Inactive and has no pending local notifications.
  void SetUp() override { Application::shared().reset(); }
  void TearDown() override {
    // Each hook a test added is removed by its id, so it does not run again when a later test sets
    // a delegate.
    for (int id : hookIds) Application::removeDelegateSetHook(id);
    Application::shared().reset();
    // Drains main-queue work that the test left behind before the next test starts.
    runMainUntilIdle();
  }
  // Appends "name userInfo-as-JSON" to calls for each posting. Callers keep the returned
  // Observation in a local for the whole test. The lambda captures this, so it must not outlive
  // the fixture.
  Observation record(const char* name) {
    return NotificationCenter::defaultCenter().observe(name, [this, name](const Notification& n) {
      calls.push_back(std::string(name) + " " + n.userInfo.dump());
    });
  }

  Application& app = Application::shared();
  std::vector<std::string> calls;
  std::vector<int> hookIds;
  // Declared after calls, so calls is already constructed when the delegate takes its reference to
  // it.
  std::shared_ptr<ApplicationEventDelegate> delegate = std::make_shared<ApplicationEventDelegate>(calls);
};

TEST_F(ApplicationTest, LaunchRunsHooksHandlerNotificationThenLaunchURL) {
  // The expected "hook new" has no " while old set" suffix. So the hook gets the delegate being
  // set before delegate() returns it, and before the launch callback runs.
  hookIds.push_back(Application::addDelegateSetHook([this](Application& application, ApplicationDelegate& set) {
    calls.push_back(std::string("hook ") + (&set == delegate.get() ? "new" : "other") +
                    (application.delegate() ? " while old set" : ""));
    // A pre-handler added from inside the hook is already in place when launch delivers the URL,
    // which is why a "pre ..." entry appears in this same launch.
    application.addOpenURLPreHandler(
        [this](const URL& url, const std::string& source) { calls.push_back("pre " + url.absoluteString() + " " + source); });
  }));
  auto finished = record(kApplicationDidFinishLaunchingNotification);
  auto active = record(kApplicationDidBecomeActiveNotification);
  // With a URL and a source application in the options, launch delivers an open-URL after the
  // finish-launching notification. It passes a null annotation.
  const nlohmann::json options = {{kLaunchOptionsURLKey, "chat123://oauth?code=1"},
                                  {kLaunchOptionsSourceApplicationKey, "org.example.chat"}};

  app.launch(delegate, options);

  EXPECT_EQ(app.delegate(), delegate);
  // The options reach both the delegate and the finish-launching notification's userInfo. The
  // pre-handler comes before the delegate's open, and the become-active notification carries no
  // userInfo.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "hook new",
                       "launch " + options.dump(),
                       std::string(kApplicationDidFinishLaunchingNotification) + " " + options.dump(),
                       "pre chat123://oauth?code=1 org.example.chat",
                       "open chat123://oauth?code=1 from org.example.chat null",
                       "active",
                       std::string(kApplicationDidBecomeActiveNotification) + " null",
                   }));
}

TEST_F(ApplicationTest, LaunchURLIsNotDeliveredWhenTheLaunchHandlerSaysNo) {
  delegate->launchAnswer = false;
  // The options hold a URL, yet no "open" entry is recorded, because the launch callback answered
  // false.
  app.launch(delegate, {{kLaunchOptionsURLKey, "app://x"}});
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("open"); }), 0);
}

TEST_F(ApplicationTest, LaunchWithABadURLOrNoOptionsOpensNothing) {
  // A URL value that is not a string (42) and null options both launch without any open-URL
  // delivery.
  app.launch(delegate, {{kLaunchOptionsURLKey, 42}});
  app.launch(delegate, nullptr);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("open"); }), 0);
}

TEST_F(ApplicationTest, OpenURLPreHandlersRunBeforeTheDelegateWhoseAnswerIsReturned) {
  app.setDelegate(delegate);
  app.addOpenURLPreHandler([this](const URL& url, const std::string&) { calls.push_back("pre1 " + url.absoluteString()); });
  app.addOpenURLPreHandler([this](const URL&, const std::string&) { calls.push_back("pre2"); });

  const nlohmann::json annotation = {{"k", 1}};
  // The result is true because openAnswer is still true. Pre-handlers return nothing and only
  // observe.
  EXPECT_TRUE(app.deliverOpenURL(URL::parse("share41://share"), "src", annotation));
  EXPECT_EQ(calls, (std::vector<std::string>{"pre1 share41://share", "pre2", "open share41://share from src {\"k\":1}"}));

  // The delegate's answer is the one returned; without a URL only the delegate is asked.
  calls.clear();
  delegate->openAnswer = false;
  // With no URL the expected list holds only the delegate's entry, so the pre-handlers are
  // skipped. The source is empty, hence the two spaces in "from  null".
  EXPECT_FALSE(app.deliverOpenURL(std::nullopt, "", nullptr));
  EXPECT_EQ(calls, std::vector<std::string>{"open (none) from  null"});

  // Without a delegate nobody answers yes.
  app.setDelegate(nullptr);
  // With no delegate the result is false, even for a valid URL.
  EXPECT_FALSE(app.deliverOpenURL(URL::parse("share41://share"), "", nullptr));
}

TEST_F(ApplicationTest, StatusBarFrameFollowsVisibility) {
  // While shown, the bar is 375 wide and 20 high at the top of the screen. Hidden, its frame is
  // the empty Rect.
  EXPECT_EQ(app.statusBarFrame(), (Rect{0, 0, 375, 20}));
  app.setStatusBarHidden(true);
  EXPECT_EQ(app.statusBarFrame(), Rect{});
  app.setStatusBarStyle(StatusBarStyle::LightContent, true);
  EXPECT_EQ(app.statusBarStyle(), StatusBarStyle::LightContent);
  app.setApplicationIconBadgeNumber(3);
  EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
}

// Only a call that changes the current value posts. The default style and a shown bar are the
// starting values, so the first two calls post nothing. LightContent posts once, the first hide
// posts once and the repeated hide posts nothing: 2 in all.
TEST_F(ApplicationTest, EachRealStatusBarChangeIsAnnounced) {
  int announced = 0;
  Observation o = NotificationCenter::defaultCenter().observe(kApplicationStatusBarDidChangeNotification,
                                                              [&](const Notification&) { ++announced; });
  app.setStatusBarStyle(StatusBarStyle::Default);
  app.setStatusBarHidden(false);
  EXPECT_EQ(announced, 0);
  app.setStatusBarStyle(StatusBarStyle::LightContent);
  app.setStatusBarHidden(true);
  app.setStatusBarHidden(true);
  EXPECT_EQ(announced, 2);
}

// Can open only the http scheme. openURL records every URL it is given, even one it cannot open,
// and returns canOpenURL's answer.
class FakeOpener : public URLOpener {
 public:
  std::vector<std::string> opened;
  bool canOpenURL(const URL& url) override { return url.scheme() == "http"; }
  bool openURL(const URL& url) override {
    opened.push_back(url.absoluteString());
    return canOpenURL(url);
  }
};

TEST_F(ApplicationTest, OpeningURLsGoesThroughTheInstalledOpener) {
  const URL page = URL::parse("http://example.test/").value();
  // With no opener installed, both calls answer false.
  EXPECT_FALSE(app.canOpenURL(page));
  EXPECT_FALSE(app.openURL(page));

  auto opener = std::make_shared<FakeOpener>();
  {
    // Installs the opener for this block only; after the block, canOpenURL answers false again.
    testsupport::ScopedURLOpener useOpener(opener);
    EXPECT_TRUE(app.canOpenURL(page));
    EXPECT_TRUE(app.openURL(page));
    // The odd scheme still reaches the opener and is recorded, but the answer is false.
    EXPECT_FALSE(app.openURL(URL::parse("weird://x").value()));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"http://example.test/", "weird://x"}));
  }
  EXPECT_FALSE(app.canOpenURL(page));
}

TEST_F(ApplicationTest, DefaultRegistrarRecordsRegistrationsAndTokensReachTheDelegate) {
  UserNotificationSettings settings;
  // The types are bit flags, combined with OR into one value.
  settings.types = kUserNotificationTypeBadge | kUserNotificationTypeSound | kUserNotificationTypeAlert;
  settings.categories.push_back({"INVITE_CATEGORY", {{0, {{"ACCEPT_IDENTIFIER", "Accept"}}}}});
  app.registerUserNotificationSettings(settings);
  app.registerForRemoteNotifications();
  app.registerForRemoteNotificationTypes(7);

  // The default registrar is a RecordingNotificationRegistrar. It keeps each registration call in
  // order, with its arguments.
  auto* registrar = dynamic_cast<RecordingNotificationRegistrar*>(&app.remoteNotificationRegistrar());
  ASSERT_NE(registrar, nullptr);
  ASSERT_EQ(registrar->calls().size(), 3u);
  using Kind = RecordingNotificationRegistrar::Call::Kind;
  EXPECT_EQ(registrar->calls()[0].kind, Kind::UserNotificationSettings);
  EXPECT_EQ(registrar->calls()[0].settings, settings);
  EXPECT_EQ(registrar->calls()[1].kind, Kind::RemoteNotifications);
  EXPECT_EQ(registrar->calls()[2].kind, Kind::RemoteNotificationTypes);
  EXPECT_EQ(registrar->calls()[2].types, 7u);

  app.setDelegate(delegate);
  // A 32-byte token reaches the delegate, which records only its size.
  app.deliverDeviceToken(std::vector<std::uint8_t>(32, 1));
  EXPECT_EQ(calls, std::vector<std::string>{"token 32"});
}

class CountingController : public ViewController {
 public:
  int warnings = 0;
  void didReceiveMemoryWarning() override { ++warnings; }
};

TEST_F(ApplicationTest, MemoryWarningReachesDelegateControllersAndObservers) {
  app.setDelegate(delegate);
  auto window = Window::create({0, 0, 100, 100});
  auto root = std::make_shared<CountingController>();
  auto presented = std::make_shared<CountingController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // The second controller is presented from the root rather than installed in the window, yet the
  // warning still reaches it.
  root->presentViewController(presented, false);
  auto observed = record(kApplicationDidReceiveMemoryWarningNotification);

  app.simulateMemoryWarning();
  // The delegate hears first, then the notification is posted with a null userInfo.
  EXPECT_EQ(calls, (std::vector<std::string>{"memory warning",
                                             std::string(kApplicationDidReceiveMemoryWarningNotification) + " null"}));
  EXPECT_EQ(root->warnings, 1);
  EXPECT_EQ(presented->warnings, 1);
}

// The face of the test, which notes the alert body of each local notification it shows or withdraws.
class NotificationFace : public ForwardingFace {
 public:
  void presentLocalNotification(const LocalNotification& n) override { shown.push_back(n.alertBody); }
  void withdrawLocalNotification(const LocalNotification& n) override { withdrawn.push_back(n.alertBody); }
  std::vector<std::string> shown;
  std::vector<std::string> withdrawn;
};

// Keeps the alert body of each local notification it receives.
class LocalDelegate : public ApplicationDelegate {
 public:
  std::vector<std::string> bodies;
  void applicationDidReceiveLocalNotification(Application&, const LocalNotification& n) override {
    bodies.push_back(n.alertBody);
  }
};

TEST_F(ApplicationTest, ScheduledLocalNotificationFiresLaterUnlessReset) {
  // While the application is active, the delegate hears of a notification as it fires.
  app.didBecomeActive();
  auto local = std::make_shared<LocalDelegate>();
  app.setDelegate(local);
  auto face = std::make_shared<NotificationFace>();
  ScopedFace installed(face);
  // A reference to the face's vector, so it shows later presentations without being read again.
  const std::vector<std::string>& shown = face->shown;
  LocalNotification notification;
  notification.alertBody = "hello";
  // Due 20 ms from now. The delegate hears nothing until the main queue is pumped.
  notification.fireDate = std::chrono::system_clock::now() + std::chrono::milliseconds(20);
  app.scheduleLocalNotification(notification);
  EXPECT_TRUE(local->bodies.empty());
  // runMainUntil pumps the main queue until the predicate holds or 2 seconds pass, and reports
  // which happened.
  EXPECT_TRUE(runMainUntil([&] { return !local->bodies.empty(); }, std::chrono::seconds(2)));
  EXPECT_EQ(local->bodies, std::vector<std::string>{"hello"});
  EXPECT_EQ(shown, std::vector<std::string>{"hello"});

  app.scheduleLocalNotification(notification);  // its fire date has passed: the next turn
  // Reset drops the pending notification. Setting the delegate again and draining the queue shows
  // it never fires: bodies stays at one.
  app.reset();
  app.setDelegate(local);
  runMainUntilIdle();
  EXPECT_EQ(local->bodies.size(), 1u);
}

TEST_F(ApplicationTest, ACancelledNotificationNeverFiresAndAFiredOneSetsTheBadge) {
  // While the application is active, the delegate hears of a notification as it fires.
  app.didBecomeActive();
  auto local = std::make_shared<LocalDelegate>();
  app.setDelegate(local);
  auto face = std::make_shared<NotificationFace>();
  ScopedFace installed(face);
  const std::vector<std::string>& withdrawn = face->withdrawn;
  auto badges = record(kApplicationIconBadgeNumberDidChangeNotification);

  LocalNotification cancelled;
  cancelled.alertBody = "cancelled";
  cancelled.fireDate = std::chrono::system_clock::now() + std::chrono::milliseconds(10);
  // A copy, so both notifications share the same fire date.
  LocalNotification kept = cancelled;
  kept.alertBody = "kept";
  kept.applicationIconBadgeNumber = 2;
  app.scheduleLocalNotification(cancelled);
  app.scheduleLocalNotification(kept);
  EXPECT_EQ(app.scheduledLocalNotifications().size(), 2u);
  // Cancelling removes only the matching notification and asks the face to withdraw it.
  app.cancelLocalNotification(cancelled);
  EXPECT_EQ(app.scheduledLocalNotifications(), std::vector<LocalNotification>{kept});
  EXPECT_EQ(withdrawn, std::vector<std::string>{"cancelled"});

  EXPECT_TRUE(runMainUntil([&] { return !local->bodies.empty(); }, std::chrono::seconds(2)));
  // After kept fires, the remaining queued work is drained, so a firing of the cancelled one would
  // show up here.
  runMainUntilIdle();
  EXPECT_EQ(local->bodies, std::vector<std::string>{"kept"});
  EXPECT_TRUE(app.scheduledLocalNotifications().empty());
  // Firing kept applies its badge number 2 and posts one badge-change notification.
  EXPECT_EQ(app.applicationIconBadgeNumber(), 2);
  // Set to what it already is, the badge posts nothing.
  app.setApplicationIconBadgeNumber(2);
  EXPECT_EQ(calls, std::vector<std::string>{std::string(kApplicationIconBadgeNumberDidChangeNotification) + " null"});
}

TEST_F(ApplicationTest, TheStateFollowsTheLifeCycle) {
  // The life cycle goes Inactive, then Active after launch. willResignActive gives Inactive,
  // didEnterBackground gives Background, and willEnterForeground gives Inactive again. reset also
  // returns to Inactive.
  EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
  app.launch(delegate, nlohmann::json::object());
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);
  app.willResignActive();
  EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
  app.didEnterBackground();
  EXPECT_EQ(app.applicationState(), ApplicationState::Background);
  app.willEnterForeground();
  EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
  app.didBecomeActive();
  EXPECT_EQ(app.applicationState(), ApplicationState::Active);
  app.reset();
  EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
}

}  // namespace
}  // namespace platform
