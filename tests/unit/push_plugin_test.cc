// The push bridge service: its answers, its observers, its start of the push client and its
// registration with the system.

#include <gtest/gtest.h>

#include "app/system_event_relays.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::LogCapture;
using shell::CommandStatus;
using Kind = platform::RecordingNotificationRegistrar::Call::Kind;

// Adds nothing to the shared push test base beyond a fixture name of its own.
class PushPluginTest : public PushTest {};

TEST_F(PushPluginTest, GetTokenAnswersNullTextBeforeATokenAndTheTokenAfterItKeepingTheCallback) {
  auto plugin = makePlugin();
  plugin->runAction("getToken", command("getToken", json::array(), "Push1"));
  postToken(kToken);
  plugin->runAction("getToken", command("getToken", json::array(), "Push2"));

  const auto before = delegate_->resultsFor("Push1");
  const auto after = delegate_->resultsFor("Push2");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  // Before any token, getToken answers the text "(null)" rather than a JSON null, and it keeps the
  // callback.
  EXPECT_EQ(before[0].toJSON(), (json{{"status", 1}, {"message", "(null)"}, {"keepCallback", true}}));
  EXPECT_EQ(after[0].toJSON(), (json{{"status", 1}, {"message", kToken}, {"keepCallback", true}}));
}

TEST_F(PushPluginTest, RegisterPushWithoutAnyTokenAnswersOneAtOnceThenNineFromTheClient) {
  auto plugin = makePlugin();
  // Drains the start's work, so its lines and calls stay out of the capture below.
  platform::runMainUntilIdle();
  LogCapture log;
  plugin->runAction("registerPush", command("registerPush", json::array({"alice"}), "Push3"));

  // The client's answer never comes inside the call.
  ASSERT_EQ(delegate_->resultsFor("Push3").size(), 1u);
  // The early answer is a plain success that does not keep the callback.
  EXPECT_EQ(delegate_->resultsFor("Push3")[0].toJSON(), (json{{"status", 1}, {"message", nullptr}, {"keepCallback", false}}));
  platform::runMainUntilIdle();
  const auto answers = delegate_->resultsFor("Push3");
  ASSERT_EQ(answers.size(), 2u);
  // The second answer is the client's failure, since there is no token to register.
  EXPECT_EQ(answers[1].status(), CommandStatus::Error);
  EXPECT_EQ(answers[1].message(), nullptr);
  // indexOf gives a negative value for a missing line, so the chained check needs all four lines
  // present and in this order: request, account, result, error.
  const long request = log.indexOf("[ZqPushPlugin] registerPush: account = alice, token = (null)");
  const long account = log.indexOf("[ZqPushPlugin] set account:alice");
  const long result = log.indexOf("[ZqPushPlugin] registerDevice result = (null)");
  const long error = log.indexOf("[ZqPushPlugin] registerPush error");
  EXPECT_TRUE(request >= 0 && request < account && account < result && result < error) << request << account << result << error;
}

TEST_F(PushPluginTest, AnAccountThatIsNotANonEmptyTextSetsNone) {
  StandIn& standIn = startStandIn();
  auto plugin = makePlugin();
  postToken(kToken);
  // A null, an empty text, a number, an array and an object: none of them may set an account.
  const json accounts[] = {nullptr, "", 5, json::array({"alice"}), json{{"name", "alice"}}};
  int call = 0;
  for (const json& account : accounts) {
    SCOPED_TRACE(account.dump());
    LogCapture log;
    const std::string callbackId = "Push" + std::to_string(++call);
    plugin->runAction("registerPush", command("registerPush", json::array({account}), callbackId));
    ASSERT_TRUE(waitFor([&] { return !delegate_->resultsFor(callbackId).empty(); }));
    // With a token on hand the only answer is the client's, so exactly one is expected.
    EXPECT_EQ(delegate_->resultsFor(callbackId).size(), 1u) << "with a token there is no early answer";
    EXPECT_EQ(delegate_->resultsFor(callbackId)[0].status(), CommandStatus::Ok);
    for (const auto& line : log.lines()) EXPECT_FALSE(line.starts_with("[ZqPushPlugin] set account:")) << line;
    // value returns null both when the record has no account key and when that key holds null.
    EXPECT_EQ(standIn.device(kToken).value("account", json()), nullptr);
  }

  // By contrast, a non-empty text does set the account on the device record.
  plugin->runAction("registerPush", command("registerPush", json::array({"alice"}), "PushAlice"));
  ASSERT_TRUE(waitFor([&] { return !delegate_->resultsFor("PushAlice").empty(); }));
  EXPECT_EQ(delegate_->resultsFor("PushAlice")[0].status(), CommandStatus::Ok);
  EXPECT_EQ(standIn.device(kToken).value("account", json()), "alice");
}

