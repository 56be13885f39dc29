// The bridge's round trip in the real engine, against the engine's own. Both run in one process under
// the current display:
//
//  - bridge: the shell's WebHostViewController shows a page that calls the "Echo" service through
//    window.bridge.exec; each answer's callback makes the next call, so every call goes page -> script
//    message -> CommandQueue -> action -> sendPluginResult -> evaluated callback -> page.
//  - raw: a bare WebKitWebView whose script message handler at once evaluates a script that makes the
//    page post the next message. This is the least any bridge on this engine can cost.
//
// Each loop runs `--calls` sequential calls (2000 by default); the page times them with performance.now()
// and the native side with a steady clock around the whole loop. Five rounds of one loop each; the
// summary line at the end gives the medians per call and the bridge's cost as a multiple of the
// engine's.
//
// Then a flood: the page queues `--flood` calls (10000 by default) in one task and counts the answers.
// Its line gives the time until the last answer and the longest turn of the main loop meanwhile (from
// the end of one wait for events to the start of the next), which the bridge keeps near 8 ms: the
// longest turn that ran the bridge's own code (a page message read, a call run or answered), and the
// longest of all turns, which may be one of the engine's or the toolkit's alone; and the most processor
// time the main thread spent in one turn of the bridge, which a busy machine does not inflate (a turn
// also lasts while the thread waits for a processor). `--long-turns MS`
// lists every flood turn longer than MS milliseconds with its start on the monotonic clock, to be
// matched with a profile taken on that clock (perf record -k CLOCK_MONOTONIC).

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/glib_ptr.h"
#include "platform/foundation/main_queue.h"
#include "platform/gtk/gtk_face.h"
#include "platform/shell/bridge_plugin.h"
#include "platform/shell/bridge_result.h"
#include "platform/shell/plugin_registry.h"
#include "platform/shell/web_host_view_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "tests/support/temp_directory.h"
#include "tests/support/turn_meter.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kLoadTimeout = 30s;
constexpr auto kRunTimeout = 120s;
constexpr int kDefaultCalls = 2000;
constexpr int kWarmUpCalls = 200;
constexpr int kRounds = 5;
constexpr int kDefaultFloodCalls = 10000;
constexpr const char* kBridgeMessageSignal = "script-message-with-reply-received::bridge";

constexpr const char* kEchoClassName = "EchoPlugin";
constexpr const char* kRawMessageHandler = "raw";
constexpr const char* kRawDoneMessageHandler = "rawDone";

constexpr const char* kConfigXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<widget id="org.example.hybridapp.bench" version="1.0.0">
  <content src="index.html"/>
  <access origin="*"/>
  <feature name="Echo">
    <param name="package" value="EchoPlugin"/>
    <param name="onload" value="true"/>
  </feature>
</widget>
)";

// Each callback makes the next call; the last reports the page's own measure of the whole run.
constexpr const char* kBridgePageHTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bridge round trip</title></head><body>
<script>
(function () {
  'use strict';
  var start = 0;
  var remaining = 0;
  function failed(message) {
    window.bridge.exec(null, null, 'Echo', 'failed', [String(message)]);
  }
  function next() {
    if (remaining === 0) {
      window.bridge.exec(null, null, 'Echo', 'finished', [performance.now() - start]);
      return;
    }
    remaining--;
    window.bridge.exec(next, failed, 'Echo', 'echo', [remaining]);
  }
  window.runBridgeLoop = function (count) {
    remaining = count;
    start = performance.now();
    next();
  };
  window.runFlood = function (count) {
    var answered = 0;
    var floodStart = performance.now();
    function answer() {
      answered++;
      if (answered === count) {
        window.bridge.exec(null, null, 'Echo', 'finished', [performance.now() - floodStart]);
      }
    }
    for (var i = 0; i < count; i++) {
      window.bridge.exec(answer, answer, 'Echo', 'echo', [i]);
    }
  };
})();
</script></body></html>
)";

