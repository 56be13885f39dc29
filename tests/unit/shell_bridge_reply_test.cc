// The bridge's two ways back to the page: answers given while the queue runs the page's calls go back
// as message replies, the JSON text of their list, in order; answers given once the queue is empty go back as
// evaluated callback scripts. And only messages that carry the page's secret reach the services.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_script.h"
#include "platform/ui/script_message_limit.h"
#include "shell_test_support.h"
#include "tests/support/bridge_page.h"

using namespace shell;
using nlohmann::json;

namespace {

// Answers in the three ways an action can: at once, on a later turn, and after evaluating a script of
// its own in the page.
class TimingPlugin : public BridgePlugin {
 public:
  TimingPlugin() {
    registerAction("now", &TimingPlugin::now);
    registerAction("later", &TimingPlugin::later);
    registerAction("scriptThenNow", &TimingPlugin::scriptThenNow);
    registerAction("spin", &TimingPlugin::spin);
  }
  void now(const BridgeCommand& command) {
    commandDelegate()->sendPluginResult(
        BridgeResult::resultWithStatusMessageAsArray(CommandStatus::Ok, command.arguments()), command.callbackId());
  }
  void later(const BridgeCommand& command) {
    platform::dispatchAsyncMain([self = std::static_pointer_cast<TimingPlugin>(shared_from_this()), command] {
      self->now(command);
    });
  }
  // Lets the main loop run inside the action, as a modal wait would, then answers.
  void spin(const BridgeCommand& command) {
    platform::runMainUntilIdle();
    now(command);
  }
  void scriptThenNow(const BridgeCommand& command) {
    commandDelegate()->evalJs("window.pageEvent();");
    now(command);
  }
};

class ShellBridgeReply : public shelltest::LoadedShell {
 protected:
  ShellBridgeReply() : LoadedShell(kConfig) {}
  void SetUp() override {
    shell::PluginRegistry::shared().registerClass<TimingPlugin>("TimingPlugin");
    LoadedShell::SetUp();
  }
  void TearDown() override {
    LoadedShell::TearDown();
    shell::PluginRegistry::shared().unregisterClass("TimingPlugin");
  }

  // The answers a reply carries: the page gets them as the JSON text of a list; null stays null.
  static json answersIn(const json& reply) { return reply.is_string() ? json::parse(reply.get<std::string>()) : reply; }

  struct Posted {
    std::vector<json> replies;
    // How many scripts had been evaluated when each reply was sent.
    std::vector<std::size_t> scriptsBeforeReply;
  };
  // Posts `message` with a reply, as the real engine does, and runs the main loop until idle.
  Posted post(const json& message) {
    auto posted = std::make_shared<Posted>();
    EXPECT_TRUE(engine->postMessageWithReply(kBridgeMessageHandlerName, message, [this, posted](const json& value) {
      EXPECT_TRUE(value.is_string() || value.is_null()) << value;
      posted->replies.push_back(answersIn(value));
      posted->scriptsBeforeReply.push_back(engine->evaluatedScripts().size());
    }));
    platform::runMainUntilIdle();
    return *posted;
  }
  std::vector<std::string> scriptsSince(std::size_t start) const {
    const auto& all = engine->evaluatedScripts();
    return {all.begin() + static_cast<long>(start), all.end()};
  }

  static constexpr const char* kConfig = R"(<widget>
  <content src="index.html"/>
  <feature name="Timing"><param name="package" value="TimingPlugin"/></feature>
</widget>)";
};

