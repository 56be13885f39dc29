// What opening and closing the in-app browser leaves behind. The real application's page opens a
// loopback page of the development server in the browser ("_blank") and closes it again, 50 times (or
// --cycles N). Each open waits for the loadstop at the page's callback, each close for the exit event
// and for the screen to be off the application's window.
//
// While a browser is open, the benchmark notes from outside what makes it: the view controllers (the
// screen and the navigation controller around it) and the screen's web view model by weak pointers,
// the browser's WebKitWebView and every GTK widget under the presented view by a finalisation notice
// attached to each (object data with a destroy function, which runs only when the object's last
// reference goes, unlike a weak reference, which a destroyed widget's dispose already clears). After
// each close it waits a little for them to go, then counts what is still alive of every cycle so far.
// The widgets inside a WebKitWebView are the engine's and are counted apart: WebKitGTK keeps each web
// view's key-binding text view alive after the view is gone, with a bare WebKitWebView too.
//
// It reports what is alive after the last close, and the process's resident memory (VmRSS) after the
// first cycle and after the last, and their ratio. The engine's web processes are processes of their
// own and are not in this figure.
//
//   in_app_browser_cycles_bench [--cycles N]    open and close cycles (50 by default)

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bench/in_app_browser_harness.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/view_renderer.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultCycles = 50;
constexpr const char* kPagePath = "/browser/page.html";
// How long a close is given for what it lets go to be finalised (the engine lets go of its web view
// on a later turn of the main loop).
constexpr auto kSettleTimeout = 3s;
// The object data key of the finalisation notice.
constexpr const char* kFinalisedKey = "in-app-browser-bench-finalised";

enum class Kind { BrowserWebKitView, ScreenWidget, EngineWidget };

// The GObjects noted so far that are not finalised yet. Static: an object finalised while the process
// exits still finds it.
std::map<GObject*, Kind>& liveObjects() {
  static auto* live = new std::map<GObject*, Kind>();
  return *live;
}

void onFinalised(gpointer object) { liveObjects().erase(static_cast<GObject*>(object)); }

void noteObject(GObject* object, Kind kind) {
  if (liveObjects().contains(object)) return;
  liveObjects().emplace(object, kind);
  // The data holds the object's own address, which the destroy function gets back at finalisation.
  g_object_set_data_full(object, kFinalisedKey, object, onFinalised);
}

void noteWidgetTree(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) {
    // The page's own widgets are the engine's: a bare WebKitWebView leaves its key-binding text view
    // alive after its destruction too, so they are counted apart from the screen's.
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { noteObject(G_OBJECT(child), Kind::EngineWidget); },
        nullptr);
    return;
  }
  noteObject(G_OBJECT(widget), Kind::ScreenWidget);
  if (!GTK_IS_CONTAINER(widget)) return;
  // forall, not foreach: a container's internal children are widgets of the screen too.
  gtk_container_forall(
      GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { noteWidgetTree(child); }, nullptr);
}

// What of the browser's screens is still alive.
struct LiveCount {
  int viewControllers = 0;
  int webViewModels = 0;
  int webKitViews = 0;
  int widgets = 0;
  int engineWidgets = 0;  // inside the WebKitWebViews, the engine's to let go

  bool none() const { return viewControllers == 0 && webViewModels == 0 && webKitViews == 0 && widgets == 0; }
};

class Tracker {
 public:
  // Notes what makes the open browser. False when there is no browser on screen.
  bool noteOpenBrowser(const bench::InAppBrowserHarness& harness) {
    const auto screen = harness.screen();
    const auto presented = harness.presented();
    if (!screen || !presented || !screen->webView()) {
      std::fprintf(stderr, "in_app_browser_cycles_bench: no browser on screen after its loadstop\n");
      return false;
    }
    controllers_.push_back(screen);
    controllers_.push_back(presented);
    webViews_.push_back(screen->webView());
    GtkWidget* page = platform::gtk::GtkViewRenderer::of(*screen->webView()).contentWidget();
    if (!page || !WEBKIT_IS_WEB_VIEW(page)) {
      std::fprintf(stderr, "in_app_browser_cycles_bench: the browser's web view has no WebKit view\n");
      return false;
    }
    noteObject(G_OBJECT(page), Kind::BrowserWebKitView);
    noteWidgetTree(platform::gtk::GtkViewRenderer::of(*presented->view()).widget());
    return true;
  }

  LiveCount count() const {
    LiveCount live;
    for (const auto& controller : controllers_) live.viewControllers += controller.expired() ? 0 : 1;
    for (const auto& view : webViews_) live.webViewModels += view.expired() ? 0 : 1;
    for (const auto& entry : liveObjects()) {
      switch (entry.second) {
        case Kind::BrowserWebKitView: ++live.webKitViews; break;
        case Kind::ScreenWidget: ++live.widgets; break;
        case Kind::EngineWidget: ++live.engineWidgets; break;
      }
    }
    return live;
  }

 private:
  std::vector<std::weak_ptr<platform::ViewController>> controllers_;
  std::vector<std::weak_ptr<platform::WebView>> webViews_;
};

void printCount(const char* when, const LiveCount& live) {
  std::printf("%s: alive %d view controllers, %d web view models, %d browser WebKitWebViews, %d screen widgets "
              "(and %d of the engine's widgets inside the WebKitWebViews); VmRSS %ld kB\n",
              when, live.viewControllers, live.webViewModels, live.webKitViews, live.widgets, live.engineWidgets,
              bench::residentKilobytes());
  // A widget of the screen left alive says where to look: its type and its reference count.
  for (const auto& entry : liveObjects()) {
    if (entry.second == Kind::EngineWidget) continue;
    std::printf("  alive: %s, %u references\n", G_OBJECT_TYPE_NAME(entry.first), entry.first->ref_count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::adoptMainThread();
  bench::InAppBrowserHarness harness;
  if (!harness.start(&argc, &argv)) return 1;
  const std::optional<int> cycles = bench::positiveCountOption(argc, argv, "cycles", kDefaultCycles);
  if (!cycles) return 2;

  const std::string url = harness.serverURL(kPagePath);
  Tracker tracker;
  long firstKilobytes = 0;
  long lastKilobytes = 0;
  LiveCount live;
  for (int cycle = 1; cycle <= *cycles; ++cycle) {
    if (!harness.open(url) || !tracker.noteOpenBrowser(harness) || !harness.close()) return 1;
    platform::runMainUntil([&] { return tracker.count().none(); }, kSettleTimeout);
    live = tracker.count();
    const long kilobytes = bench::residentKilobytes();
    if (cycle == 1) firstKilobytes = kilobytes;
    lastKilobytes = kilobytes;
    if (cycle == 1 || cycle % 10 == 0 || !live.none()) printCount(("cycle " + std::to_string(cycle)).c_str(), live);
  }

  std::printf("in-app browser cycles: %d open and close cycles leave %d view controllers, %d web view models, "
              "%d browser WebKitWebViews and %d screen widgets alive (and %d of the engine's own widgets); VmRSS "
              "%ld kB after the 1st vs %ld kB after the last, ratio %.3f\n",
              *cycles, live.viewControllers, live.webViewModels, live.webKitViews, live.widgets, live.engineWidgets,
              firstKilobytes, lastKilobytes,
              firstKilobytes > 0 ? static_cast<double>(lastKilobytes) / firstKilobytes : 0.0);
  return 0;
}