// The same loop on the engine alone: the native handler answers each message by evaluating rawNext().
constexpr const char* kRawPageHTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>raw round trip</title></head><body>
<script>
(function () {
  'use strict';
  var start = 0;
  var remaining = 0;
  window.rawNext = function () {
    if (remaining === 0) {
      window.webkit.messageHandlers.rawDone.postMessage(performance.now() - start);
      return;
    }
    remaining--;
    window.webkit.messageHandlers.raw.postMessage(remaining);
  };
  window.runRawLoop = function (count) {
    remaining = count;
    start = performance.now();
    window.rawNext();
  };
})();
</script></body></html>
)";

// What one loop measured.
struct LoopResult {
  double pageMilliseconds = 0;
  double wallMilliseconds = 0;
};

// Where a loop's end is reported: the page's time, or the reason it failed.
struct LoopState {
  bool finished = false;
  double pageMilliseconds = 0;
  std::optional<std::string> failure;

  void reset() { *this = LoopState{}; }
};

// The flood's meter while it runs: the bridge's code marks the turns it runs in.
testsupport::TurnMeter* floodMeter = nullptr;

void markOwnTurn() {
  if (floodMeter) floodMeter->markOwnTurn();
}

// The web view among the descendants of `widget`, if any.
WebKitWebView* findWebView(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    WebKitWebView* found = nullptr;
  } search;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = findWebView(child);
      },
      &search);
  return search.found;
}

// The bench-only service: "echo" answers with its arguments, "finished" takes the page's time and
// "failed" the reason a call was refused.
class EchoPlugin : public shell::BridgePlugin {
 public:
  EchoPlugin() {
    registerAction("echo", &EchoPlugin::echo);
    registerAction("finished", &EchoPlugin::finished);
    registerAction("failed", &EchoPlugin::failed);
  }

  void echo(const shell::BridgeCommand& command) {
    markOwnTurn();
    commandDelegate()->sendPluginResult(
        shell::BridgeResult::resultWithStatusMessageAsArray(shell::CommandStatus::Ok, command.arguments()),
        command.callbackId());
  }
  void finished(const shell::BridgeCommand& command) {
    const nlohmann::json& elapsed = command.argumentAtIndex(0);
    if (!elapsed.is_number()) {
      state.failure = "the page reported no time";
      return;
    }
    state.pageMilliseconds = elapsed.get<double>();
    state.finished = true;
  }
  void failed(const shell::BridgeCommand& command) { state.failure = command.argumentAtIndex(0).dump(); }

  LoopState state;
};

// A temporary bundle (config.xml and www/index.html) and data root, removed at the end.
class TempBundle {
 public:
  TempBundle() {
    if (!root_.ok()) return;
    root_.write("bundle/config.xml", kConfigXML);
    root_.write("bundle/www/index.html", kBridgePageHTML);
  }

  bool ok() const { return root_.ok(); }
  std::filesystem::path bundle() const { return root_.path() / "bundle"; }
  std::filesystem::path data() const { return root_.path() / "data"; }

 private:
  testsupport::TempDirectory root_{"bridge-bench"};
};

