#pragma once

// Asks a page for the value of a script and waits for the answer, for every end-to-end test. The
// engine may hand the answer back after a wait that timed out has returned, while the test goes on, so
// the answer is written to state the completion shares, never to the waiting function's own frame.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "platform/ui/web_view.h"

namespace e2e {

// The answer to one script: nullopt while it has not come, then the script's value as text (nullopt
// inside when it threw or gave nothing).
using PendingScriptResult = std::shared_ptr<std::optional<std::optional<std::string>>>;

inline PendingScriptResult askPage(platform::WebView& view, const std::string& script) {
  auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
  view.evaluateScript(script, [answer](std::optional<std::string> result) { *answer = std::move(result); });
  return answer;
}

// Evaluates `script` in `view` and waits up to `timeout` for its result; a missing answer is a test
// failure and gives nullopt.
inline std::optional<std::string> evaluateInPage(platform::WebView& view, const std::string& script,
                                                 std::chrono::milliseconds timeout) {
  const PendingScriptResult answer = askPage(view, script);
  EXPECT_TRUE(platform::runMainUntil([&] { return answer->has_value(); }, timeout)) << "no result for: " << script;
  return answer->value_or(std::nullopt);
}

}  // namespace e2e