TEST_F(PushPluginTest, GetLaunchInfoAnswersTheStoredLaunchOptionsOrNoMessage) {
  auto plugin = makePlugin();
  const json fromNotification = {{platform::kLaunchOptionsRemoteNotificationKey, {{"aps", {{"alert", "hi"}}}}}};
  const std::pair<json, json> cases[] = {
      {nullptr, nullptr}, {json::object(), nullptr}, {fromNotification, fromNotification}};
  int call = 0;
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(options.dump());
    // The launch options are set through a static setter, not through the plugin object.
    plugins::PushPlugin::setLaunchOptions(options);
    const std::string callbackId = "Push" + std::to_string(++call);
    plugin->runAction("getLaunchInfo", command("getLaunchInfo", json::array(), callbackId));
    const auto answers = delegate_->resultsFor(callbackId);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status(), CommandStatus::Ok);
    EXPECT_EQ(answers[0].message(), message);
    EXPECT_FALSE(answers[0].keepCallback());
  }
}

TEST_F(PushPluginTest, OnlyTheLastListenerHearsNotificationsAndATypeOfTheNotificationWins) {
  auto plugin = makePlugin();
  // Before any listener the observer logs its line and hands the notification to the client, and the
  // message is dropped without a word.
  push::PushSettings::shared().setDebugMode(true);
  {
    LogCapture early;
    platform::NotificationCenter::defaultCenter().post(plugins::kPushReceivedNotification, json{{"early", 1}});
    EXPECT_EQ(early.lines(),
              (std::vector<std::string>{
                  R"([ZqPushPlugin] receive notification: {name = PushReceivedNotification; object = {"early":1}})",
                  R"(push: handling notification {"early":1})"}));
  }
  push::PushSettings::shared().setDebugMode(false);
  plugin->runAction("addListener", command("addListener", json::array(), "Push1"));
  // The second addListener replaces the first, so only Push2 hears what follows.
  plugin->runAction("addListener", command("addListener", json::array(), "Push2"));
  EXPECT_TRUE(delegate_->results.empty()) << "addListener itself answers nothing";

  LogCapture log;
  // This notification has no type and is answered with "type":"message" added; the next keeps its
  // own "coupon".
  platform::NotificationCenter::defaultCenter().post(plugins::kPushReceivedNotification,
                                                     json{{"aps", {{"alert", "a"}}}, {"k", 1}});
  platform::NotificationCenter::defaultCenter().post(plugins::kPushReceivedNotification,
                                                     json{{"type", "coupon"}, {"k", 2}});
  EXPECT_TRUE(delegate_->resultsFor("Push1").empty());
  const auto messages = delegate_->resultsFor("Push2");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message(), (json{{"type", "message"}, {"aps", {{"alert", "a"}}}, {"k", 1}}));
  EXPECT_EQ(messages[1].message(), (json{{"type", "coupon"}, {"k", 2}}));
  for (const auto& message : messages) {
    EXPECT_EQ(message.status(), CommandStatus::Ok);
    EXPECT_TRUE(message.keepCallback());
  }
  // The logged object lists its keys in sorted order, k before type, whatever order the
  // notification was built in.
  EXPECT_TRUE(log.contains(R"([ZqPushPlugin] receive notification: {name = PushReceivedNotification; object = {"k":2,"type":"coupon"}})"));
}

