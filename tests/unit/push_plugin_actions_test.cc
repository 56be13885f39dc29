// The push bridge's answers that come from the push service, its token and its restart, and the
// order in which the push hooks subscribe the application delegate.

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "foundation_test_support.h"
#include "platform/foundation/application_notifications.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_cache.h"
#include "platform/push/push_store.h"
#include "push_test_support.h"

namespace {

using namespace pushtest;
using platform::LogCapture;
using Kind = platform::RecordingNotificationRegistrar::Call::Kind;

// The JSON form of a finished answer: status 1, no message and the callback not kept; kActionError
// differs only in its status of 9 and is the answer expected after a failure.
const json kActionOk = {{"status", 1}, {"message", nullptr}, {"keepCallback", false}};
const json kActionError = {{"status", 9}, {"message", nullptr}, {"keepCallback", false}};

// The bridge's own lines and the push client's failures, in order.
std::vector<std::string> pushLines(const LogCapture& log) {
  // Keeps the bridge's tagged lines and only those push-client lines that carry " failed: ", so
  // the expected sequences below do not depend on the client's other logging.
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) {
    if (line.starts_with("[ZqPushPlugin]") || (line.starts_with("push: ") && line.find(" failed: ") != std::string::npos)) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Adds a helper that runs one action and returns its single answer as JSON.
class PushPluginActionsTest : public PushTest {
 protected:
  // Runs one action and waits for its first answer.
  json answerOf(plugins::PushPlugin& plugin, const std::string& action, const json& args, const std::string& callbackId) {
    // The wait ends at the first answer; running the main loop until idle then lets any queued
    // second answer arrive, so the size check below catches an action that answers twice.
    plugin.runAction(action, command(action, args, callbackId));
    EXPECT_TRUE(waitFor([&] { return !delegate_->resultsFor(callbackId).empty(); }));
    platform::runMainUntilIdle();
    const auto answers = delegate_->resultsFor(callbackId);
    EXPECT_EQ(answers.size(), 1u) << action;
    // An empty JSON value is returned when nothing came, so the caller's comparison fails instead
    // of indexing an empty list.
    return answers.empty() ? json() : answers[0].toJSON();
  }
};

TEST_F(PushPluginActionsTest, TagsAndUnregistrationLogAndAnswerWhatTheServiceSaid) {
  foundation_test::LoopbackServer service;
  // The push server setting points at the loopback service under /push, and registration is routed
  // to answer 200 so registerPush succeeds in every round.
  platform::Settings::shared().setOverride(push::kSettingPushServerURL, service.url("/push"));
  const foundation_test::LoopbackServer::Reply ok{200, R"({"ok":true})"};
  const foundation_test::LoopbackServer::Reply down{500, R"({"error":"down"})"};
  service.route("/push/register", ok);
  auto plugin = makePlugin();
  postToken(kToken);

  struct Case {
    const char* action;
    json args;
    const char* path;
    bool serviceOk;
    std::vector<std::string> lines;
    json answer;
  };
  // Every action is tried once against a 200 reply and once against a 500; on failure the client's
  // line carries the status and the error text from the body.
  const Case cases[] = {
      {"setTag", {"news"}, "/push/tags/set", true, {"[ZqPushPlugin] setTag: news", "[ZqPushPlugin] setTag success"}, kActionOk},
      {"setTag", {"news"}, "/push/tags/set", false,
       {"[ZqPushPlugin] setTag: news", "push: setting a tag failed: status 500: down", "[ZqPushPlugin] setTag error"}, kActionError},
      {"deleteTag", {"news"}, "/push/tags/delete", true,
       {"[ZqPushPlugin] deleteTag: news", "[ZqPushPlugin] deleteTag success"}, kActionOk},
      {"deleteTag", {"news"}, "/push/tags/delete", false,
       {"[ZqPushPlugin] deleteTag: news", "push: deleting a tag failed: status 500: down", "[ZqPushPlugin] deleteTag error"},
       kActionError},
      {"unRegisterPush", json::array(), "/push/unregister", true,
       {"[ZqPushPlugin] unRegisterPush", "[ZqPushPlugin] deregisterpush success"}, kActionOk},
      {"unRegisterPush", json::array(), "/push/unregister", false,
       {"[ZqPushPlugin] unRegisterPush", "push: unregistration failed: status 500: down",
        "[ZqPushPlugin] deregisterpush error"},
       kActionError},
  };
  // The counter gives each round its own callback ids, so resultsFor never mixes in answers from
  // earlier rounds.
  int call = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.serviceOk ? " ok" : " failing"));
    // Registered afresh each time, since a successful unregistration ends the registration.
    ASSERT_EQ(answerOf(*plugin, "registerPush", {nullptr}, "PushRegister" + std::to_string(++call)), kActionOk);
    // The action's route is set only after the registration, and it is replaced for each case, so
    // a failing route from one case never reaches the next.
    service.route(c.path, c.serviceOk ? ok : down);
    // The capture opens after the registration, so its lines are left out of the comparison.
    LogCapture log;
    EXPECT_EQ(answerOf(*plugin, c.action, c.args, "Push" + std::to_string(call)), c.answer);
    EXPECT_EQ(pushLines(log), c.lines);
  }
}

