// The WebKitGTK engine behind the web view model: load events, scripts, navigation decisions with
// their top-level flag, failures, script messages and user scripts.

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/ui/web_view.h"
#include "tests/e2e/page_script.h"
#include "tests/support/temp_directory.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
constexpr auto kTimeout = 20s;

struct Decision {
  std::string url;
  bool mainFrame;
  NavigationType type;
};

// Records what the web view tells its delegate; refuses the URLs that contain `refuse`.
class Recorder : public WebViewDelegate {
 public:
  bool webViewShouldStartLoadWithRequestNavigationType(WebView&, const URLRequest& request,
                                                       NavigationType type) override {
    decisions.push_back({request.url.absoluteString(), request.mainFrame, type});
    return refuse.empty() || request.url.absoluteString().find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void webViewDidFailLoadWithError(WebView&, const Error& error) override {
    events.push_back("fail");
    errors.push_back(error);
  }

  long count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
  std::optional<Decision> decisionFor(const std::string& suffix) const {
    for (const auto& d : decisions) {
      if (d.url.size() >= suffix.size() && d.url.compare(d.url.size() - suffix.size(), suffix.size(), suffix) == 0)
        return d;
    }
    return std::nullopt;
  }

  std::string refuse;
  std::vector<Decision> decisions;
  std::vector<std::string> events;
  std::vector<Error> errors;
};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pages_.ok());
    view_ = WebView::create({0, 0, 320, 480});
    view_->setDelegate(&recorder_);
  }
  void TearDown() override {
    view_->setDelegate(nullptr);
    view_.reset();
    runMainUntilIdle();
    // The pages' directory goes with the fixture, after this.
  }

  URL page(const std::string& name, const std::string& html) {
    return URL::fileURL(pages_.write(name, html).string());
  }
  bool waitFor(const std::function<bool()>& done) { return runMainUntil(done, kTimeout); }
  bool waitForEvent(Recorder& recorder, const std::string& event, long times = 1) {
    return waitFor([&] { return recorder.count(event) >= times; });
  }
  std::optional<std::string> evaluate(WebView& view, const std::string& script) {
    return e2e::evaluateInPage(view, script, kTimeout);
  }

  testsupport::TempDirectory pages_{"pages"};
  Recorder recorder_;
  std::shared_ptr<WebView> view_;
};

TEST_F(EngineTest, LoadReportsStartThenFinish) {
  const URL url = page("index.html", "<html><body>hello</body></html>");
  view_->loadRequest(URLRequest(url));
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "finish"}));
  ASSERT_EQ(recorder_.decisions.size(), 1u);
  EXPECT_TRUE(recorder_.decisions[0].mainFrame);
  ASSERT_TRUE(view_->currentURL());
  EXPECT_EQ(view_->currentURL()->absoluteString(), url.absoluteString());
  EXPECT_FALSE(view_->isLoading());
}

TEST_F(EngineTest, ScriptResultsAsTextInCallOrderAndNotLostBeforeCommit) {
  const URL url = page("scripts.html", "<html><body>scripts</body></html>");
  view_->loadRequest(URLRequest(url));
  // Asked before the page commits: they must run, in order, on the new page.
  struct Case {
    std::string script;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"'some text'", "some text"},
      {"1 + 2", "3"},
      {"({a: 1, b: [true, null], c: 'x'})", R"({"a":1,"b":[true,null],"c":"x"})"},
      {"undefined", std::nullopt},
      {"throw new Error('no')", std::nullopt},
      {"location.href", url.absoluteString()},
      {"null", "null"},
  };
  // Shared with the completions, which may still come after a failed wait has ended the test.
  const auto completed = std::make_shared<std::vector<std::pair<std::size_t, std::optional<std::string>>>>();
  const auto& results = *completed;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    view_->evaluateScript(cases[i].script, [completed, i](std::optional<std::string> r) {
      completed->emplace_back(i, std::move(r));
    });
  }
  ASSERT_TRUE(waitFor([&] { return results.size() == cases.size(); }));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i].first, i) << "completions out of call order";
    EXPECT_EQ(results[i].second, cases[i].expected) << cases[i].script;
  }
}