TEST_F(PushPluginTest, TheAccessIdKeepsANumbersLowBitsAndStopsATextAtTheLargestIntAndTheKeyIsHidden) {
  struct Case {
    std::string plist;
    const char* logLine;
  };
  // 2200000000 fits in 32 unsigned bits and is logged unchanged; the same digits as text stop at
  // 2147483647; -1 keeps its low 32 bits, 4294967295; a missing or array value gives 0; an empty
  // key logs as zero characters.
  const Case cases[] = {
      {infoPlist("<integer>2200000000</integer>", "<string>0123456789abcdef0123</string>"),
       "[ZqPushPlugin] starting with access id: 2200000000, access key: <hidden, 20 characters>"},
      {infoPlist("<string>2200000000</string>", "<string>0123456789abcdef0123</string>"),
       "[ZqPushPlugin] starting with access id: 2147483647, access key: <hidden, 20 characters>"},
      {infoPlist("<integer>-1</integer>", nullptr),
       "[ZqPushPlugin] starting with access id: 4294967295, access key: (null)"},
      {infoPlist(nullptr, nullptr, false), "[ZqPushPlugin] starting with access id: 0, access key: (null)"},
      {infoPlist("<array/>", "<string></string>"), "[ZqPushPlugin] starting with access id: 0, access key: <hidden, 0 characters>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logLine);
    // The plist is written before the plugin is made, because the plugin logs its start line while
    // it is being created.
    writeInfoPlist(c.plist);
    LogCapture log;
    auto plugin = makePlugin();
    EXPECT_TRUE(log.contains(c.logLine));
    // No line may contain the key's text; only its length is logged.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(kAccessKey), std::string::npos) << line;
  }

  auto plugin = makePlugin();
  // 3000000000 as a number is logged unchanged and as text stops at 2147483647; " 42abc" reads as
  // 42 and 12.9 as 12; an object gives 0, and a null key logs as (null).
  const std::pair<json, const char*> arguments[] = {
      {json::array({3000000000u, "key"}), "[ZqPushPlugin] starting with access id: 3000000000, access key: <hidden, 3 characters>"},
      {json::array({"3000000000", nullptr}), "[ZqPushPlugin] starting with access id: 2147483647, access key: (null)"},
      {json::array({" 42abc", "k"}), "[ZqPushPlugin] starting with access id: 42, access key: <hidden, 1 character>"},
      {json::array({12.9, "k"}), "[ZqPushPlugin] starting with access id: 12, access key: <hidden, 1 character>"},
      {json::array({json::object(), "k"}), "[ZqPushPlugin] starting with access id: 0, access key: <hidden, 1 character>"},
  };
  for (const auto& [args, line] : arguments) {
    SCOPED_TRACE(args.dump());
    LogCapture log;
    plugin->runAction("setAccessInfo", command("setAccessInfo", args, "Push9"));
    EXPECT_TRUE(log.contains(line));
  }
  EXPECT_TRUE(delegate_->resultsFor("Push9").empty()) << "setAccessInfo never answers";
}

TEST_F(PushPluginTest, EnableDebugSwitchesTheClientsOutputAndKeepsItsCallback) {
  auto plugin = makePlugin();
  // A mix of booleans, numbers, null and texts, each paired with the debug mode it must leave
  // behind.
  const std::pair<json, bool> cases[] = {{true, true}, {"0", false}, {"yes", true}, {1, true}, {nullptr, false},
                                         {"false", false}, {" +007", true}};
  for (const auto& [argument, on] : cases) {
    SCOPED_TRACE(argument.dump());
    // Cleared each round, so results[0] is this round's answer.
    delegate_->results.clear();
    plugin->runAction("enableDebug", command("enableDebug", json::array({argument}), "Push1"));
    EXPECT_EQ(push::PushSettings::shared().debugMode(), on);
    ASSERT_EQ(delegate_->results.size(), 1u);
    EXPECT_EQ(delegate_->results[0].second.toJSON(), (json{{"status", 1}, {"message", nullptr}, {"keepCallback", true}}));
  }
}

TEST_F(PushPluginTest, TheStartClearsTheBadgeAtOnceAndRegistersWithTheSystemByVersionOnALaterTurn) {
  const platform::UserNotificationAction accept{"ACCEPT_IDENTIFIER", "Accept", 0, false, false};
  // The expected category holds the accept action under both context keys, 0 and 1.
  const platform::UserNotificationCategory invite{"INVITE_CATEGORY", {{0, {accept}}, {1, {accept}}}};
  struct Case {
    const char* version;
    std::vector<const char*> lines;
    std::vector<Kind> calls;
  };
  const Case cases[] = {
      {"7.1.2",
       {"[HwbZqPushPlugin] register notification", "[HwbZqPushPlugin] register under ios 8"},
       {Kind::RemoteNotificationTypes}},
      {"8.0", {"[HwbZqPushPlugin] register notification", "[HwbZqPushPlugin] register ios 8"},
       {Kind::UserNotificationSettings, Kind::RemoteNotifications}},
      {"10.3", {"[HwbZqPushPlugin] register notification", "[HwbZqPushPlugin] register ios 8"},
       {Kind::UserNotificationSettings, Kind::RemoteNotifications}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Below 8 the older registration path makes one call; 8.0 and 10.3 both take the newer path,
    // with two calls.
    platform::Settings::shared().setOverride("system_version", c.version);
    registrar().clear();
    platform::Application::shared().setApplicationIconBadgeNumber(5);
    LogCapture log;
    auto plugin = makePlugin();
    // The badge is cleared while the plugin is being made, before any registration call.
    EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 0);
    EXPECT_TRUE(registrar().calls().empty());
    platform::runMainUntilIdle();

    std::vector<std::string> registration;
    for (const auto& line : log.lines()) {
      if (line.starts_with("[HwbZqPushPlugin]")) registration.push_back(line);
    }
    EXPECT_EQ(registration, std::vector<std::string>(c.lines.begin(), c.lines.end()));
    std::vector<Kind> kinds;
    for (const auto& call : registrar().calls()) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, c.calls);
    const auto& first = registrar().calls().at(0);
    // The first call carries the types value 7 on every version.
    EXPECT_EQ(first.types, 7u);
    // Only the settings call carries categories, so they are checked only on the newer path.
    if (first.kind == Kind::UserNotificationSettings) {
      EXPECT_EQ(first.settings.categories, std::vector<platform::UserNotificationCategory>{invite});
    }
  }
}

