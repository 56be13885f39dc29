// The order of a callback's answers in the real engine. The native side answers the calls of a message
// through the message's reply and anything later by evaluating a script, and the engine may run that
// script before it resolves the reply: the page's bridge must still hand the answers to the callback
// in the order the native side gave them.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/shell/bridge_script.h"
#include "platform/ui/web_view.h"
#include "tests/e2e/web_view_fixture.h"

namespace platform {
namespace {

using BridgeAnswerOrderTest = WebViewTest;

TEST_F(BridgeAnswerOrderTest, AnAnswerEvaluatedWhileTheReplyTravelsFollowsTheReplysAnswers) {
  int messages = 0;
  // Like an action that answers its call and at once has an event for the same callback: the event
  // goes out as a script, before the reply that carries the answer has reached the page.
  view_->addScriptMessageHandler(
      shell::kBridgeMessageHandlerName,
      WebView::ScriptMessageReplyHandler([&](const nlohmann::json& body, ScriptMessageReply reply) {
        ++messages;
        const nlohmann::json message = nlohmann::json::parse(body.get<std::string>());
        const std::string callbackId = message["calls"][0][0].get<std::string>();
        view_->evaluateScript("window.bridge.callbackFromNative(" + nlohmann::json(callbackId).dump() +
                              ", 1, 'event', true);");
        reply.send(nlohmann::json(nlohmann::json::array({{callbackId, 1, "answer", true}}).dump()));
      }));
  view_->loadHTMLString("<p>order</p>", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !view_->isLoading(); }));
  ASSERT_EQ(evaluate(std::string("(") + shell::kBridgeScriptText + ")('token'); true"), "true");

  ASSERT_EQ(evaluate("window.got = [];"
                     "window.bridge.exec(function (m) { window.got.push(m); }, null, 'Service', 'action', []);"
                     "true"),
            "true");
  ASSERT_TRUE(waitForPage("window.got.length === 2")) << evaluate("JSON.stringify(window.got)").value_or("");
  EXPECT_EQ(evaluate("JSON.stringify(window.got)"), R"(["answer","event"])");
  EXPECT_EQ(messages, 1);
}

}  // namespace
}  // namespace platform
