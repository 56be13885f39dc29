// The push client against the push service stand-in on loopback, and against services that answer
// badly.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/log.h"
#include "platform/push/push_store.h"
#include "platform/ui/face.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::LogCapture;

class PushClientTest : public PushTest {
 protected:
  // Becoming active here matters: an active application hands each arriving notification straight
  // to its delegate, which is what the tests read from received->remoteNotifications; while
  // inactive it is shown on the desktop instead.
  void SetUp() override {
    PushTest::SetUp();
    application.setDelegate(received);
    application.didBecomeActive();
  }

  // Runs a call that takes two completions; the answer: true for success, false for error.
  template <typename Call>
  bool outcome(Call call) {
    // Shared with the completions, which may still run after a failed wait has returned.
    struct Answers {
      std::optional<bool> answer;
      // Counts every completion that ran, so a call that completes twice, or calls both success
      // and error, is caught below.
      int count = 0;
    };
    const auto answers = std::make_shared<Answers>();
    call(
        [answers] {
          answers->answer = true;
          ++answers->count;
        },
        [answers] {
          answers->answer = false;
          ++answers->count;
        });
    // Completions must be asynchronous, so the answer has to be still empty right after the call
    // returns.
    EXPECT_FALSE(answers->answer) << "a completion ran inside the call";
    EXPECT_TRUE(waitFor([&] { return answers->answer.has_value(); }));
    // The main loop is drained after the first answer so that any second completion gets its turn
    // before the count is checked.
    platform::runMainUntilIdle();
    EXPECT_EQ(answers->count, 1);
    // If the wait timed out, the answer is empty and counts as failure instead of throwing from
    // value().
    return answers->answer.value_or(false);
  }
  // The token may be nullopt; the record test uses that to register again with the token the
  // client kept.
  bool registerToken(const std::optional<std::string>& token) {
    return outcome([&](auto success, auto error) { client.registerDevice(token, success, error); });
  }
  // Counts whole-line matches only, for checks that a report was logged exactly once.
  static long countLines(const LogCapture& log, const std::string& line) {
    const auto lines = log.lines();
    return std::count(lines.begin(), lines.end(), line);
  }

  // References to the shared instances; tests call resetForTesting on the client when they need it
  // to start over.
  push::PushClient& client = push::PushClient::shared();
  platform::Application& application = platform::Application::shared();
  // Tests clear this before each send so that element 0 is the newest delivery.
  std::shared_ptr<RecordingAppDelegate> received = std::make_shared<RecordingAppDelegate>();
};

// Sends by token, by account and by tag in turn; each route must reach this one device, and the
// message id in the service's reply must appear under the service entry of the delivered userInfo.
TEST_F(PushClientTest, RegistersSetsATagAndReceivesANotificationOverItsConnection) {
  StandIn& standIn = startStandIn();
  client.start(7, "key");
  client.setAccount("alice");
  EXPECT_TRUE(registerToken(std::string(kToken)));
  EXPECT_TRUE(outcome([&](auto success, auto error) { client.setTag("news", success, error); }));
  // The service's device record reads connected only once the client's connection is up, so the
  // comparison waits for it.
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
  EXPECT_EQ(standIn.device(kToken), (json{{"token", kToken}, {"account", "alice"}, {"tags", {"news"}}, {"connected", true}}));

  const std::pair<const char*, const char*> targets[] = {{"token", kToken}, {"account", "alice"}, {"tag", "news"}};
  for (const auto& [kind, name] : targets) {
    SCOPED_TRACE(kind);
    // Cleared each round so that element 0 belongs to this round's send.
    received->remoteNotifications.clear();
    const auto [status, reply] = standIn.request("POST", "/send", {{kind, name}, {"notification", {{"aps", {{"alert", "hi"}}}}}});
    EXPECT_EQ(status, 200u);
    // One device reached over a live connection; a device with no connection is counted as waiting
    // instead.
    EXPECT_EQ(reply.value("delivered", 0), 1);
    ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
    const json& userInfo = received->remoteNotifications[0];
    EXPECT_EQ(userInfo["aps"], (json{{"alert", "hi"}}));
    EXPECT_EQ(userInfo[push::kServiceEntry][push::kKeyMessageId], reply["msgid"]);
  }
  // Nobody has this tag: the service says so and nothing arrives.
  EXPECT_EQ(standIn.request("POST", "/send", {{"tag", "sport"}, {"notification", json::object()}}).first, 404u);
}

