/*
 * Shared helpers for the end-to-end tests, all built on pumping the main queue with runMainUntil
 * so that web view callbacks and notifications arrive on the thread that is waiting. evaluate and
 * waitForPage ask the page questions, and waitForPage keeps at most one question in flight until
 * its condition holds or kTimeout passes. LaunchedAppTest launches an application delegate and
 * waits for its first page-loaded notification. On teardown it waits until that delegate has been
 * released. runOnTheDesktop runs a real GApplication and calls the scenario from its launch hook
 * once the start page has loaded.
 */
#include "tests/e2e/app_fixture.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/share/share_library.h"
#include "platform/ui/application.h"
#include "tests/e2e/page_script.h"

namespace e2e {
namespace {

// How long the page is left alone between two questions while a test waits for it.
constexpr auto kPagePollInterval = 20ms;

}  // namespace

std::optional<std::string> evaluate(platform::WebView& view, const std::string& script) {
  return evaluateInPage(view, script, kTimeout);
}

bool waitForPage(platform::WebView& view, const std::string& condition) {
  // A completion may arrive after a failed wait has returned, so its state is shared, not borrowed.
  struct Poll {
    bool met = false;
    bool asking = false;
    std::chrono::steady_clock::time_point nextQuestion;
  };
  auto poll = std::make_shared<Poll>();
  // The double negation turns any expression into a boolean, so the answer is exactly "true" or
  // "false"; for example a condition "items.length" with three items answers "true".
  const std::string script = "!!(" + condition + ")";
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!poll->met && std::chrono::steady_clock::now() < deadline) {
    // A new question goes out only when no answer is pending and the interval since the last
    // answer has passed, so slow answers never pile up.
    if (!poll->asking && std::chrono::steady_clock::now() >= poll->nextQuestion) {
      poll->asking = true;
      view.evaluateScript(script, [poll](std::optional<std::string> r) {
        poll->asking = false;
        // Every result other than "true", including nullopt from a script that threw, counts as
        // not met, and the loop asks again.
        poll->met = r == "true";
        poll->nextQuestion = std::chrono::steady_clock::now() + kPagePollInterval;
      });
    }
    // The remaining time is clamped at zero so that runMainUntil never gets a negative wait once
    // the deadline has passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    platform::runMainUntil(
        [&] { return poll->met || (!poll->asking && std::chrono::steady_clock::now() >= poll->nextQuestion); },
        std::max(left, std::chrono::milliseconds(0)));
  }
  return poll->met;
}

void LaunchedAppTest::SetUp() {
  share::ShareLibrary::resetForTesting();
  // The observation is destroyed at the end of SetUp, so the callback that captures firstPage by
  // reference cannot outlive it.
  bool firstPage = false;
  const platform::Observation pageDidLoad = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&](const platform::Notification&) { firstPage = true; });
  delegate_ = app::AppDelegate::create();
  platform::Application::shared().launch(delegate_, nlohmann::json::object());
  ASSERT_TRUE(platform::runMainUntil([&] { return firstPage; }, kTimeout)) << "the start page did not finish";
  // The root view controller painted the page black before the shell posted it.
  EXPECT_TRUE(delegate_->viewController()->pageDidLoad());
  EXPECT_EQ(webView().backgroundColor(), platform::Color::black());
}

void LaunchedAppTest::TearDown() {
  // The credentials request's completion holds the delegate until it has run and handed its reference
  // back to the main queue; once the delegate is gone, nothing of this launch can reach the next test.
  const std::weak_ptr<app::AppDelegate> launched = delegate_;
  platform::Application::shared().reset();
  delegate_.reset();
  EXPECT_TRUE(platform::runMainUntil([&] { return launched.expired(); }, kTimeout))
      << "the application delegate outlived its launch: the credentials request never completed, or "
         "something else still holds it";
  // Work still queued on the main queue is drained here so that it does not run inside the next
  // test.
  platform::runMainUntilIdle();
}

int runOnTheDesktop(const std::function<void(app::DesktopApplication& application)>& scenario,
                    const std::vector<std::string>& arguments) {
  bool firstPage = false;
  const platform::Observation pageDidLoad = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&](const platform::Notification&) { firstPage = true; });
  platform::GObjectPtr<GApplication> running(g_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  app::DesktopApplication::Hooks hooks;
  hooks.installFace = [] { return true; };  // the test environment installed the GTK face
  hooks.didLaunch = [&](app::DesktopApplication& application) {
    // The hold keeps the application from ending while the scenario waits; quit below releases it
    // whether or not the page loaded, so run returns.
    g_application_hold(application.gApplication());
    if (platform::runMainUntil([&] { return firstPage; }, kTimeout)) {
      scenario(application);
    } else {
      ADD_FAILURE() << "the start page did not finish";
    }
    application.quit();
  };
  app::DesktopApplication application(running.get(), HYBRIDAPP_TEST_BUNDLE, std::move(hooks));
  std::vector<std::string> words{"app_e2e_tests"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers stay valid because words is not resized afterwards; for example arguments {"--x"}
  // give argc 2 plus the terminating null.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return application.run(static_cast<int>(words.size()), argv.data());
}

// This dereferences delegate_, so it is only usable between SetUp and TearDown.
platform::WebView& LaunchedAppTest::webView() const { return *delegate_->viewController()->webView(); }

void LaunchedAppTest::recordAnswerStatuses() {
  // The wrapper forwards every call to the original callback, so the page still receives each
  // answer. If window.bridge is missing, the script throws, the result is nullopt and the
  // assertion fails.
  ASSERT_EQ(evaluate("(function () {"
                     "  var original = window.bridge.callbackFromNative;"
                     "  window.e2eStatuses = [];"
                     "  window.bridge.callbackFromNative = function (id, status) {"
                     "    window.e2eStatuses.push([id, status]);"
                     "    return original.apply(this, arguments);"
                     "  };"
                     "  return true;"
                     "})()"),
            "true");
}

}  // namespace e2e
