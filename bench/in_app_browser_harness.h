#pragma once

// What both in-app browser benchmarks share: the real application in this process, as its entry
// starts it (the GTK face, the demo bundle, its bridge services), its application server an in-process
// development server on loopback, and the page's side of opening and closing the browser.
//
// The page opens the browser through window.bridge.exec, as a web application does; the callback of
// that "open" hears the browser's events. When its loadstop arrives it posts a script message to a
// handler that only the benchmark adds to the main web view, so the native side learns the moment the
// page's callback ran without polling the page.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plugins/InAppBrowser/in_app_browser.h"
#include "app/app_delegate.h"
#include "tests/support/temp_directory.h"

namespace devserver {
class DevServerThread;
}

namespace bench {

using namespace std::chrono_literals;

// Every wait of the benchmarks ends with what it waits for or with this.
inline constexpr std::chrono::milliseconds kWaitTimeout = 30s;

// One open of the browser until its loadstop reached the page's callback.
struct OpenTiming {
  double wallMilliseconds = 0;  // native: from asking the page to open to the page's message
  double pageMilliseconds = 0;  // the page's own: from its exec of "open" to its callback's loadstop
};

class InAppBrowserHarness {
 public:
  InAppBrowserHarness();
  InAppBrowserHarness(const InAppBrowserHarness&) = delete;
  InAppBrowserHarness& operator=(const InAppBrowserHarness&) = delete;

  // Sets up the process (data directory, development server, settings, GTK face, bridge services)
  // and launches the application; false, with a one-line reason on standard error, when it cannot.
  // `argc` and `argv` are the program's, for GTK.
  bool start(int* argc, char*** argv);
  // Closes a browser left open, lets the application go and stops the server.
  ~InAppBrowserHarness();

  // A page of the development server.
  std::string serverURL(const std::string& path) const;

  // Opens `url` in the browser ("_blank") from the page and waits for its loadstop at the page's
  // callback; nullopt, with the reason on standard error, when it does not come.
  std::optional<OpenTiming> open(const std::string& url);
  // Closes the browser from the page and waits until its exit reached the page and the screen is off
  // the application's window; false when that does not happen.
  bool close();

  // The service and its screen (none while the browser is closed).
  std::shared_ptr<inappbrowser::InAppBrowser> service() const;
  std::shared_ptr<inappbrowser::InAppBrowserViewController> screen() const;
  // What is presented over the application's page (the browser's navigation controller while open).
  std::shared_ptr<platform::ViewController> presented() const;

 private:
  bool evaluate(const std::string& script);

  testsupport::TempDirectory root_{"iab-bench"};
  std::unique_ptr<devserver::DevServerThread> server_;
  std::shared_ptr<app::AppDelegate> delegate_;

  // What the page's last message said.
  std::optional<std::string> message_;
  std::optional<std::chrono::steady_clock::time_point> messageAt_;
};

// The resident memory of this process (VmRSS of /proc/self/status) in kB; 0 when unreadable.
long residentKilobytes();

double median(std::vector<double> values);

// Reads the program's one option, "--NAME N" or "--NAME=N" with N positive, from what GTK left of the
// command line; `fallback` without it. Nullopt, with the usage on standard error, for anything else.
std::optional<int> positiveCountOption(int argc, char** argv, const std::string& name, int fallback);

}  // namespace bench