// A message sent before any client runs is held by the service and handed over once the client
// starts and registers the same token.
TEST_F(PushClientTest, ANotificationForADeviceWithoutAConnectionWaitsForIt) {
  StandIn& standIn = startStandIn();
  // Registers the token directly with the service, with no client involved, so the device exists
  // but has no connection.
  ASSERT_EQ(standIn.request("POST", "/register", {{"accessid", 7}, {"accesskey", "k"}, {"token", kToken}}).first, 200u);
  const auto [status, reply] = standIn.request("POST", "/send", {{"token", kToken}, {"notification", {{"k", 1}}}});
  EXPECT_EQ(status, 200u);
  // Counted as waiting, not delivered, because no connection carries this token yet.
  EXPECT_EQ(reply.value("waiting", 0), 1);
  EXPECT_TRUE(received->remoteNotifications.empty());

  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
  EXPECT_EQ(received->remoteNotifications[0]["k"], 1);
}

// After the service stops, the client keeps retrying; once the service is back on the same port,
// the client reconnects without further action and messages reach it again.
TEST_F(PushClientTest, ReconnectsWhenTheServiceComesBackAndStillReceives) {
  const int port = startStandIn().port();
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));

  // Capture begins before the stop so that the failed-connect line logged while the service is
  // away is seen.
  LogCapture log;
  stopStandIn();
  ASSERT_TRUE(waitFor([&] { return !client.isConnected(); }));
  // Tried at least once while the service was away, then again once it is back on the same port.
  ASSERT_TRUE(waitFor([&] {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [](const auto& line) { return line.starts_with("push: cannot connect to the push service"); });
  }));
  // Restarted on the old port because the client keeps retrying the address it was given.
  StandIn& back = startStandIn(port);
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
  back.request("POST", "/send", {{"token", kToken}, {"notification", {{"k", 1}}}});
  ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
  EXPECT_EQ(received->remoteNotifications[0]["k"], 1);
}

// Each bad reply fails registration with its own logged reason and leaves the stored token as it
// was after the first, good registration.
TEST_F(PushClientTest, ABadOrMissingAnswerFailsTheCallAndChangesNothingStored) {
  foundation_test::LoopbackServer service;
  // Points the client at a plain loopback server whose reply each case sets by route.
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url("/push"));
  client.start(7, "key");
  service.route("/push/register", {200, R"({"ok":true})"});
  // A good first registration writes the record that the failing ones must leave alone.
  ASSERT_TRUE(registerToken(std::string(kToken)));

  struct Case {
    foundation_test::LoopbackServer::Reply reply;
    const char* logLine;
  };
  const Case cases[] = {
      {{200, "garbage"}, "push: registration failed: the reply is not JSON"},
      {{200, "[1]"}, "push: registration failed: the reply is not a JSON object"},
      {{200, R"({"ok":false})"}, "push: registration failed: the reply does not say ok"},
      {{500, R"({"error":"down"})"}, "push: registration failed: status 500: down"},
      {{404, "<html>"}, "push: registration failed: status 404"},
      // The session stops reading at the client's limit.
      {{200, std::string(70000, ' ')}, "push: registration failed: no reply: The response is larger than the request allows."},
  };
  // Each case swaps in its reply on the same route; the 70000-byte body is over the client's reply
  // limit, so it fails with no reply rather than a parse error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logLine);
    service.route("/push/register", c.reply);
    LogCapture log;
    // Uses a token different from the stored one, so a wrongful write would show in the store
    // check at the end.
    EXPECT_FALSE(registerToken(std::string(64, 'a')));
    EXPECT_TRUE(log.contains(c.logLine));
  }
  // A service that is not there at all.
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, "http://127.0.0.1:1/push");
  // Nothing listens on port 1 on loopback, so the connection itself fails.
  EXPECT_FALSE(registerToken(std::string(64, 'a')));

  // The first registration is still the one on record.
  push::PushStore store(platform::AppDirectories::dataDirectory() / push::kPushStoreFileName);
  EXPECT_EQ(store.token(), kToken);
}

TEST_F(PushClientTest, TheRecordIsPrivateAndOutlivesTheClient) {
  startStandIn();
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(outcome([&](auto success, auto error) { client.unregisterDevice(success, error); }));
  // Unregistering is kept in the record, which the second start below reads back.
  EXPECT_TRUE(client.isUnregistered());

  struct stat info {};
  ASSERT_EQ(::stat((platform::AppDirectories::dataDirectory() / push::kPushStoreFileName).c_str(), &info), 0);
  // Only the owner may read or write the record file (mode 0600).
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A new process: the record says unregistered until it is prepared again, and the token is kept.
  client.resetForTesting({20ms, 200ms});
  // Starting again reads the record from disk, so the unregistered state carries over while no
  // connection is open.
  client.start(7, "key");
  EXPECT_TRUE(client.isUnregistered());
  EXPECT_FALSE(client.isConnected());
  bool prepared = false;
  // Preparation completes asynchronously: prepared stays false until the main loop runs.
  client.prepareReRegistration([&] { prepared = true; });
  EXPECT_FALSE(prepared);
  platform::runMainUntilIdle();
  EXPECT_TRUE(prepared);
  EXPECT_FALSE(client.isUnregistered());
  std::optional<std::string> registered;
  // With no token passed, registration falls back to the kept token and returns it.
  EXPECT_TRUE(outcome([&](auto success, auto error) { registered = client.registerDevice(std::nullopt, success, error); }));
  EXPECT_EQ(registered, kToken);
}

