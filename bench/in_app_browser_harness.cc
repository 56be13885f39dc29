/*
 * Sets up and drives a running copy of the application for in-app browser benchmarks. start must
 * succeed before anything else: it points the data directories at a temporary root, serves dev
 * data from a local development server, opens a display, launches the application and waits for
 * its start page. It then adds a script message handler and page helpers to the main web view.
 * open and close call those helpers and poll the main loop until the handler has stored a matching
 * message in message_. The destructor closes any open browser, then tears the application down
 * before the server.
 */
#include "bench/in_app_browser_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/plugin_classes.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/gtk/gtk_face.h"
#include "platform/shell/notifications.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/application.h"
#include "tools/devserver/dev_data.h"
#include "tools/devserver/dev_server_thread.h"

namespace bench {
namespace {

// The script message handler the benchmark adds to the main web view.
constexpr const char* kMessageHandler = "iabBench";
// The page's own load time in milliseconds follows this prefix, e.g. "loadstop 312.5".
constexpr const char* kLoadstopMessage = "loadstop ";
constexpr const char* kExitMessage = "exit";

// The page's side: "open" with a callback that reports the first loadstop (with the page's own time
// since the exec) and the exit; any failure of the call or of the load is reported as it came.
constexpr const char* kPageHelpers = R"((function () {
  'use strict';
  function post(text) { window.webkit.messageHandlers.iabBench.postMessage(text); }
  window.iabBenchOpen = function (url) {
    var start = performance.now();
    var stopped = false;
    window.bridge.exec(function (message) {
      if (!message || typeof message !== 'object') return;
      if (message.type === 'loadstop' && !stopped) {
        stopped = true;
        post('loadstop ' + (performance.now() - start));
      } else if (message.type === 'exit') {
        post('exit');
      }
    }, function (message) {
      post('failed ' + JSON.stringify(message));
    }, 'InAppBrowser', 'open', [url, '_blank', '']);
    return true;
  };
  window.iabBenchClose = function () {
    window.bridge.exec(null, null, 'InAppBrowser', 'close', []);
    return true;
  };
  return true;
})())";

}  // namespace

InAppBrowserHarness::InAppBrowserHarness() = default;

bool InAppBrowserHarness::start(int* argc, char*** argv) {
  if (!root_.ok()) {
    std::fprintf(stderr, "in-app browser bench: cannot make a temporary directory under %s\n",
                 std::filesystem::temp_directory_path().c_str());
    return false;
  }
  // Keeps the application's stored data under the temporary directory made for this run.
  platform::AppDirectories::setRoot(root_.path() / "data");

  std::string error;
  std::optional<nlohmann::json> data = devserver::loadDevData(HYBRIDAPP_BENCH_DEV_DATA, error);
  if (!data) {
    std::fprintf(stderr, "in-app browser bench: %s\n", error.c_str());
    return false;
  }
  server_ = devserver::DevServerThread::start(*data, 0, error);
  if (!server_) {
    std::fprintf(stderr, "in-app browser bench: the development server did not start: %s\n", error.c_str());
    return false;
  }

  platform::Bundle::setMainBundlePath(HYBRIDAPP_BENCH_BUNDLE);
  platform::Settings::shared().load();
  // Points the application at this run's development server rather than whatever the loaded
  // settings name.
  platform::Settings::shared().setOverride(platform::kSettingAppServerURL, server_->baseURL());
  if (!platform::gtk::installFace(argc, argv)) {
    std::fprintf(stderr, "in-app browser bench: cannot open a display (run it under xvfb-run)\n");
    return false;
  }
  app::registerPluginClasses();

  bool firstPage = false;
  const platform::Observation pageDidLoad = platform::NotificationCenter::defaultCenter().observe(
      shell::kPageDidLoadNotification, [&](const platform::Notification&) { firstPage = true; });
  delegate_ = app::AppDelegate::create();
  platform::Application::shared().launch(delegate_, nlohmann::json::object());
  if (!platform::runMainUntil([&] { return firstPage; }, kWaitTimeout)) {
    std::fprintf(stderr, "in-app browser bench: the application's start page did not finish loading\n");
    return false;
  }

  // Message posting is the only way the page reports back; non-string bodies are kept as their
  // JSON text so open and close can still compare them.
  delegate_->viewController()->webView()->addScriptMessageHandler(
      kMessageHandler, platform::WebView::ScriptMessageHandler([this](const nlohmann::json& body) {
        messageAt_ = std::chrono::steady_clock::now();
        message_ = body.is_string() ? body.get<std::string>() : body.dump();
      }));
  // Each helper script ends by returning true, so any other result, including a thrown error,
  // counts as a failed install.
  if (!evaluate(kPageHelpers)) {
    std::fprintf(stderr, "in-app browser bench: the page helpers did not install\n");
    return false;
  }
  return true;
}

InAppBrowserHarness::~InAppBrowserHarness() {
  // delegate_ is empty when start failed before launching, so nothing here may touch the
  // application then.
  if (delegate_ && screen()) close();
  if (delegate_) {
    platform::Application::shared().reset();
    delegate_.reset();
  }
  // Lets work queued by the teardown run before the server goes.
  platform::runMainUntilIdle();
  server_.reset();
}