// The real shell in a window of the screen's size, its start page loaded.
class BridgeHarness {
 public:
  bool start() {
    shell::PluginRegistry::shared().registerClass<EchoPlugin>(kEchoClassName);
    controller_ = std::make_shared<shell::WebHostViewController>();
    window_ = platform::Window::create(platform::Screen::main().bounds());
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    if (!platform::runMainUntil([this] { return controller_->pageDidLoad(); }, kLoadTimeout)) {
      std::fprintf(stderr, "bridge bench: the shell's page did not finish loading\n");
      return false;
    }
    plugin_ = std::dynamic_pointer_cast<EchoPlugin>(controller_->getCommandInstance("Echo"));
    if (!plugin_) {
      std::fprintf(stderr, "bridge bench: the Echo service was not made\n");
      return false;
    }
    // The shell's view is the only web view so far. A second handler of its bridge messages marks the
    // turns in which the shell reads one, even when no call of it runs in that turn.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !webView_; item = item->next) webView_ = findWebView(GTK_WIDGET(item->data));
    g_list_free(toplevels);
    if (!webView_) {
      std::fprintf(stderr, "bridge bench: the shell's web view was not found\n");
      return false;
    }
    contentManager_.reset(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(webView_))));
    messageHandler_ = g_signal_connect(contentManager_.get(), kBridgeMessageSignal,
                                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                                      gpointer) -> gboolean {
                                         markOwnTurn();
                                         return FALSE;
                                       }),
                                       nullptr);
    return true;
  }

  ~BridgeHarness() {
    if (contentManager_ && messageHandler_ != 0) g_signal_handler_disconnect(contentManager_.get(), messageHandler_);
    contentManager_.reset();
    plugin_.reset();
    window_.reset();
    controller_.reset();
    platform::runMainUntilIdle();
    shell::PluginRegistry::shared().unregisterClass(kEchoClassName);
  }

  std::optional<LoopResult> run(int calls) { return runScript("window.runBridgeLoop(" + std::to_string(calls) + ");"); }
  std::optional<LoopResult> flood(int calls) { return runScript("window.runFlood(" + std::to_string(calls) + ");"); }

 private:
  std::optional<LoopResult> runScript(const std::string& script) {
    plugin_->state.reset();
    const auto began = std::chrono::steady_clock::now();
    controller_->webView()->evaluateScript(script);
    const bool done = platform::runMainUntil(
        [this] { return plugin_->state.finished || plugin_->state.failure.has_value(); }, kRunTimeout);
    const auto ended = std::chrono::steady_clock::now();
    if (!done || !plugin_->state.finished) {
      std::fprintf(stderr, "bridge bench: the loop did not finish: %s\n",
                   plugin_->state.failure.value_or("timed out").c_str());
      return std::nullopt;
    }
    return LoopResult{plugin_->state.pageMilliseconds,
                      std::chrono::duration<double, std::milli>(ended - began).count()};
  }

  std::shared_ptr<shell::WebHostViewController> controller_;
  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<EchoPlugin> plugin_;
  WebKitWebView* webView_ = nullptr;  // the shell's, owned by its window
  platform::GObjectPtr<WebKitUserContentManager> contentManager_;
  gulong messageHandler_ = 0;
};

// A bare WebKitWebView in its own window, with the two message handlers of the raw loop.
class RawHarness {
 public:
  bool start() {
    contentManager_.reset(webkit_user_content_manager_new());
    connect(std::string("script-message-received::") + kRawMessageHandler, G_CALLBACK(onRawMessage));
    connect(std::string("script-message-received::") + kRawDoneMessageHandler, G_CALLBACK(onDoneMessage));
    webkit_user_content_manager_register_script_message_handler(contentManager_.get(), kRawMessageHandler);
    webkit_user_content_manager_register_script_message_handler(contentManager_.get(), kRawDoneMessageHandler);

    // The window owns the view (a floating reference it sinks); the harness keeps its own reference so
    // that it can disconnect before the view goes.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const platform::Rect screen = platform::Screen::main().bounds();
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(screen.width), static_cast<int>(screen.height));
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(contentManager_.get());
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    gtk_container_add(GTK_CONTAINER(window_), view);
    loadHandler_ = g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    gtk_widget_show_all(window_);

