// What the URL session writes to the log about a request: a URL may carry a user's tokens in its query,
// its fragment or its user information, so a line names the request by its scheme, host, port and path,
// cut to a bounded summary.

#include <stdexcept>

#include <gtest/gtest.h>

#include "foundation_test_support.h"
#include "platform/foundation/log.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/value_text.h"

namespace {

using foundation_test::Eventually;
using foundation_test::LoopbackServer;

// Runs `request` on `session` with `completion` and waits until the completion has run.
void sendAndWaitForLogging(platform::URLSession& session, const platform::URLRequest& request,
                           const std::function<void()>& completion) {
  Eventually<bool> ran;
  session.dataTask(request, [&](auto, auto, auto) {
    ran.set(true);
    completion();
  });
  ASSERT_TRUE(ran.wait());
  // The failure line of a throwing completion is written after it returns: a second request's
  // completion runs after it on the same thread.
  Eventually<bool> after;
  session.dataTask(request, [&](auto, auto, auto) { after.set(true); });
  ASSERT_TRUE(after.wait());
}

TEST(URLSessionLogLines, NameARequestWithoutItsQueryFragmentOrUserInformation) {
  LoopbackServer server;
  server.route("/large", {200, std::string(100, 'a')});
  server.route("/ok", {200, "fine"});
  const std::string origin = server.url("");
  const std::string withSecrets = "http://user:pass-secret@" + origin.substr(std::string("http://").size());
  platform::URLSession session;

  struct Case {
    std::string url;
    std::size_t limit;
    bool throws;
    std::string line;
  };
  const Case cases[] = {
      {withSecrets + "/large?token=query-secret#fragment-secret", 10, false,
       "URLSession: the response from " + origin + "/large passed the limit of 10 bytes; the request fails"},
      {server.url("/ok?token=query-secret#fragment-secret"), platform::kDefaultMaxResponseBytes, true,
       "URLSession: the completion for " + origin + "/ok failed: handler failed"},
      {withSecrets + "/ok#fragment-secret", platform::kDefaultMaxResponseBytes, true,
       "URLSession: the completion for " + origin + "/ok failed: handler failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    platform::URLRequest request(*platform::URL::parse(c.url));
    request.maxResponseBytes = c.limit;
    platform::LogCapture log;
    sendAndWaitForLogging(session, request, [&] {
      if (c.throws) throw std::runtime_error("handler failed");
    });
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front(), c.line);
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST(URLSessionLogLines, ALongPathIsCutToABoundedSummary) {
  LoopbackServer server;
  platform::URLSession session;
  const std::string path = "/" + std::string(100 * 1000, 'p');
  platform::URLRequest request(*platform::URL::parse(server.url(path)));
  platform::LogCapture log;
  sendAndWaitForLogging(session, request, [] { throw std::runtime_error("handler failed"); });
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().front().starts_with("URLSession: the completion for " + server.url("/ppp")))
      << log.lines().front().substr(0, 100);
  EXPECT_LT(log.lines().front().size(), 2 * platform::kSummaryLength);
}

}  // namespace