// The page holds an iframe that loads and then navigates; once all is loaded, the page navigates
// itself. Only the page's own navigations are top-level.
TEST_F(EngineTest, FrameNavigationsAreNotTopLevel) {
  page("frame1.html", "<html><body>f1<script>setTimeout(() => { location.href = 'frame2.html'; }, 0);</script>"
                      "</body></html>");
  page("frame2.html",
       "<html><body>f2<script>window.webkit.messageHandlers.test.postMessage('frame2');</script></body></html>");
  page("page2.html", "<html><body>p2</body></html>");
  const URL main = page("main.html", "<html><body>main<iframe src='frame1.html'></iframe></body></html>");
  bool frame2Loaded = false;
  view_->addScriptMessageHandler("test", [&](const nlohmann::json&) { frame2Loaded = true; });
  view_->loadRequest(URLRequest(main));
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  ASSERT_TRUE(waitFor([&] { return frame2Loaded; }));
  evaluate(*view_, "location.href = 'page2.html'; 0");
  ASSERT_TRUE(waitForEvent(recorder_, "finish", 2));

  struct Case {
    std::string url;
    bool mainFrame;
  };
  for (const Case& c : std::vector<Case>{{"/main.html", true}, {"/frame1.html", false}, {"/frame2.html", false},
                                         {"/page2.html", true}}) {
    const auto decision = recorder_.decisionFor(c.url);
    ASSERT_TRUE(decision) << c.url;
    EXPECT_EQ(decision->mainFrame, c.mainFrame) << c.url;
  }
  const auto frame = recorder_.decisionFor("/frame1.html");
  EXPECT_EQ(frame->url, URL::resolve("frame1.html", main)->absoluteString());
  EXPECT_EQ(view_->request()->url.absoluteString(), URL::resolve("page2.html", main)->absoluteString());
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
}

TEST_F(EngineTest, RefusedNavigationsDoNotLoad) {
  recorder_.refuse = "forbidden";
  page("forbidden-frame.html",
       "<html><body><script>window.webkit.messageHandlers.test.postMessage('forbidden');</script></body></html>");
  page("ok-frame.html",
       "<html><body><script>window.webkit.messageHandlers.test.postMessage('ok');</script></body></html>");
  page("forbidden-page.html", "<html><body><script>document.title = 'forbidden';</script></body></html>");
  const URL main = page("main.html",
                        "<html><head><title>main</title></head><body><iframe src='forbidden-frame.html'></iframe>"
                        "<iframe src='ok-frame.html'></iframe></body></html>");
  std::vector<std::string> messages;
  view_->addScriptMessageHandler("test", [&](const nlohmann::json& body) { messages.push_back(body.get<std::string>()); });

  // A load the web view was asked for, refused: nothing starts.
  view_->loadRequest(URLRequest(page("forbidden-start.html", "<html></html>")));
  ASSERT_TRUE(waitFor([&] { return recorder_.decisionFor("/forbidden-start.html").has_value(); }));
  EXPECT_TRUE(recorder_.decisionFor("/forbidden-start.html")->mainFrame);
  view_->loadRequest(URLRequest(main));
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  ASSERT_TRUE(waitFor([&] { return !messages.empty(); }));
  EXPECT_EQ(messages, std::vector<std::string>{"ok"}) << "a refused frame's document ran";
  EXPECT_FALSE(recorder_.decisionFor("/forbidden-frame.html")->mainFrame);

  // The page's own navigation, refused: the page stays, and neither a start nor a failure is reported.
  evaluate(*view_, "location.href = 'forbidden-page.html'; 0");
  ASSERT_TRUE(waitFor([&] { return recorder_.decisionFor("/forbidden-page.html").has_value(); }));
  EXPECT_TRUE(recorder_.decisionFor("/forbidden-page.html")->mainFrame);
  EXPECT_EQ(evaluate(*view_, "document.title"), "main");
  ASSERT_TRUE(waitFor([&] { return !view_->isLoading(); }));
  EXPECT_EQ(evaluate(*view_, "document.title"), "main");
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "finish"}));
  EXPECT_EQ(view_->request()->url.absoluteString(), main.absoluteString());
}

int closedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);  // nothing listens there any more
  return ntohs(address.sin_port);
}

TEST_F(EngineTest, LoadFailureIsReportedInsteadOfFinish) {
  struct Case {
    std::string name;
    URL url;
    long code;
  };
  const std::vector<Case> cases = {
      {"missing file", URL::fileURL((pages_.path() / "missing.html").string()), -1100},
      {"closed port", *URL::parse("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/"),
       kURLErrorCannotConnectToHost},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    auto view = WebView::create({0, 0, 100, 100});
    view->setDelegate(&recorder);
    view->loadRequest(URLRequest(c.url));
    ASSERT_TRUE(waitForEvent(recorder, "fail")) << c.name;
    // Whatever WebKit does after a failure (its FINISHED, an error page) must not show as a finish.
    view->loadHTMLString("<p>after</p>", std::nullopt);
    ASSERT_TRUE(waitForEvent(recorder, "finish")) << c.name;
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start", "fail", "start", "finish"})) << c.name;
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_EQ(recorder.errors[0].domain, kURLErrorDomain) << c.name;
    EXPECT_EQ(recorder.errors[0].code, c.code) << c.name << ": " << recorder.errors[0].localizedDescription;
    view->setDelegate(nullptr);
  }
}

