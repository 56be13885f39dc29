// What a hostile page can post to the bridge: every call is answered or refused with one bounded log
// line, and nothing it sends can take the application down.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/shell/bridge_script.h"
#include "platform/ui/application.h"
#include "shell_test_support.h"
#include "tests/support/bridge_page.h"
#include "tests/support/deep_json.h"

using namespace shell;
using nlohmann::json;

namespace {

class ShellHostilePage : public shelltest::LoadedShell {
 protected:
  void TearDown() override {
    LoadedShell::TearDown();
    platform::Application::shared().reset();
  }
  // Posts `batch` as the page would and returns the answers' arguments [id, status, message, keep].
  std::vector<json> post(json batch) {
    const std::size_t before = engine->evaluatedScripts().size();
    EXPECT_TRUE(engine->postMessage(kBridgeMessageHandlerName, testsupport::bridgeMessage(*engine, std::move(batch))));
    platform::runMainUntilIdle();
    std::vector<json> answers;
    for (std::size_t i = before; i < engine->evaluatedScripts().size(); ++i) {
      answers.push_back(shelltest::callbackArguments(engine->evaluatedScripts()[i]));
    }
    return answers;
  }
  static bool logged(const platform::LogCapture& log, const std::string& part) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

TEST_F(ShellHostilePage, ADeepBatchIsRefusedWithALogLineAndTheBridgeGoesOn) {
  const json good = json::parse(R"([["Rec1","Rec","echo",["ok"]]])");
  struct Case {
    const char* what;
    json batch;
  };
  // Each batch is handed over, not copied: copying a value 50,000 levels deep would itself overflow the
  // test's stack.
  Case cases[] = {
      {"as a value", testsupport::deepArray(50000)},
      {"as JSON text", json(std::string(50000, '[') + std::string(50000, ']'))},
      {"one level too deep", testsupport::deepArray(513)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogCapture log;
    EXPECT_TRUE(post(std::move(c.batch)).empty());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: bridge batch refused: it nests deeper than 512 levels"});
    EXPECT_EQ(post(good).size(), 1u);
  }
}

TEST_F(ShellHostilePage, ADeepArgumentIsRefusedWithItsBatch) {
  json batch = json::array();
  batch.push_back(json::array({"Rec1", "Rec", "echo", json::array({1})}));
  batch.push_back(json::array({"Rec2", "Rec", "echo", testsupport::deepArray(510)}));
  // The batch and the call add two levels: 510 levels of arguments are the most a batch may carry.
  platform::LogCapture log;
  EXPECT_EQ(post(batch).size(), 2u);
  EXPECT_TRUE(log.lines().empty());

  batch[1][3] = testsupport::deepArray(50000);
  EXPECT_TRUE(post(std::move(batch)).empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR: bridge batch refused: it nests deeper than 512 levels"});

  // A command read on its own holds its arguments to the same limit.
  std::string problem;
  EXPECT_FALSE(BridgeCommand::fromJSON(json::array({"Rec2", "Rec", "echo", testsupport::deepArray(513)}), &problem));
  EXPECT_EQ(problem, "the arguments are refused: it nests deeper than 512 levels");
  EXPECT_TRUE(BridgeCommand::fromJSON(json::array({"Rec2", "Rec", "echo", testsupport::deepArray(512)})));
}

TEST_F(ShellHostilePage, LogLinesAboutPageValuesAreBounded) {
  const std::string huge(10 * 1024 * 1024, 'S');
  platform::LogCapture log;
  const auto answers = post(json::array({json::array({"Rec1", huge, "echo", json::array()}),
                                         json::array({"Rec2", "Rec", huge, json::array()}),
                                         json::array({"Rec3", huge, "echo"}),
                                         json::array({"Rec4", "Rec", "fail", json::array()})}));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0][1], 2);
  EXPECT_EQ(answers[1][1], 7);
  EXPECT_EQ(answers[2][1], 9);
  ASSERT_EQ(log.lines().size(), 5u);
  for (const std::string& line : log.lines()) {
    EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
  }
  EXPECT_TRUE(logged(log, std::string(200, 'S') + "... (10485760 characters)"));
}

TEST_F(ShellHostilePage, AnActionThatAnsweredAndThenThrewIsAnsweredOnce) {
  platform::LogCapture log;
  const auto answers = post(json::parse(R"([["Rec1","Rec","echoThenFail",["once"]],["Rec2","Rec","fail",[]]])"));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], json::parse(R"(["Rec1", 1, ["once"], false])"));
  // An action that threw before it answered still gets its error answer.
  EXPECT_EQ(answers[1][0], "Rec2");
  EXPECT_EQ(answers[1][1], 9);
  EXPECT_TRUE(logged(log, "ERROR: Plugin 'Rec' action 'echoThenFail' failed after it had answered: broken after "
                          "answering; no second answer sent"));
  EXPECT_TRUE(logged(log, "ERROR: Plugin 'Rec' action 'fail' failed: broken"));
}

}  // namespace
