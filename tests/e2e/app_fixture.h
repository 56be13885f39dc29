#pragma once

// A test that launches the application the way its entry does (the application delegate with the GTK
// face and the demo bundle) and drives its page through the main web view.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_delegate.h"
#include "app/desktop_application.h"
#include "platform/foundation/log.h"
#include "platform/ui/web_view.h"

namespace e2e {

using namespace std::chrono_literals;

// Every wait of these tests ends with the event it waits for or with this.
inline constexpr std::chrono::milliseconds kTimeout = 20s;

// Evaluates `script` in `view` and waits for its result (nullopt when it threw or gave nothing).
std::optional<std::string> evaluate(platform::WebView& view, const std::string& script);

// Waits until the script expression `condition` is true in the page of `view`. The page is asked
// again each time its previous answer has arrived, a few milliseconds apart.
bool waitForPage(platform::WebView& view, const std::string& condition);

// Runs the application as the desktop starts it: a GApplication that claims its id on the test's
// session bus, with the test environment's GTK face. `scenario` runs once the start page has finished
// (a failed wait for it is a test failure, and the scenario does not run); the application quits after
// it. `arguments` follow the program name on the command line (options and URLs). Returns the run's
// exit status.
int runOnTheDesktop(const std::function<void(app::DesktopApplication& application)>& scenario,
                    const std::vector<std::string>& arguments = {});

class LaunchedAppTest : public testing::Test {
 protected:
  // Launches a new application delegate, as the process entry does, and waits for its first page to
  // be posted as loaded.
  void SetUp() override;
  // Waits for the credentials request to have been answered (its completion holds the delegate), then
  // lets the application go.
  void TearDown() override;

  platform::WebView& webView() const;
  std::optional<std::string> evaluate(const std::string& script) { return e2e::evaluate(webView(), script); }
  bool waitForPage(const std::string& condition) { return e2e::waitForPage(webView(), condition); }
  // Records the status of every answer the native side gives the page, in window.e2eStatuses as
  // [callback id, status] pairs.
  void recordAnswerStatuses();

  // Made before the launch, so it holds every line the application and the server logged.
  platform::LogCapture log_;
  std::shared_ptr<app::AppDelegate> delegate_;
};

}  // namespace e2e
