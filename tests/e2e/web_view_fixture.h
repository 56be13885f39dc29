#pragma once

// One web view of the real engine for a test, with the two waits such tests need: for a condition of
// the native side, and for the page's answer to a script. Both wait for events, with a time-out.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/ui/web_view.h"
#include "tests/e2e/page_script.h"

namespace platform {

class WebViewTest : public testing::Test {
 protected:
  static constexpr std::chrono::seconds kTimeout{20};

  void SetUp() override { view_ = WebView::create({0, 0, 320, 480}); }
  void TearDown() override {
    view_.reset();
    runMainUntilIdle();
  }
  bool waitFor(const std::function<bool()>& done) { return runMainUntil(done, kTimeout); }
  std::optional<std::string> evaluate(const std::string& script) {
    return e2e::evaluateInPage(*view_, script, kTimeout);
  }
  // Asks the page until `condition` holds there or the time is up. Each question is one round trip to
  // the page: the wait is for the page's answer, not for a time.
  bool waitForPage(const std::string& condition) {
    const std::string question = "!!(" + condition + ")";
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (evaluate(question) != "true") {
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
  }

  std::shared_ptr<WebView> view_;
};

}  // namespace platform