// A message's arrival is reported as received; any number of handlings after that make a single
// opened report; payloads with an id the connection never brought, or with no service entry, make
// none.
TEST_F(PushClientTest, EachMessageThatCameOverTheConnectionIsReportedOnceForEachWayItReachedTheUser) {
  StandIn& standIn = startStandIn();
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
  // From before the message: its arrival is reported at once.
  LogCapture log;
  const json sent = standIn.request("POST", "/send", {{"token", kToken}, {"notification", {{"aps", json::object()}}}}).second;
  ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
  const json userInfo = received->remoteNotifications[0];
  const std::string id = std::to_string(sent.value("msgid", 0));

  // Three handlings of the same message, in the foreground and after entering the background, must
  // still add only one opened report.
  client.handleNotification(userInfo);
  client.handleNotification(userInfo);
  application.didEnterBackground();
  client.handleNotification(userInfo);
  // The same entry with a number the connection never brought (a payload from a file, say), and a
  // notification that is not one of the service's own: neither is reported.
  json elsewhere = userInfo;
  elsewhere[push::kServiceEntry][push::kKeyMessageId] = 99;
  client.handleNotification(elsewhere);
  client.handleNotification(json{{"aps", json::object()}});
  // The log names the device by the first characters of its token.
  const std::string receivedLine = "push service: device 00112233... reports message " + id + " as received";
  const std::string openedLine = "push service: device 00112233... reports message " + id + " as opened";
  ASSERT_TRUE(waitFor([&] { return log.contains(receivedLine) && log.contains(openedLine); }));
  // Drains the loop after both lines appear, so a late duplicate would still be counted.
  platform::runMainUntilIdle();
  EXPECT_EQ(countLines(log, receivedLine), 1);
  EXPECT_EQ(countLines(log, openedLine), 1);
  const auto lines = log.lines();
  // Exactly two report lines in all, so neither the altered id nor the foreign payload was
  // reported.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("reports message") != std::string::npos; }), 2);
}

// Both services number their messages from 1, so the same id being reported twice shows that the
// client did not suppress it as already reported.
TEST_F(PushClientTest, AMessageIsReportedAgainAfterTheServiceRestartsAndNumbersFromOneAgain) {
  StandIn& first = startStandIn();
  const int port = first.port();
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));

  LogCapture log;
  const std::string reported = "push service: device 00112233... reports message 1 as received";
  auto sendAndHandle = [&](StandIn& standIn) {
    received->remoteNotifications.clear();
    // Each newly started service gives its first message id 1.
    EXPECT_EQ(standIn.request("POST", "/send", {{"token", kToken}, {"notification", json::object()}}).second.value("msgid", 0), 1);
    EXPECT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
    if (!received->remoteNotifications.empty()) client.handleNotification(received->remoteNotifications[0]);
  };
  sendAndHandle(first);
  ASSERT_TRUE(waitFor([&] { return countLines(log, reported) == 1; }));

  // The service's record of registrations is gone with it: the device registers again once it is back.
  stopStandIn();
  ASSERT_TRUE(waitFor([&] { return !client.isConnected(); }));
  StandIn& back = startStandIn(port);
  // Registers again because the restarted service has lost its record of the device.
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
  sendAndHandle(back);
  ASSERT_TRUE(waitFor([&] { return countLines(log, reported) == 2; }));
}

TEST_F(PushClientTest, AMessageThatIsNotANotificationIsLoggedAndSkipped) {
  // Four messages in order: not JSON, a JSON array, arrays nested 40 deep, and one valid object;
  // only the last is a notification.
  ScriptedService service({"not json", "[1]", std::string(40, '[') + std::string(40, ']'), R"({"k":"last"})"});
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url());
  LogCapture log;
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
  // Only the valid object reaches the delegate, so the three before it were dropped without ending
  // the connection.
  EXPECT_EQ(received->remoteNotifications, (std::vector<json>{json{{"k", "last"}}}));
  EXPECT_TRUE(log.contains("push: a message from the push service was ignored: not JSON"));
  EXPECT_TRUE(log.contains("push: a message from the push service was ignored: not a JSON object"));
  EXPECT_TRUE(log.contains("push: a message from the push service was ignored: nested deeper than 32"));
}

