// Opening the in-app browser against the engine's own cost of showing the same page. Both run in one
// process under the current display:
//
//  - browser: the real application's page calls window.bridge.exec(…, 'InAppBrowser', 'open',
//    [url, '_blank', '']) for a loopback page of the development server; the time runs from the
//    native request to the page to make the call until the page's callback has had the loadstop event
//    (it posts a script message then). So it holds the page's bridge call, the service's option
//    parsing and screen building, the presentation, the page load, and the event's way back into the
//    application's page.
//  - bare: a WebKitWebView in a window of its own, of the application window's size, in the same
//    WebKit context (one network process and disk cache for both), made and loading the same URL; the
//    time runs from making the window until the view's load-finished.
//
// Every round opens and closes both once; the browser is closed and the bare window destroyed before
// the next, and the two take turns going first, so that a change in the machine's load and the order
// fall on both alike. One round of each first is not counted (the first web process, the page in the
// cache). The summary gives the medians and the browser's time as a multiple of the bare view's.
//
//   in_app_browser_open_bench [--rounds N]    rounds counted (11 by default)

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/in_app_browser_harness.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/web_context.h"
#include "platform/ui/screen.h"

namespace {

constexpr int kDefaultRounds = 11;
constexpr const char* kPagePath = "/browser/page.html";

// A bare WebKitWebView in its own window, made for one load and destroyed after it.
class BareView {
 public:
  // Makes the window and the view, loads `url` and waits for the load to finish; the milliseconds
  // from making the window to load-finished, or nullopt when the load failed or did not end.
  std::optional<double> load(const std::string& url) {
    const auto began = std::chrono::steady_clock::now();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const platform::Rect screen = platform::Screen::main().bounds();
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(screen.width), static_cast<int>(screen.height));
    view_ = webkit_web_view_new_with_context(platform::gtk::WebContext::shared());
    gtk_container_add(GTK_CONTAINER(window_), view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    gtk_widget_show_all(window_);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), url.c_str());
    const bool ended = platform::runMainUntil([this] { return finishedAt_ || failed_; }, bench::kWaitTimeout);
    if (!ended || failed_) {
      std::fprintf(stderr, "in_app_browser_open_bench: the bare view did not load %s\n", url.c_str());
      return std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(*finishedAt_ - began).count();
  }

  ~BareView() {
    // The window holds the only reference to the view, but the engine may keep it a little longer:
    // its signals must not reach this object then.
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (window_) gtk_widget_destroy(window_);
    platform::runMainUntilIdle();
  }

 private:
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* bare = static_cast<BareView*>(self);
    if (event == WEBKIT_LOAD_FINISHED && !bare->finishedAt_) bare->finishedAt_ = std::chrono::steady_clock::now();
  }
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    static_cast<BareView*>(self)->failed_ = true;
    return FALSE;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;  // owned by window_
  std::optional<std::chrono::steady_clock::time_point> finishedAt_;
  bool failed_ = false;
};

struct Round {
  bench::OpenTiming browser;
  double bare = 0;
};

// One round: the browser opened to its loadstop and closed, and a bare view made to its
// load-finished and destroyed, in the order given.
std::optional<Round> runRound(bench::InAppBrowserHarness& harness, const std::string& url, bool browserFirst) {
  Round round;
  auto browser = [&]() -> bool {
    const std::optional<bench::OpenTiming> timing = harness.open(url);
    if (!timing || !harness.close()) return false;
    round.browser = *timing;
    return true;
  };
  auto bare = [&]() -> bool {
    const std::optional<double> milliseconds = BareView().load(url);
    if (!milliseconds) return false;
    round.bare = *milliseconds;
    return true;
  };
  const bool ok = browserFirst ? browser() && bare() : bare() && browser();
  if (!ok) return std::nullopt;
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  platform::adoptMainThread();
  bench::InAppBrowserHarness harness;
  // GTK takes its own options from the command line first.
  if (!harness.start(&argc, &argv)) return 1;
  const std::optional<int> rounds = bench::positiveCountOption(argc, argv, "rounds", kDefaultRounds);
  if (!rounds) return 2;

  const std::string url = harness.serverURL(kPagePath);
  if (!runRound(harness, url, true)) return 1;  // warm-up, not counted

  std::vector<double> browser;
  std::vector<double> page;
  std::vector<double> bare;
  for (int i = 1; i <= *rounds; ++i) {
    const std::optional<Round> round = runRound(harness, url, i % 2 == 1);
    if (!round) return 1;
    browser.push_back(round->browser.wallMilliseconds);
    page.push_back(round->browser.pageMilliseconds);
    bare.push_back(round->bare);
    std::printf("round %d: browser %.1f ms (page's own %.1f ms), bare view %.1f ms, ratio %.2f\n", i,
                round->browser.wallMilliseconds, round->browser.pageMilliseconds, round->bare,
                round->bare > 0 ? round->browser.wallMilliseconds / round->bare : 0.0);
  }

  const double browserMs = bench::median(browser);
  const double bareMs = bench::median(bare);
  std::printf("in-app browser open: %.1f ms to loadstop at the page's callback vs bare WebKitWebView %.1f ms to "
              "load-finished, ratio %.2f (median of %d rounds; the page's own measure %.1f ms)\n",
              browserMs, bareMs, bareMs > 0 ? browserMs / bareMs : 0.0, *rounds, bench::median(page));
  return 0;
}
