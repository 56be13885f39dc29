// What the page posts to a script message handler of the real engine: read with the limits of any other
// input from outside (a value nested too deeply is refused with one log line, and the handler goes on
// receiving the page's next messages), one message a turn of the main loop, and answered through the
// promise that the page's postMessage returns.

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/ui/web_view.h"
#include "tests/e2e/web_view_fixture.h"
#include "tests/support/turn_meter.h"

namespace platform {
namespace {

using ScriptMessageTest = WebViewTest;

TEST_F(ScriptMessageTest, AMessageBeyondTheLimitsIsRefusedWithOneLineAndTheNextArrives) {
  LogCapture log;
  std::vector<nlohmann::json> bodies;
  view_->addScriptMessageHandler("bridge", [&](const nlohmann::json& body) { bodies.push_back(body); });
  // 600 levels: more than the reader takes, far less than the engine's own serialiser can write.
  view_->loadHTMLString("<script>var deep = [];"
                        "for (var i = 0; i < 600; i++) deep = [deep];"
                        "var post = window.webkit.messageHandlers.bridge;"
                        "post.postMessage(deep);"
                        "post.postMessage(['after']);</script>",
                        std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !bodies.empty(); }));
  EXPECT_EQ(bodies, std::vector<nlohmann::json>{nlohmann::json::array({"after"})});
  EXPECT_TRUE(log.contains("WebKitEngine: message to handler bridge refused: it nests deeper than 512 levels"))
      << testing::PrintToString(log.lines());
}

TEST_F(ScriptMessageTest, ManyMessagesPostedAtOnceAreReadOneATurnInOrderAndEachGetsItsReply) {
  constexpr int kMessages = 40;
  testsupport::TurnMeter counter;
  std::vector<int> received;
  std::vector<unsigned long> turns;
  view_->addScriptMessageHandler("bridge", WebView::ScriptMessageReplyHandler(
                                               [&](const nlohmann::json& body, ScriptMessageReply reply) {
                                                 received.push_back(body.get<int>());
                                                 turns.push_back(counter.turns());
                                                 // Every other message is left unanswered: its page gets null.
                                                 if (body.get<int>() % 2 == 0) reply.send({{"echo", body}});
                                               }));
  view_->addScriptMessageHandler("plain", [](const nlohmann::json&) {});
  view_->loadHTMLString("<p>messages</p>", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !view_->isLoading(); }));

  ASSERT_EQ(evaluate("window.replies = []; window.plainReply = 'pending';"
                     "for (var i = 0; i < " + std::to_string(kMessages) + "; i++) {"
                     "  (function (n) { window.webkit.messageHandlers.bridge.postMessage(n)"
                     "    .then(function (r) { window.replies[n] = r; }); })(i);"
                     "}"
                     "window.webkit.messageHandlers.plain.postMessage(1).then(function (r) { window.plainReply = r; });"
                     "true"),
            "true");
  ASSERT_TRUE(waitFor([&] { return received.size() == kMessages; }));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(received[i], i);
  for (int i = 1; i < kMessages; ++i) EXPECT_GT(turns[i], turns[i - 1]) << "messages " << i - 1 << " and " << i;

  const std::string allReplied = "window.replies.length === " + std::to_string(kMessages) +
                                 " && Object.keys(window.replies).length === " + std::to_string(kMessages) +
                                 " && window.plainReply !== 'pending'";
  ASSERT_TRUE(waitForPage(allReplied));
  const nlohmann::json replies = nlohmann::json::parse(evaluate("JSON.stringify(window.replies)").value_or(""));
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) {
    const nlohmann::json expected = i % 2 == 0 ? nlohmann::json{{"echo", i}} : nlohmann::json();
    EXPECT_EQ(replies[i], expected) << i;
  }
  EXPECT_EQ(evaluate("String(window.plainReply)"), "null");
}

}  // namespace
}  // namespace platform
