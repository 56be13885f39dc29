// Texts through a script message handler of the real engine: a text the page posts reaches the handler
// as that text (JSON-looking or not: reading it is the handler's business), and a text answered through
// the reply reaches the page as the same string, a NUL character included. The bridge sends its
// batches and answers this way.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/log.h"
#include "platform/ui/web_view.h"
#include "tests/e2e/web_view_fixture.h"

namespace platform {
namespace {

using ScriptMessageTextTest = WebViewTest;

TEST_F(ScriptMessageTextTest, ATextPostedArrivesAsThatTextAndATextAnsweredReachesThePageUnchanged) {
  const std::vector<std::string> texts = {"{\"token\":\"t\",\"calls\":[[\"A1\",\"A\",\"b\",[1]]]}",
                                          "not JSON at all", "", "quote \" backslash \\ line\u2028end \xF0\x9F\x99\x82",
                                          std::string("a NUL \0 inside", 14)};
  std::vector<nlohmann::json> bodies;
  view_->addScriptMessageHandler("bridge", WebView::ScriptMessageReplyHandler(
                                               [&](const nlohmann::json& body, ScriptMessageReply reply) {
                                                 bodies.push_back(body);
                                                 // The reply is the text itself, as a JSON string value.
                                                 reply.send(body);
                                               }));
  view_->loadHTMLString("<p>texts</p>", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !view_->isLoading(); }));

  const std::string posted = nlohmann::json(texts).dump();
  ASSERT_EQ(evaluate("window.sent = " + posted + "; window.got = [];"
                     "window.sent.forEach(function (t, i) {"
                     "  window.webkit.messageHandlers.bridge.postMessage(t).then(function (r) { window.got[i] = r; });"
                     "});"
                     "true"),
            "true");
  ASSERT_TRUE(waitFor([&] { return bodies.size() == texts.size(); }));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(bodies[i].is_string()) << i << ": " << bodies[i];
    EXPECT_EQ(bodies[i].get<std::string>(), texts[i]) << i;
  }
  ASSERT_TRUE(waitForPage("window.got.length === window.sent.length && Object.keys(window.got).length === "
                          "window.sent.length"));
  EXPECT_EQ(evaluate("window.got.every(function (r, i) { return typeof r === 'string' && r === window.sent[i]; })"),
            "true")
      << evaluate("JSON.stringify(window.got)").value_or("");
}

TEST_F(ScriptMessageTextTest, ATextLargerThanAMessageMayHoldIsRefusedWithOneLineAndTheNextArrives) {
  std::vector<std::string> heads;
  view_->addScriptMessageHandler("bridge", WebView::ScriptMessageReplyHandler(
                                               [&](const nlohmann::json& body, ScriptMessageReply reply) {
                                                 const std::string text = body.is_string() ? body.get<std::string>() : "";
                                                 heads.push_back(text.substr(0, 1) + std::to_string(text.size()));
                                                 reply.send(nullptr);
                                               }));
  view_->loadHTMLString("<p>large texts</p>", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !view_->isLoading(); }));
  LogCapture log;
  // 15 MiB, then one unit over the limit in a letter that takes two bytes in UTF-8 (refused, though
  // its length in units is within it), then exactly the limit, then a small one.
  ASSERT_EQ(evaluate("var post = window.webkit.messageHandlers.bridge;"
                     "post.postMessage('x'.repeat(15 * 1024 * 1024));"
                     "post.postMessage('\\u00e9'.repeat(65537));"
                     "post.postMessage('y'.repeat(131072));"
                     "post.postMessage('after');"
                     "true"),
            "true");
  ASSERT_TRUE(waitFor([&] { return heads.size() == 2; }));
  EXPECT_EQ(heads, (std::vector<std::string>{"y131072", "a5"}));
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("WebKitEngine: message to handler bridge refused: ")) << line;
  }
}

}  // namespace
}  // namespace platform
