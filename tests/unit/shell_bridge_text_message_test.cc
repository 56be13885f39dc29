// The page's bridge script posts each batch as the JSON text of {token, calls} and reads the answers
// from the JSON text of the reply, because the engine copies a text across in one piece where it copies
// a structured value element by element. A text message is read with the limits of any other input
// from outside, and a text that cannot be read is refused as a message without the page's secret is.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_script.h"
#include "shell_test_support.h"
#include "tests/support/bridge_page.h"
#include "tests/support/deep_json.h"

using nlohmann::json;

namespace {

class ShellBridgeTextMessage : public shelltest::LoadedShell {
 protected:
  // Posts `message` with a reply and runs the main loop until idle; the replies as they were sent.
  std::vector<json> post(const json& message) {
    auto replies = std::make_shared<std::vector<json>>();
    EXPECT_TRUE(engine->postMessageWithReply(shell::kBridgeMessageHandlerName, message,
                                             [replies](const json& value) { replies->push_back(value); }));
    platform::runMainUntilIdle();
    return *replies;
  }
  json textOf(const json& calls) { return json(testsupport::bridgeMessageText(*engine, calls)); }
};

TEST_F(ShellBridgeTextMessage, ABatchPostedAsTextIsRunAndAnsweredWithTheTextOfItsAnswersAsAValueBatchIs) {
  const json calls = json::parse(R"([["Rec1","Rec","echo",["a",{"b":[1,null]},"\u2028\"</script>"]],
                                     ["Nope2","Nope","echo",[]],
                                     ["Rec3","Rec","nothing",[]]])");
  const json expected = json::parse(R"([["Rec1",1,["a",{"b":[1,null]},"\u2028\"</script>"],false],
                                        ["Nope2",2,"Class not found",false],
                                        ["Rec3",7,"Invalid action",false]])");
  const struct {
    const char* form;
    json message;
  } cases[] = {
      {"the message's JSON text", textOf(calls)},
      {"the message as a value", testsupport::bridgeMessage(*engine, calls)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    const std::size_t scriptsBefore = engine->evaluatedScripts().size();
    const std::vector<json> replies = post(c.message);
    ASSERT_EQ(replies.size(), 1u);
    // The reply is text whichever form the message had: it is what the page reads fastest.
    ASSERT_TRUE(replies[0].is_string()) << replies[0];
    EXPECT_EQ(json::parse(replies[0].get<std::string>()), expected);
    EXPECT_EQ(engine->evaluatedScripts().size(), scriptsBefore);
  }
}

TEST_F(ShellBridgeTextMessage, ATextThatCannotBeReadIsRefusedWithItsReasonOncePerPageAndRunsNothing) {
  json wrongSecret = testsupport::bridgeMessage(*engine, json::parse(R"([["Rec1","Rec","echo",[1]]])"));
  wrongSecret["token"] = std::string(32, '0');
  const struct {
    const char* what;
    json message;
    const char* logged;  // the start of the line logged when this is the page's first refusal
  } cases[] = {
      {"not JSON", json("{\"token\": "), "ERROR: bridge message refused: "},
      {"nested beyond the reader's limit, after the secret",
       json("{\"token\":\"" + testsupport::bridgeSecretOf(*engine) + "\",\"calls\":" +
            testsupport::deepArray(600).dump() + "}"),
       "ERROR: bridge message refused: it nests deeper than 512 levels"},
      {"nested beyond the reader's limit, without the secret", json(testsupport::deepArray(600).dump()),
       "ERROR: bridge message refused: it does not carry the secret"},
      {"a batch nested beyond the limit",
       textOf(json::array({json::array({"Rec1", "Rec", "echo", testsupport::deepArray(600)})})),
       "ERROR: bridge message refused: it nests deeper than 512 levels"},
      {"the wrong secret", json(wrongSecret.dump()), "ERROR: bridge message refused: it does not carry the secret"},
      {"a text of a text", json(json(textOf(json::array()).get<std::string>()).dump()),
       "ERROR: bridge message refused: it does not carry the secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new page: its first refusal is logged.
    engine->playStart();
    engine->playFinish();
    shelltest::events().clear();
    platform::LogCapture log;
    const std::vector<json> replies = post(c.message);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].is_null()) << replies[0];
    EXPECT_TRUE(shelltest::events().empty()) << testing::PrintToString(shelltest::events());
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_TRUE(log.lines()[0].starts_with(c.logged)) << log.lines()[0];
    // The same page's next refusal adds no line, and its own batch still runs.
    post(c.message);
    EXPECT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    EXPECT_EQ(post(textOf(json::parse(R"([["Rec9","Rec","echo",[9]]])"))),
              std::vector<json>{json(R"([["Rec9",1,[9],false]])")});
  }
}

}  // namespace