TEST_F(PushPluginActionsTest, RegisterPushWithoutATokenUsesTheOneOnRecordAndAnswersTwice) {
  startStandIn();
  // An earlier run registered this device; this run has no token from the system yet.
  push::PushClient& client = push::PushClient::shared();
  // Starting the client and registering kToken directly stands for the registration left by an
  // earlier run.
  client.start(7, "key");
  // The outcome lives in a shared pointer that both callbacks own, so it stays valid whenever they
  // run; it stays empty until one of them does.
  const auto registered = std::make_shared<std::optional<bool>>();
  client.registerDevice(std::string(kToken), [registered] { *registered = true; }, [registered] { *registered = false; });
  ASSERT_TRUE(waitFor([&] { return registered->has_value(); }));
  ASSERT_TRUE(**registered);

  auto plugin = makePlugin();
  LogCapture log;
  plugin->runAction("registerPush", command("registerPush", json::array({nullptr}), "Push1"));
  // One answer arrives inside the call and the second only later, once the client has replied.
  ASSERT_EQ(delegate_->resultsFor("Push1").size(), 1u);
  ASSERT_TRUE(waitFor([&] { return delegate_->resultsFor("Push1").size() == 2; }));
  const auto answers = delegate_->resultsFor("Push1");
  EXPECT_EQ(answers[0].toJSON(), kActionOk);
  EXPECT_EQ(answers[1].toJSON(), kActionOk);
  // The request line shows no token, yet the registration result is kToken, the token on record.
  EXPECT_EQ(pushLines(log), (std::vector<std::string>{"[ZqPushPlugin] registerPush: account = (null), token = (null)",
                                                      std::string("[ZqPushPlugin] registerDevice result = ") + kToken,
                                                      "[ZqPushPlugin] registerPush success"}));
}

TEST_F(PushPluginActionsTest, ASecondTokenReplacesTheFirstInGetToken) {
  auto plugin = makePlugin();
  // A 64-character token of 'b's, distinct from kToken, so the comparison shows which token
  // getToken returns.
  const std::string second(64, 'b');
  postToken(kToken);
  postToken(second);
  plugin->runAction("getToken", command("getToken", json::array(), "Push1"));
  // getToken keeps its callback (keepCallback true), unlike the answers to the tag and
  // registration actions.
  EXPECT_EQ(delegate_->resultsFor("Push1").at(0).toJSON(), (json{{"status", 1}, {"message", second}, {"keepCallback", true}}));
}

TEST_F(PushPluginActionsTest, SetAccessInfoStartsTheClientAgainClearsTheBadgeAndRegistersAgain) {
  auto plugin = makePlugin();
  // The plugin's own start registers with the system on a later turn; draining that work and then
  // clearing the registrar leaves only the calls from setAccessInfo to count.
  platform::runMainUntilIdle();
  registrar().clear();
  // A nonzero badge, so clearing it is visible.
  platform::Application::shared().setApplicationIconBadgeNumber(3);
  LogCapture log;
  plugin->runAction("setAccessInfo", command("setAccessInfo", json::array({5, "k"}), "Push1"));
  // The badge is cleared at once, the registration with the system follows on a later turn.
  EXPECT_EQ(platform::Application::shared().applicationIconBadgeNumber(), 0);
  EXPECT_TRUE(registrar().calls().empty());
  platform::runMainUntilIdle();
  std::vector<Kind> kinds;
  for (const auto& call : registrar().calls()) kinds.push_back(call.kind);
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::UserNotificationSettings, Kind::RemoteNotifications}));
  // The key "k" appears only as its length, one character.
  EXPECT_EQ(log.lines().at(0), "[ZqPushPlugin] starting with access id: 5, access key: <hidden, 1 character>");
  EXPECT_TRUE(delegate_->resultsFor("Push1").empty()) << "setAccessInfo never answers";
}

TEST_F(PushPluginActionsTest, TheDelegateIsSubscribedToTheEndOfLaunchingBeforeItsOwnInitialisationRuns) {
  plugins::PushHooks::load();
  auto& center = platform::NotificationCenter::defaultCenter();
  // The count before the delegate exists is the baseline for the single subscription expected
  // below.
  const std::size_t before = center.observerCount(platform::kApplicationDidFinishLaunchingNotification);
  // If the delegate's initialiser had already run when the probe fires, the shared cache would
  // already be the delegate's and no longer this one.
  const auto earlierCache = std::make_shared<platform::URLCache>(1024, 1024, "push-hooks-test-cache");
  platform::URLCache::setShared(earlierCache);
  // A hook added after the push hooks runs after their subscription and before the delegate's own
  // initialiser body, which installs the delegate's URL cache.
  std::optional<std::size_t> observersThen;
  std::shared_ptr<platform::URLCache> cacheThen;
  // The probe captures locals by reference and records the observer count and the shared cache at
  // the moment it runs; the returned id is what removes it.
  const int probe = app::AppDelegate::addInitHook([&](app::AppDelegate&) {
    observersThen = center.observerCount(platform::kApplicationDidFinishLaunchingNotification);
    cacheThen = platform::URLCache::shared();
  });
  auto delegate = app::AppDelegate::create();
  // Removed right after creation, so no later delegate runs a probe whose captured locals no
  // longer exist.
  app::AppDelegate::removeInitHook(probe);
  EXPECT_EQ(observersThen, before + 1);
  EXPECT_EQ(cacheThen, earlierCache);
  // Once creation finishes, the delegate's initialiser has replaced the earlier cache.
  EXPECT_NE(platform::URLCache::shared(), earlierCache);
}

}  // namespace
