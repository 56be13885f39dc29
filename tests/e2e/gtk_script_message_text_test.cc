// Texts through a script message handler of the real engine: a text the page posts reaches the handler
// as that text (JSON-looking or not: reading it is the handler's business), and a text answered through
// the reply reaches the page as the same string, a NUL character included. The bridge sends its
// batches and answers this way.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

}  // namespace
}  // namespace platform