TEST_F(PushPluginTest, ATokenErrorIsOnlyLoggedAndTheTokenStays) {
  auto plugin = makePlugin();
  postToken(kToken);
  LogCapture log;
  platform::NotificationCenter::defaultCenter().post(
      app::kRemoteTokenErrorNotification, platform::Error{"RemoteNotificationErrorDomain", 3010, "no channel", nullptr});
  // The error is only logged, as this single line with its domain, code and text.
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "[ZqPushPlugin]Error: {name = RemoteTokenErrorNotification; object = Error "
                             "Domain=RemoteNotificationErrorDomain Code=3010 \"no channel\"}"});
  EXPECT_EQ(plugin->deviceToken(), kToken);
  EXPECT_TRUE(delegate_->results.empty());
}

TEST_F(PushPluginTest, TheTestNotificationIsScheduledTenSecondsAheadAndNeverAnswered) {
  auto plugin = makePlugin();
  // The fire date must fall between before plus ten seconds and the time right after the call plus
  // ten seconds.
  const auto before = std::chrono::system_clock::now();
  plugin->runAction("addLocalNotification", command("addLocalNotification", json::array(), "Push1"));
  const auto scheduled = platform::Application::shared().scheduledLocalNotifications();
  ASSERT_EQ(scheduled.size(), 1u);
  const platform::LocalNotification& notification = scheduled[0];
  ASSERT_TRUE(notification.fireDate);
  EXPECT_GE(*notification.fireDate, before + 10s);
  EXPECT_LE(*notification.fireDate, std::chrono::system_clock::now() + 10s);
  EXPECT_EQ(notification.alertBody, "测试本地推送");
  EXPECT_EQ(notification.applicationIconBadgeNumber, 2);
  EXPECT_EQ(notification.alertAction, "确定") << "no localised text for it in the test bundle";
  EXPECT_EQ(notification.userInfo, (json{{"clockID", "myid"}}));
  EXPECT_EQ(notification.soundName, platform::kLocalNotificationDefaultSoundName);
  // Running the loop afterwards shows that no late answer comes either.
  platform::runMainUntilIdle();
  EXPECT_TRUE(delegate_->results.empty());
}

TEST_F(PushPluginTest, TagsAndUnregistrationAnswerFromTheService) {
  StandIn& standIn = startStandIn();
  auto plugin = makePlugin();
  // Without a registration the client refuses at once, on a later turn.
  plugin->runAction("setTag", command("setTag", json::array({"news"}), "Push1"));
  plugin->runAction("unRegisterPush", command("unRegisterPush", json::array(), "Push2"));
  EXPECT_TRUE(delegate_->results.empty());
  platform::runMainUntilIdle();
  EXPECT_EQ(delegate_->resultsFor("Push1").at(0).status(), CommandStatus::Error);
  EXPECT_EQ(delegate_->resultsFor("Push2").at(0).status(), CommandStatus::Error);

  postToken(kToken);
  // Waits for the first answer and returns only its status.
  auto answerOf = [&](const std::string& action, const json& args, const std::string& callbackId) {
    plugin->runAction(action, command(action, args, callbackId));
    EXPECT_TRUE(waitFor([&] { return !delegate_->resultsFor(callbackId).empty(); }));
    return delegate_->resultsFor(callbackId).at(0).status();
  };
  EXPECT_EQ(answerOf("registerPush", json::array({nullptr}), "Push3"), CommandStatus::Ok);
  EXPECT_EQ(answerOf("setTag", json::array({"news"}), "Push4"), CommandStatus::Ok);
  EXPECT_EQ(answerOf("setTag", json::array({"sport"}), "Push5"), CommandStatus::Ok);
  EXPECT_EQ(answerOf("deleteTag", json::array({"news"}), "Push6"), CommandStatus::Ok);
  // An empty tag is refused.
  EXPECT_EQ(answerOf("setTag", json::array({""}), "Push7"), CommandStatus::Error);
  // Setting news, setting sport and then deleting news leaves only sport on the device record.
  EXPECT_EQ(standIn.device(kToken).value("tags", json()), json::array({"sport"}));

  LogCapture log;
  EXPECT_EQ(answerOf("unRegisterPush", json::array(), "Push8"), CommandStatus::Ok);
  EXPECT_TRUE(log.contains("[ZqPushPlugin] deregisterpush success"));
  // Unregistering removes the device record, marks the client unregistered and ends with an
  // Unregister call to the system.
  EXPECT_EQ(standIn.device(kToken), nullptr);
  EXPECT_TRUE(push::PushClient::shared().isUnregistered());
  EXPECT_EQ(registrar().calls().back().kind, Kind::Unregister);
}

}  // namespace