TEST_F(ShellBridgeReply, AnswersGivenWhileTheMessageIsReadComeBackAsItsReplyInOrder) {
  const std::size_t before = engine->evaluatedScripts().size();
  const Posted posted = post(testsupport::bridgeMessage(
      *engine, json::parse(R"([["Timing1","Timing","now",["a",{"b":[1,null]}]],
                              ["Nope2","Nope","now",[]],
                              ["Timing3","Timing","nothing",[]],
                              ["Timing4","Timing","now",["</script>\u2028"]]])")));
  ASSERT_EQ(posted.replies.size(), 1u);
  EXPECT_EQ(posted.replies[0], json::parse(R"([["Timing1",1,["a",{"b":[1,null]}],false],
                                               ["Nope2",2,"Class not found",false],
                                               ["Timing3",7,"Invalid action",false],
                                               ["Timing4",1,["</script>\u2028"],false]])"));
  EXPECT_TRUE(scriptsSince(before).empty());
}

TEST_F(ShellBridgeReply, AnswersAfterTheQueueHasEmptiedAreEvaluatedAndAServicesOwnScriptGoesAtOnce) {
  const std::size_t before = engine->evaluatedScripts().size();
  const Posted posted = post(testsupport::bridgeMessage(
      *engine, json::parse(R"([["Timing1","Timing","now",[1]],
                              ["Timing2","Timing","later",[2]],
                              ["Timing3","Timing","scriptThenNow",[3]],
                              ["Timing4","Timing","now",[4]]])")));
  // Everything answered while the queue ran is in the reply, sent once the queue was empty, after the
  // service's own script.
  ASSERT_EQ(posted.replies.size(), 1u);
  EXPECT_EQ(posted.replies[0], json::parse(R"([["Timing1",1,[1],false],["Timing3",1,[3],false],["Timing4",1,[4],false]])"));
  EXPECT_EQ(posted.scriptsBeforeReply[0], before + 1);

  const std::vector<std::string> scripts = scriptsSince(before);
  ASSERT_EQ(scripts.size(), 2u) << testing::PrintToString(scripts);
  EXPECT_EQ(scripts[0], "window.pageEvent();");
  EXPECT_EQ(shelltest::callbackArguments(scripts[1]), json::parse(R"(["Timing2",1,[2],false])"));
}

TEST_F(ShellBridgeReply, WhileTheQueueIsBusyEveryAnswerWaitsForTheRepliesWhichGoOutInOrder) {
  // The first message's calls are still running (an action spins the main loop) when the second
  // message is read: its answers and the first message's later ones join the newest reply.
  std::vector<json> replies;
  auto record = [&](const json& value) { replies.push_back(answersIn(value)); };
  bool secondPosted = false;
  platform::dispatchAsyncMain([&] {
    secondPosted = engine->postMessageWithReply(
        kBridgeMessageHandlerName, testsupport::bridgeMessage(*engine, json::parse(R"([["Timing9","Timing","now",[9]]])")),
        record);
  });
  ASSERT_TRUE(engine->postMessageWithReply(
      kBridgeMessageHandlerName,
      testsupport::bridgeMessage(*engine, json::parse(R"([["Timing1","Timing","now",[1]],["Timing2","Timing","spin",[2]],
                                                        ["Timing3","Timing","now",[3]]])")),
      record));
  platform::runMainUntilIdle();
  ASSERT_TRUE(secondPosted);
  ASSERT_EQ(replies.size(), 2u) << testing::PrintToString(replies);
  EXPECT_EQ(replies[0], json::parse(R"([["Timing1",1,[1],false]])"));
  EXPECT_EQ(replies[1], json::parse(R"([["Timing2",1,[2],false],["Timing3",1,[3],false],["Timing9",1,[9],false]])"));
}

TEST_F(ShellBridgeReply, OnlyMessagesWithThePagesSecretReachTheServicesAndARefusalIsLoggedOncePerPage) {
  const json calls = json::parse(R"([["Timing1","Timing","now",[1]]])");
  json wrongSecret = testsupport::bridgeMessage(*engine, calls);
  wrongSecret["token"] = std::string(32, '0');
  json noCalls = testsupport::bridgeMessage(*engine, calls);
  noCalls.erase("calls");
  json secretNotText = testsupport::bridgeMessage(*engine, calls);
  secretNotText["token"] = 7;
  const std::vector<json> refused = {calls, json::object({{"calls", calls}}), wrongSecret, noCalls, secretNotText,
                                     json("text"), json()};

  const std::size_t before = engine->evaluatedScripts().size();
  platform::LogCapture log;
  for (const json& message : refused) {
    SCOPED_TRACE(message.dump());
    const Posted posted = post(message);
    ASSERT_EQ(posted.replies.size(), 1u);
    EXPECT_TRUE(posted.replies[0].is_null());
  }
  EXPECT_TRUE(scriptsSince(before).empty());
  ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
  EXPECT_TRUE(log.lines()[0].starts_with("ERROR: bridge message refused: "));

  // The page's own message goes through; a new page logs its first refusal again.
  EXPECT_EQ(post(testsupport::bridgeMessage(*engine, calls)).replies[0], json::parse(R"([["Timing1",1,[1],false]])"));
  engine->playStart();
  post(calls);
  post(calls);
  EXPECT_EQ(log.lines().size(), 2u) << testing::PrintToString(log.lines());
}

TEST_F(ShellBridgeReply, EachWebViewHasASecretOfItsOwn) {
  auto other = std::make_shared<WebHostViewController>();
  other->view();
  platform::TestWebEngine* otherEngine = engines->engineOf(*other->webView());
  ASSERT_NE(otherEngine, nullptr);
  const std::string secret = testsupport::bridgeSecretOf(*engine);
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_NE(secret, testsupport::bridgeSecretOf(*otherEngine));
  EXPECT_EQ(engine->userScripts(), std::vector<std::string>{std::string(kBridgeScriptText) + "(\"" + secret + "\", " +
                                                            std::to_string(platform::kMaxScriptMessageBytes) + ");"});
}

}  // namespace