TEST_F(PushClientTest, TheReconnectionDelayStartsAgainOnlyAfterAValidMessage) {
  // Each case: what a service that drops every connection right after the handshake sends first, and
  // the delays the client waits before its next four tries.
  struct Case {
    const char* name;
    std::vector<std::string> messages;
    std::vector<long> delays;
  };
  // With no valid message the delay doubles from 20 ms (20, 40, 80, 160); a valid notification on
  // each connection sets it back to the first delay every time.
  const Case cases[] = {
      {"nothing", {}, {20, 40, 80, 160}},
      {"a message that is not a notification", {"not json"}, {20, 40, 80, 160}},
      {"a notification", {R"({"k":1})"}, {20, 20, 20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh client with short delays.
    client.resetForTesting({20ms, 200ms, 10s});
    ScriptedService service(c.messages, ScriptedService::AfterSending::Close);
    platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url());
    LogCapture log;
    client.start(7, "key");
    ASSERT_TRUE(registerToken(std::string(kToken)));
    // The delay is parsed from the number that follows this text in each log line.
    const std::string closed = " closed (code 1000); trying again in ";
    std::vector<long> delays;
    auto collect = [&] {
      delays.clear();
      for (const std::string& line : log.lines()) {
        const std::size_t at = line.find(closed);
        if (at != std::string::npos) delays.push_back(std::stol(line.substr(at + closed.size())));
      }
      // Returns true once enough delays have been logged; waitFor keeps calling it until then.
      return delays.size() >= c.delays.size();
    };
    ASSERT_TRUE(waitFor(collect));
    // Further retries may have logged more lines by now; only the first four are compared.
    delays.resize(c.delays.size());
    EXPECT_EQ(delays, c.delays);
    // Reset before this case's service is destroyed at the end of the iteration.
    client.resetForTesting({20ms, 200ms});
    platform::runMainUntilIdle();
  }
}

TEST_F(PushClientTest, AReportTheServiceDidNotConfirmIsMadeAgain) {
  // This service delivers one notification of its own and answers no report.
  ScriptedService service({R"({"pushservice":{"service":"s1","msgid":1}})"});
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url());
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return !received->remoteNotifications.empty(); }));
  LogCapture log;
  const std::string failed = "push: reporting a notification failed: status 404";
  // Each handling makes a new attempt, because a failed report is not counted as done.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    client.handleNotification(received->remoteNotifications[0]);
    ASSERT_TRUE(waitFor([&] { return countLines(log, failed) == attempt; }));
  }
}

// Keeps what the application asks the desktop to show.
class ShownNotifications : public platform::ForwardingFace {
 public:
  // Records only the alert body of each local notification shown.
  void presentLocalNotification(const platform::LocalNotification& notification) override {
    shown.push_back(notification.alertBody);
  }
  std::vector<std::string> shown;
};

TEST_F(PushClientTest, ANotificationIsShownOnTheDesktopOnlyWhileTheApplicationIsNotActive) {
  auto face = std::make_shared<ShownNotifications>();
  // Installed for the scope of the test, so that desktop notifications go to this recording face.
  platform::ScopedFace installed(face);
  StandIn& standIn = startStandIn();
  client.start(7, "key");
  ASSERT_TRUE(registerToken(std::string(kToken)));
  ASSERT_TRUE(waitFor([&] { return client.isConnected(); }));
  struct Case {
    bool active;
    json notification;
    std::vector<std::string> shown;
  };
  // The alert may be a string or an object with a body; either one is shown while inactive, and a
  // notification with no alert shows nothing.
  const Case cases[] = {
      {true, {{"aps", {{"alert", "while active"}}}}, {}},
      {false, {{"aps", {{"alert", "in the background"}}}}, {"in the background"}},
      {false, {{"aps", {{"alert", {{"body", "as an object"}}}}}}, {"as an object"}},
      {false, {{"k", "no alert"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notification.dump());
    // The application's state is set before each send, since it decides between the delegate and
    // the desktop.
    if (c.active) application.didBecomeActive(); else application.didEnterBackground();
    face->shown.clear();
    received->remoteNotifications.clear();
    LogCapture log;
    const json sent = standIn.request("POST", "/send", {{"token", kToken}, {"notification", c.notification}}).second;
    // Its arrival is reported at once, whether or not the user sees it.
    ASSERT_TRUE(waitFor([&] {
      return log.contains("push service: device 00112233... reports message " + sent["msgid"].dump() + " as received");
    }));
    EXPECT_EQ(face->shown, c.shown);
    // Only while active does the application hear of it at once.
    EXPECT_EQ(received->remoteNotifications.size(), c.active ? 1u : 0u);
  }
}

}  // namespace
