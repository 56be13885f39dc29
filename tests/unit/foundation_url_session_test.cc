/*
 * Exercises URLSession against a loopback HTTP server: method and body going out, status, body and
 * folded headers coming back, time-outs, failures with no response, cancellation when the session
 * is destroyed, a throwing completion, and the limit on response size. Every request goes through
 * send, which records the completion's arguments along with the thread it ran on and waits for
 * them. The fixture points the app directories at a temporary root and reopens the shared cookie
 * store, which the session keeps its cookies in. closedPort gives a refused connection and gzip
 * gives a body that is small on the wire but large once decoded.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation_test_support.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/cookie_store.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/log.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/url_session.h"

using namespace platform;
using foundation_test::Eventually;
using foundation_test::LoopbackServer;

namespace {

// What one completion received, plus the thread it ran on: the tests expect the session's callback
// thread and never the main thread.
struct Outcome {
  std::optional<std::string> data;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> error;
  bool onCallbackThread = false;
  bool onMainThread = false;
};

// A request with the given method and a 5-second time-out unless another is given.
URLRequest request(const std::string& url, const std::string& method = "GET",
                   std::chrono::duration<double> timeout = std::chrono::seconds(5)) {
  URLRequest r(*URL::parse(url));
  r.httpMethod = method;
  r.timeoutInterval = timeout;
  return r;
}

// Runs one request and waits for its completion: for as long as the request may take, and more on a
// loaded machine. What the completion writes is shared with it, as it may come after a failed wait.
Outcome send(URLSession& session, const URLRequest& r) {
  auto outcome = std::make_shared<Eventually<Outcome>>();
  // The outcome is held by shared_ptr so a completion arriving after a failed wait can still set
  // it; the session is captured by reference, so it must outlive every completion this sends.
  session.dataTask(r, [outcome, &session](std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                          std::optional<Error> error) {
    outcome->set({std::move(data), std::move(response), std::move(error), session.isCallbackThread(), isMainThread()});
  });
  // The request's own time-out plus 20 seconds: a 300 ms request waits up to 20.3 s, a 60 s one up
  // to 80 s.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(r.timeoutInterval) + std::chrono::seconds(20);
  auto result = outcome->wait(wait);
  EXPECT_TRUE(result) << "no completion for " << r.url.absoluteString();
  // With no completion the caller gets a default Outcome, every optional empty and both thread
  // flags false.
  return result.value_or(Outcome{});
}

// A port on which nothing listens: bound once to find a free one, then closed.
int closedPort() {
  // The address keeps port 0, so bind picks a free loopback port; getsockname reads which one, and
  // after close nothing listens on it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// `data` compressed as gzip, as a server sends a body with "Content-Encoding: gzip".
std::string gzip(const std::string& data) {
  // Level 9 asks zlib for its strongest compression, with gzip framing as the Content-Encoding
  // header announces.
  GObjectPtr<GZlibCompressor> compressor(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9));
  GObjectPtr<GOutputStream> memory(g_memory_output_stream_new_resizable());
  GObjectPtr<GOutputStream> out(g_converter_output_stream_new(memory.get(), G_CONVERTER(compressor.get())));
  g_output_stream_write_all(out.get(), data.data(), data.size(), nullptr, nullptr, nullptr);
  // Closing the converter stream flushes the compressor and writes the gzip trailer into the
  // memory stream before its bytes are read.
  g_output_stream_close(out.get(), nullptr, nullptr);
  auto* stream = G_MEMORY_OUTPUT_STREAM(memory.get());
  return std::string(static_cast<const char*>(g_memory_output_stream_get_data(stream)),
                     g_memory_output_stream_get_data_size(stream));
}

// The session keeps cookies in the shared store: it lives in a temporary data directory here.
class URLSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    AppDirectories::setRoot(root_.path());
    // Reopened after setRoot, so the store follows the root just set.
    CookieStore::shared().reopen();
  }
  void TearDown() override { AppDirectories::reset(); }

 private:
  foundation_test::TempDirectory root_;
};


TEST_F(URLSessionTest, SendsMethodAndBodyAndReturnsStatusBodyAndHeaders) {
  LoopbackServer server;
  // Two X-Custom headers, which come back as one field "A, B" under the lowercased name x-custom.
  server.route("/shareappid", {200, R"({"qq":"1"})", {{"X-Custom", "A"}, {"X-Custom", "B"}}});
  URLSession session;
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  // POST without a body, POST with a form body, and GET; the server must see each method, and the
  // body or an empty one.
  const std::vector<Case> cases = {{"POST", std::nullopt}, {"POST", "a=SHARE_TYPE&b=2"}, {"GET", std::nullopt}};
  for (const Case& c : cases) {
    URLRequest r = request(server.url("/shareappid"), c.method);
    r.httpBody = c.body;
    const Outcome outcome = send(session, r);
    EXPECT_FALSE(outcome.error) << c.method;
    EXPECT_EQ(outcome.data, R"({"qq":"1"})");
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    // The response URL equals the request's, as no redirect is involved.
    EXPECT_EQ(outcome.response->url, r.url);
    EXPECT_EQ(outcome.response->headerFields.at("x-custom"), "A, B");
    EXPECT_EQ(outcome.response->headerFields.at("content-type"), "text/plain");
    EXPECT_TRUE(outcome.onCallbackThread);
    EXPECT_FALSE(outcome.onMainThread);

    // back() is this iteration's request: the loop sends one at a time and waits for each.
    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body.value_or(""));
  }
}

TEST_F(URLSessionTest, AnErrorStatusIsAResponseWithItsBody) {
  LoopbackServer server;
  server.route("/fail", {500, "oops"});
  URLSession session;
  const Outcome outcome = send(session, request(server.url("/fail"), "POST"));
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.data, "oops");
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode, 500);

  // An unrouted path gets the loopback server's 404 with an empty body, still as a response and
  // not an error.
  const Outcome missing = send(session, request(server.url("/nowhere")));
  ASSERT_TRUE(missing.response);
  EXPECT_EQ(missing.response->statusCode, 404);
  EXPECT_EQ(missing.data, "");
}

TEST_F(URLSessionTest, ASilentServerTimesOut) {
  LoopbackServer server;
  server.route("/silent", LoopbackServer::Reply::never());
  URLSession session;
  const auto start = std::chrono::steady_clock::now();
  // The server holds "/silent" unanswered, so only the 300 ms time-out can end the request.
  const Outcome outcome = send(session, request(server.url("/silent"), "POST", std::chrono::milliseconds(300)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain, kURLErrorDomain);
  EXPECT_EQ(outcome.error->code, kURLErrorTimedOut);
  EXPECT_EQ(outcome.error->localizedDescription, "The request timed out.");
  EXPECT_FALSE(outcome.response);
  EXPECT_FALSE(outcome.data);
  EXPECT_TRUE(outcome.onCallbackThread);
  // At least 300 ms shows the time-out did not fire early.
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  // Only tells the time-out from none at all (the session's default is a minute), with room for a
  // loaded machine.
  EXPECT_LT(elapsed, std::chrono::seconds(20));
}

TEST_F(URLSessionTest, FailuresWithoutAResponseAreErrors) {
  URLSession session;
  struct Case {
    std::string url;
    long code;
  };
  // Each URL parses but cannot be fetched: a closed port refuses the connection, while ftp,
  // about:, a relative path and an http URL with no host count as unsupported.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/shareappid", kURLErrorCannotConnectToHost},
      {"ftp://127.0.0.1/file", kURLErrorUnsupportedURL},
      {"about:blank", kURLErrorUnsupportedURL},
      {"relative/path", kURLErrorUnsupportedURL},
      {"http:///nohost", kURLErrorUnsupportedURL},
  };
  for (const Case& c : cases) {
    auto url = URL::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    const Outcome outcome = send(session, URLRequest(*url));
    ASSERT_TRUE(outcome.error) << c.url;
    EXPECT_EQ(outcome.error->code, c.code) << c.url;
    EXPECT_FALSE(outcome.response) << c.url;
    EXPECT_FALSE(outcome.data) << c.url;
    EXPECT_TRUE(outcome.onCallbackThread) << c.url;
  }
  // An empty request (no URL at all) is answered the same way.
  EXPECT_EQ(send(session, URLRequest()).error->code, kURLErrorUnsupportedURL);
}

TEST_F(URLSessionTest, DestroyingTheSessionCancelsWhatIsRunningOnce) {
  LoopbackServer server;
  server.route("/silent", LoopbackServer::Reply::never());
  // Declared outside the session's scope, so the completion can record its code while the session
  // is being destroyed.
  Eventually<long> codes;
  {
    URLSession session;
    session.dataTask(request(server.url("/silent"), "POST", std::chrono::seconds(30)),
                     [&](auto, auto response, auto error) {
                       EXPECT_FALSE(response);
                       // 0 stands for no error, which would fail the comparison with
                       // kURLErrorCancelled.
                       codes.set(error ? error->code : 0);
                     });
    // Wait until the server holds the request, so it is really running when the session goes.
    for (int i = 0; i < 2000 && server.hits("/silent") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.hits("/silent"), 1);
  }
  // Checked with no wait: the completion has already run, exactly once, by the time the destructor
  // returns.
  EXPECT_EQ(codes.count(), 1U);
  // A zero wait only reads the value already stored.
  EXPECT_EQ(codes.wait(std::chrono::milliseconds(0)), kURLErrorCancelled);
}

TEST_F(URLSessionTest, AThrowingCompletionLeavesTheSessionWorking) {
  LoopbackServer server;
  server.route("/ok", {200, "fine"});
  URLSession session;
  LogCapture log;
  Eventually<bool> threw;
  // This completion throws on the callback thread; the send that follows must still get its body
  // on the same session.
  session.dataTask(request(server.url("/ok")), [&](auto, auto, auto) {
    threw.set(true);
    throw std::runtime_error("bad handler");
  });
  EXPECT_EQ(send(session, request(server.url("/ok"))).data, "fine");
  ASSERT_TRUE(threw.wait()) << "the throwing completion never ran";
  // The callback thread runs one thing at a time: once this has run, the throw has been logged.
  session.performAndWait([] {});
  EXPECT_TRUE(log.contains("URLSession: the completion for " + server.url("/ok") + " failed: bad handler"))
      << testing::PrintToString(log.lines());
}

TEST_F(URLSessionTest, PerformAndWaitRunsOnTheCallbackThread) {
  URLSession session;
  bool onCallbackThread = false;
  // true inside performAndWait, and false on the test thread once it has returned.
  session.performAndWait([&] { onCallbackThread = session.isCallbackThread(); });
  EXPECT_TRUE(onCallbackThread);
  EXPECT_FALSE(session.isCallbackThread());
}

TEST_F(URLSessionTest, ABodyLargerThanTheRequestAllowsFailsTheRequest) {
  LoopbackServer server;
  server.route("/small", {200, std::string(1000, 'a')});
  server.route("/large", {200, std::string(2 * 1024 * 1024, 'a')});
  // 20 MB as sent: the limit holds for the body as decoded, not as it travels.
  server.route("/bomb", {200, gzip(std::string(20 * 1024 * 1024, '\0')), {{"Content-Encoding", "gzip"}}});
  URLSession session;
  // A request left alone allows 1024 × 1024 = 1048576 bytes.
  EXPECT_EQ(URLRequest().maxResponseBytes, 1024u * 1024u);

  struct Case {
    const char* path;
    std::size_t limit;
    bool fits;
  };
  // The limit is inclusive: 1000 bytes fit a limit of 1000 and fail at 999. The bomb decodes to 20
  // × 1024 × 1024 bytes, past the default but within 32 × 1024 × 1024.
  for (const Case& c : {Case{"/small", 1000, true}, Case{"/small", 999, false}, Case{"/large", kDefaultMaxResponseBytes, false},
                        Case{"/bomb", kDefaultMaxResponseBytes, false}, Case{"/bomb", 32 * 1024 * 1024, true}}) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.limit));
    // Decoding 20 MB takes seconds in a sanitizer build on a busy machine.
    URLRequest r = request(server.url(c.path), "POST", std::chrono::seconds(60));
    r.maxResponseBytes = c.limit;
    LogCapture log;
    const Outcome outcome = send(session, r);
    // A body that fits writes nothing to the log; only a refused one writes a line.
    if (c.fits) {
      EXPECT_FALSE(outcome.error);
      ASSERT_TRUE(outcome.data);
      EXPECT_LE(outcome.data->size(), c.limit);
      EXPECT_TRUE(log.lines().empty());
      continue;
    }
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, kURLErrorDataLengthExceedsMaximum);
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.response);
    // Exactly one line, naming the full URL and the limit, e.g. "passed the limit of 999 bytes".
    EXPECT_EQ(log.lines(), std::vector<std::string>{"URLSession: the response from " + r.url.absoluteString() +
                                                     " passed the limit of " + std::to_string(c.limit) +
                                                     " bytes; the request fails"});
  }
  // A body given up half-read leaves the session as it was.
  EXPECT_EQ(send(session, request(server.url("/small"))).data, std::string(1000, 'a'));
}

}  // namespace