// A port on loopback that accepts connections.
class LoopbackListener {
 public:
  LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  virtual ~LoopbackListener() { close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  URL url(const std::string& path) const {
    return *URL::parse("http://127.0.0.1:" + std::to_string(port_) + path);
  }

 protected:
  // The next connection, with the head of its request read into `request`; -1 once the listener is
  // shut down.
  int acceptRequest(std::string& request) {
    const int connection = accept(fd_, nullptr, nullptr);
    if (connection < 0) return -1;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    return connection;
  }

  int fd_;
  int port_ = 0;
};

// Accepts connections and never answers, for a load that stays in progress.
class SilentServer : public LoopbackListener {
 public:
  URL url() const { return LoopbackListener::url("/slow"); }
};

// Holds every request until release(), then answers it with a small script that marks the page.
class HeldScriptServer : public LoopbackListener {
 public:
  HeldScriptServer() : thread_([this] { serve(); }) {}
  ~HeldScriptServer() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    shutdown(fd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
  }
  URL url() const { return LoopbackListener::url("/held.js"); }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }

 private:
  void serve() {
    while (true) {
      std::string request;
      const int connection = acceptRequest(request);
      if (connection < 0) return;
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return open_ || stopping_; });
      lock.unlock();
      const std::string body = "window.heldRan = true;";
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] const ssize_t sent = write(connection, answer.data(), answer.size());
      close(connection);
    }
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// Answers every request for /start with a redirect to /forbidden, and any other with a small page.
class RedirectServer : public LoopbackListener {
 public:
  RedirectServer() : thread_([this] { serve(); }) {}
  ~RedirectServer() override {
    shutdown(fd_, SHUT_RDWR);  // wakes the accept
    thread_.join();
  }

 private:
  void serve() {
    while (true) {
      std::string request;
      const int connection = acceptRequest(request);
      if (connection < 0) return;
      const std::string answer =
          request.starts_with("GET /start ")
              ? "HTTP/1.1 302 Found\r\nLocation: /forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
              : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                "Connection: close\r\n\r\n<p>other</p>";
      [[maybe_unused]] const ssize_t written = write(connection, answer.data(), answer.size());
      close(connection);
    }
  }

  std::thread thread_;
};

TEST_F(EngineTest, StoppedLoadIsReportedAsCancelled) {
  SilentServer server;
  view_->loadRequest(URLRequest(server.url()));
  ASSERT_TRUE(waitForEvent(recorder_, "start"));
  EXPECT_TRUE(view_->isLoading());
  view_->stopLoading();
  ASSERT_TRUE(waitForEvent(recorder_, "fail"));
  ASSERT_EQ(recorder_.errors.size(), 1u);
  EXPECT_EQ(recorder_.errors[0].domain, kURLErrorDomain);
  EXPECT_EQ(recorder_.errors[0].code, kURLErrorCancelled);
  view_->loadHTMLString("<p>next</p>", std::nullopt);
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "fail", "start", "finish"}));
}