    webkit_web_view_load_html(view_.get(), kRawPageHTML, "file:///");
    if (!platform::runMainUntil([this] { return loaded_; }, kLoadTimeout)) {
      std::fprintf(stderr, "raw bench: the page did not finish loading\n");
      return false;
    }
    return true;
  }

  ~RawHarness() {
    if (view_ && loadHandler_ != 0) g_signal_handler_disconnect(view_.get(), loadHandler_);
    for (gulong id : messageHandlers_) g_signal_handler_disconnect(contentManager_.get(), id);
    if (window_) gtk_widget_destroy(window_);
    view_.reset();
    contentManager_.reset();
    platform::runMainUntilIdle();
  }

  std::optional<LoopResult> run(int calls) {
    state_.reset();
    const auto began = std::chrono::steady_clock::now();
    const std::string script = "window.runRawLoop(" + std::to_string(calls) + ");";
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bool done = platform::runMainUntil([this] { return state_.finished; }, kRunTimeout);
    const auto ended = std::chrono::steady_clock::now();
    if (!done) {
      std::fprintf(stderr, "raw bench: the loop did not finish\n");
      return std::nullopt;
    }
    return LoopResult{state_.pageMilliseconds, std::chrono::duration<double, std::milli>(ended - began).count()};
  }

 private:
  void connect(const std::string& signal, GCallback callback) {
    messageHandlers_.push_back(g_signal_connect(contentManager_.get(), signal.c_str(), callback, this));
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<RawHarness*>(self)->loaded_ = true;
  }
  // Answers at once, as a bridge's native side would, with the script that makes the next call.
  static void onRawMessage(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self) {
    static constexpr const char* kNext = "window.rawNext();";
    webkit_web_view_evaluate_javascript(static_cast<RawHarness*>(self)->view_.get(), kNext, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
  static void onDoneMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* harness = static_cast<RawHarness*>(self);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    harness->state_.pageMilliseconds = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    harness->state_.finished = true;
  }

  platform::GObjectPtr<WebKitUserContentManager> contentManager_;
  platform::GObjectPtr<WebKitWebView> view_;
  GtkWidget* window_ = nullptr;
  gulong loadHandler_ = 0;
  std::vector<gulong> messageHandlers_;
  bool loaded_ = false;
  LoopState state_;
};

// Shared by the benchmarks and the summary; main() sets them up before any benchmark runs.
struct Session {
  int calls = kDefaultCalls;
  int floodCalls = kDefaultFloodCalls;
  int longTurnMilliseconds = 0;  // 0: no turn listed
  BridgeHarness* bridge = nullptr;
  RawHarness* raw = nullptr;
  std::vector<double> bridgePerCall;  // page-measured milliseconds per call, one per iteration
  std::vector<double> rawPerCall;
};
Session session;

template <typename Harness>
void runLoops(benchmark::State& state, Harness& harness, std::vector<double>& perCall) {
  double wallTotal = 0;
  double pageTotal = 0;
  for (auto _ : state) {
    const std::optional<LoopResult> result = harness.run(session.calls);
    if (!result) {
      state.SkipWithError("the loop did not finish");
      break;
    }
    state.SetIterationTime(result->pageMilliseconds / 1000.0);
    perCall.push_back(result->pageMilliseconds / session.calls);
    pageTotal += result->pageMilliseconds;
    wallTotal += result->wallMilliseconds;
  }
  if (state.error_occurred()) return;
  const double loops = static_cast<double>(state.iterations());
  state.counters["calls"] = session.calls;
  state.counters["page_ms_per_call"] = pageTotal / loops / session.calls;
  state.counters["wall_ms_per_call"] = wallTotal / loops / session.calls;
}

void BM_BridgeRoundTrip(benchmark::State& state) { runLoops(state, *session.bridge, session.bridgePerCall); }
void BM_RawEngineRoundTrip(benchmark::State& state) { runLoops(state, *session.raw, session.rawPerCall); }