std::string InAppBrowserHarness::serverURL(const std::string& path) const { return server_->baseURL() + path; }

std::optional<OpenTiming> InAppBrowserHarness::open(const std::string& url) {
  // Cleared so a message left from an earlier cycle cannot satisfy this wait.
  message_.reset();
  messageAt_.reset();
  const auto began = std::chrono::steady_clock::now();
  // Encoding the URL as JSON yields a quoted, escaped JavaScript string literal for the call.
  delegate_->viewController()->webView()->evaluateScript("iabBenchOpen(" + nlohmann::json(url).dump() + ")");
  const bool done = platform::runMainUntil([this] { return message_.has_value(); }, kWaitTimeout);
  // done is false only while message_ is still empty, and the short-circuit keeps it from being
  // dereferenced then; a "failed …" or late "exit" message fails the open too.
  if (!done || !message_->starts_with(kLoadstopMessage)) {
    std::fprintf(stderr, "in-app browser bench: %s did not stop loading in the browser: %s\n", url.c_str(),
                 message_.value_or("no event within the time-out").c_str());
    return std::nullopt;
  }
  OpenTiming timing;
  // Wall time runs from just before the script is sent to the handler's timestamp, so it includes
  // the round trip; page time comes from the text after the prefix, e.g. "loadstop 312.5" gives
  // 312.5.
  timing.wallMilliseconds = std::chrono::duration<double, std::milli>(*messageAt_ - began).count();
  timing.pageMilliseconds = std::strtod(message_->c_str() + std::string_view(kLoadstopMessage).size(), nullptr);
  return timing;
}

bool InAppBrowserHarness::close() {
  message_.reset();
  delegate_->viewController()->webView()->evaluateScript("iabBenchClose()");
  const bool done = platform::runMainUntil(
      [this] {
        // An exit event alone is not enough: the plugin must hold no screen and the main view
        // controller must present nothing.
        return message_ == kExitMessage && !screen() && !presented();
      },
      kWaitTimeout);
  if (!done) {
    std::fprintf(stderr, "in-app browser bench: the browser did not close: %s\n",
                 message_.value_or("no exit event within the time-out").c_str());
    return false;
  }
  // Drains work queued by the dismissal before the caller starts counting what remains.
  platform::runMainUntilIdle();
  return true;
}

std::shared_ptr<inappbrowser::InAppBrowser> InAppBrowserHarness::service() const {
  // Null when no command instance of that class name exists or it is not an InAppBrowser.
  return std::dynamic_pointer_cast<inappbrowser::InAppBrowser>(
      delegate_->viewController()->getCommandInstance(inappbrowser::InAppBrowser::kClassName));
}

std::shared_ptr<inappbrowser::InAppBrowserViewController> InAppBrowserHarness::screen() const {
  const auto browser = service();
  return browser ? browser->inAppBrowserViewController() : nullptr;
}

std::shared_ptr<platform::ViewController> InAppBrowserHarness::presented() const {
  return delegate_->viewController()->presentedViewController();
}

bool InAppBrowserHarness::evaluate(const std::string& script) {
  // The completion may come after a failed wait, so its state is shared, not borrowed.
  struct Answer {
    bool arrived = false;
    std::optional<std::string> result;
  };
  auto answer = std::make_shared<Answer>();
  delegate_->viewController()->webView()->evaluateScript(script, [answer](std::optional<std::string> result) {
    answer->arrived = true;
    answer->result = std::move(result);
  });
  // A failed wait returns false before the result is read; the late completion still writes into
  // the Answer its own copy keeps alive.
  return platform::runMainUntil([&] { return answer->arrived; }, kWaitTimeout) && answer->result == "true";
}

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmRSS:    12345 kB": dropping the six-character label and streaming a
    // long skips the spaces and stops before " kB", giving 12345. A missing line or unreadable
    // file gives 0.
    if (!line.starts_with("VmRSS:")) continue;
    std::istringstream fields(line.substr(6));
    long kilobytes = 0;
    fields >> kilobytes;
    return kilobytes;
  }
  return 0;
}

// Sorts its own copy; {3,1,2,4} sorts to 1,2,3,4, mid is 2, giving (2+3)/2 = 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Accepts "--name N" and "--name=N", a later one overriding an earlier; "--name" with no value
// after it, or any other argument, is refused. atoi makes "abc" 0, which is refused, while "12x"
// gives 12. With no arguments the fallback is returned unchecked.
std::optional<int> positiveCountOption(int argc, char** argv, const std::string& name, int fallback) {
  const std::string program = std::filesystem::path(argv[0]).filename().string();
  const std::string flag = "--" + name;
  int count = fallback;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == flag && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.starts_with(flag + "=")) {
      value = arg.substr(flag.size() + 1);
    } else {
      std::fprintf(stderr, "%s: unknown argument %s (usage: %s [%s N])\n", program.c_str(), arg.c_str(),
                   program.c_str(), flag.c_str());
      return std::nullopt;
    }
    count = std::atoi(value.c_str());
    if (count <= 0) {
      std::fprintf(stderr, "%s: %s needs a positive number\n", program.c_str(), flag.c_str());
      return std::nullopt;
    }
  }
  return count;
}

}  // namespace bench