TEST_F(EngineTest, ScriptMessageReachesNativeAsJSON) {
  std::vector<nlohmann::json> bodies;
  view_->addScriptMessageHandler("bridge", [&](const nlohmann::json& body) { bodies.push_back(body); });
  view_->loadHTMLString(
      "<script>window.webkit.messageHandlers.bridge.postMessage({service: 'S', args: [1, 'two', null]});"
      "window.webkit.messageHandlers.bridge.postMessage('plain');</script>",
      std::nullopt);
  ASSERT_TRUE(waitFor([&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies[0], nlohmann::json::parse(R"({"service":"S","args":[1,"two",null]})"));
  EXPECT_EQ(bodies[1], "plain");
}

// A user script runs at document start, before the page's own scripts, and only in the web view that
// added it; so does the message handler.
TEST_F(EngineTest, UserScriptAndHandlerStayInTheirWebView) {
  Recorder otherRecorder;
  auto other = WebView::create({0, 0, 100, 100});
  other->setDelegate(&otherRecorder);
  view_->addUserScript("window.injected = 'yes';");
  view_->addScriptMessageHandler("bridge", [](const nlohmann::json&) {});
  const URL url = page("user.html", "<script>window.seenAtStart = String(window.injected);</script>");
  view_->loadRequest(URLRequest(url));
  other->loadRequest(URLRequest(url));
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  ASSERT_TRUE(waitForEvent(otherRecorder, "finish"));
  EXPECT_EQ(evaluate(*view_, "window.seenAtStart"), "yes");
  EXPECT_EQ(evaluate(*other, "window.seenAtStart"), "undefined");
  EXPECT_EQ(evaluate(*view_, "typeof window.webkit.messageHandlers.bridge"), "object");
  EXPECT_EQ(evaluate(*other, "typeof (window.webkit && window.webkit.messageHandlers.bridge)"), "undefined");
  other->setDelegate(nullptr);
}

// A page that has committed but is still loading (an image that never arrives) is replaced by a new
// load. WebKit decides the new load, then cancels the old one: a script asked for after the new load was
// asked for runs on the new page, not on the old one as it goes, and once the new page's document has
// been parsed (its title is there however slowly the page's process got to it).
TEST_F(EngineTest, ScriptsAskedForDuringANewLoadRunOnTheNewPage) {
  SilentServer server;
  const URL slow = page("slow.html", "<html><head><title>slow</title></head><body><img src='" +
                                         server.url().absoluteString() + "'></body></html>");
  view_->loadRequest(URLRequest(slow));
  EXPECT_EQ(evaluate(*view_, "document.title"), "slow");
  EXPECT_TRUE(view_->isLoading());

  view_->loadRequest(URLRequest(page("next.html", "<html><head><title>next</title></head></html>")));
  EXPECT_EQ(evaluate(*view_, "document.title"), "next");
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "fail", "start", "finish"}));
  ASSERT_EQ(recorder_.errors.size(), 1u);
  EXPECT_EQ(recorder_.errors[0].code, kURLErrorCancelled);
}

// A script asked for while the new page's document is still being parsed (its parser waits for a script
// that the server holds back) runs in that page once the document has been parsed: the half-parsed
// document never sees it. The injections of the in-app browser add to the document's body, which a
// half-parsed document may not have yet.
TEST_F(EngineTest, ScriptsAskedForWhileThePageIsParsedRunOnceItHasBeen) {
  HeldScriptServer server;
  bool parsing = false;
  view_->addScriptMessageHandler("parsing", [&parsing](const nlohmann::json&) { parsing = true; });
  const URL held = page("held.html", "<html><head><title>held</title></head><body><p id='start'></p>"
                                     "<script>window.webkit.messageHandlers.parsing.postMessage('started');</script>"
                                     "<script src='" + server.url().absoluteString() +
                                         "'></script><p id='end'></p></body></html>");
  view_->loadRequest(URLRequest(held));
  // The page has committed and its parser waits for the held script.
  ASSERT_TRUE(waitFor([&] { return parsing; }));

  const e2e::PendingScriptResult answer =
      e2e::askPage(*view_, "String(window.heldRan === true && document.getElementById('end') !== null)");
  // An engine that ran the script at once would answer now, from the half-parsed document: give it the
  // time to show that before the rest of the document arrives. A correct engine answers only after.
  runMainUntil([&] { return answer->has_value(); }, 300ms);
  server.release();
  ASSERT_TRUE(waitFor([&] { return answer->has_value(); }));
  EXPECT_EQ(**answer, "true");
  EXPECT_EQ(evaluate(*view_, "document.title"), "held");
}

// The delegate refuses where the page's load is redirected, after the load was reported started: the
// load ends there as interrupted, so the delegate hears of an end for every start.
TEST_F(EngineTest, ARefusedRedirectEndsTheStartedLoadAsInterrupted) {
  RedirectServer server;
  recorder_.refuse = "forbidden";
  view_->loadRequest(URLRequest(server.url("/start")));
  ASSERT_TRUE(waitForEvent(recorder_, "fail"));
  const auto redirect = recorder_.decisionFor("/forbidden");
  ASSERT_TRUE(redirect);
  EXPECT_TRUE(redirect->mainFrame);
  ASSERT_EQ(recorder_.errors.size(), 1u);
  EXPECT_EQ(recorder_.errors[0].domain, "WebKitErrorDomain");
  EXPECT_EQ(recorder_.errors[0].code, 102);

  // The next load starts and finishes as any other.
  view_->loadHTMLString("<p>next</p>", std::nullopt);
  ASSERT_TRUE(waitForEvent(recorder_, "finish"));
  EXPECT_EQ(recorder_.events, (std::vector<std::string>{"start", "fail", "start", "finish"}));
}

}  // namespace
}  // namespace platform