// Bridge and raw loops take turns, one loop a round, so that a change in the machine's load during the
// benchmark falls on both alike.
void registerRounds() {
  for (int round = 1; round <= kRounds; ++round) {
    const std::string suffix = "/round:" + std::to_string(round);
    benchmark::RegisterBenchmark(("BM_BridgeRoundTrip" + suffix).c_str(), BM_BridgeRoundTrip)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RawEngineRoundTrip" + suffix).c_str(), BM_RawEngineRoundTrip)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Reads "--calls N", "--flood N" and "--long-turns MS" (or "--calls=N", ...), left over once Google Benchmark has
// taken its own flags, into `session`.
bool parseArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    int* target = nullptr;
    std::string value;
    for (auto [name, field] : {std::pair<std::string, int*>{"--calls", &session.calls},
                               std::pair<std::string, int*>{"--flood", &session.floodCalls},
                               std::pair<std::string, int*>{"--long-turns", &session.longTurnMilliseconds}}) {
      if (arg == name && i + 1 < argc) {
        target = field;
        value = argv[++i];
      } else if (arg.starts_with(name + "=")) {
        target = field;
        value = arg.substr(name.size() + 1);
      }
    }
    if (!target) {
      std::fprintf(stderr, "bridge_round_trip_bench: unknown argument %s\n", arg.c_str());
      return false;
    }
    *target = std::atoi(value.c_str());
    if (*target <= 0) {
      std::fprintf(stderr, "bridge_round_trip_bench: %s needs a positive number\n", arg.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  platform::adoptMainThread();
  benchmark::Initialize(&argc, argv);
  if (!parseArguments(argc, argv)) return 2;

  TempBundle bundle;
  if (!bundle.ok()) {
    std::fprintf(stderr, "bridge_round_trip_bench: cannot make a temporary directory\n");
    return 1;
  }
  platform::Bundle::setMainBundlePath(bundle.bundle());
  platform::AppDirectories::setRoot(bundle.data());
  if (!platform::gtk::installFace(&argc, &argv)) {
    std::fprintf(stderr, "bridge_round_trip_bench: cannot open a display (run it under xvfb-run)\n");
    return 1;
  }

  int status = 0;
  {
    BridgeHarness bridge;
    RawHarness raw;
    if (!bridge.start() || !raw.start()) return 1;
    // One short loop each first, so that neither pays for the first run's compilation and caches.
    if (!bridge.run(kWarmUpCalls) || !raw.run(kWarmUpCalls)) return 1;
    session.bridge = &bridge;
    session.raw = &raw;

    registerRounds();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session.bridge = nullptr;
    session.raw = nullptr;

    if (session.bridgePerCall.empty() || session.rawPerCall.empty()) {
      // A filter that leaves one of the two out gets no ratio; a failed run is reported above.
      std::fprintf(stderr, "bridge_round_trip_bench: no ratio without both measurements\n");
      status = benchmark::GetBenchmarkFilter().empty() || benchmark::GetBenchmarkFilter() == "." ? 1 : 0;
    } else {
      const double bridgeMs = median(session.bridgePerCall);
      const double rawMs = median(session.rawPerCall);
      std::printf("bridge round trip: %.4f ms/call vs raw engine %.4f ms/call, ratio %.2f (median of %zu loops of %d calls)\n",
                  bridgeMs, rawMs, rawMs > 0 ? bridgeMs / rawMs : 0.0, session.bridgePerCall.size(),
                  session.calls);
    }

    std::optional<LoopResult> flood;
    double longestTurn = 0;
    double longestOwnTurn = 0;
    double mostOwnProcessor = 0;
    {
      testsupport::TurnMeter meter;
      if (session.longTurnMilliseconds > 0) meter.keepTurnsLongerThan(session.longTurnMilliseconds * 1000);
      floodMeter = &meter;
      flood = bridge.flood(session.floodCalls);
      floodMeter = nullptr;
      longestTurn = meter.longestTurnMilliseconds();
      longestOwnTurn = meter.longestOwnTurnMilliseconds();
      mostOwnProcessor = meter.mostOwnTurnProcessorMilliseconds();
      for (const testsupport::TurnMeter::Turn& turn : meter.keptTurns()) {
        std::printf("long turn: start %.6f s, %.2f ms (%.2f ms on the processor), %s\n",
                    static_cast<double>(turn.startMicroseconds) / 1e6, static_cast<double>(turn.durationMicroseconds) / 1000.0,
                    static_cast<double>(turn.processorMicroseconds) / 1000.0,
                    turn.own ? "ran the bridge" : "engine or toolkit only");
      }
    }
    if (!flood) return 1;
    std::printf("bridge flood: %d calls queued in one task, all answered in %.1f ms, longest main-loop turn "
                "running the bridge %.2f ms (at most %.2f ms of processor time in one), longest of all turns %.2f ms\n",
                session.floodCalls, flood->pageMilliseconds, longestOwnTurn, mostOwnProcessor, longestTurn);
  }
  return status;
}
