#pragma once

// Watches the turns of the default main context while it exists: how many there were, and the longest
// one, from the end of a wait for events (GLib checks every source then) to the start of the next wait
// (it prepares every source then). A turn that long is a time the window could not answer its user.
//
// Code under measure can mark the turn it runs in as its own (markOwnTurn): the meter then also gives
// the longest marked turn, so that a stall of the application's own making is told apart from one of
// the engine's (a turn in which only the web engine or the toolkit ran). The main thread's processor
// time in each turn is measured too: on a busy machine a turn also lasts while the thread waits for a
// processor, which the processor time leaves out. Turns longer than a threshold
// can be kept, with their start on the monotonic clock, to be matched with a profile afterwards.
// Main thread only.

#include <algorithm>
#include <memory>
#include <vector>

#include <time.h>

#include <glib.h>

namespace testsupport {

class TurnMeter {
 public:
  // A turn that lasted longer than the threshold given to keepTurnsLongerThan.
  struct Turn {
    gint64 startMicroseconds = 0;  // g_get_monotonic_time() at its start
    gint64 durationMicroseconds = 0;
    gint64 processorMicroseconds = 0;  // of the main thread
    bool own = false;
  };

  TurnMeter() : state_(std::make_unique<State>()) {
    static GSourceFuncs funcs = {&TurnMeter::prepare, &TurnMeter::check,
                                 [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                 nullptr, nullptr, nullptr};
    source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
    source_->state = state_.get();
    g_source_attach(&source_->base, g_main_context_default());
  }
  ~TurnMeter() {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
  }
  TurnMeter(const TurnMeter&) = delete;
  TurnMeter& operator=(const TurnMeter&) = delete;

  unsigned long turns() const { return state_->turns; }
  double longestTurnMilliseconds() const { return static_cast<double>(state_->longest) / 1000.0; }
  double longestOwnTurnMilliseconds() const { return static_cast<double>(state_->longestOwn) / 1000.0; }
  // The most processor time the main thread spent in one turn, and in one marked turn.
  double mostTurnProcessorMilliseconds() const { return static_cast<double>(state_->mostProcessor) / 1000.0; }
  double mostOwnTurnProcessorMilliseconds() const { return static_cast<double>(state_->mostOwnProcessor) / 1000.0; }

  // The turn running now ran code under measure.
  void markOwnTurn() { state_->ownTurn = true; }
  void keepTurnsLongerThan(gint64 microseconds) { state_->keepAbove = microseconds; }
  const std::vector<Turn>& keptTurns() const { return state_->kept; }

 private:
  struct State {
    unsigned long turns = 0;
    gint64 checked = 0;  // microseconds, 0 before the first check
    gint64 checkedProcessor = 0;  // the main thread's processor time at the check, microseconds
    gint64 mostProcessor = 0;
    gint64 mostOwnProcessor = 0;
    gint64 longest = 0;
    gint64 longestOwn = 0;
    bool ownTurn = false;
    gint64 keepAbove = -1;  // no turn is kept while negative
    std::vector<Turn> kept;
  };
  struct Source {
    GSource base;
    State* state;
  };
  static gboolean prepare(GSource* source, gint* timeout) {
    State& s = *reinterpret_cast<Source*>(source)->state;
    ++s.turns;
    if (s.checked != 0) {
      const gint64 duration = g_get_monotonic_time() - s.checked;
      const gint64 processor = processorTime() - s.checkedProcessor;
      s.longest = std::max(s.longest, duration);
      s.mostProcessor = std::max(s.mostProcessor, processor);
      if (s.ownTurn) {
        s.longestOwn = std::max(s.longestOwn, duration);
        s.mostOwnProcessor = std::max(s.mostOwnProcessor, processor);
      }
      if (s.keepAbove >= 0 && duration > s.keepAbove) s.kept.push_back({s.checked, duration, processor, s.ownTurn});
    }
    s.ownTurn = false;
    *timeout = -1;
    return FALSE;
  }
  static gboolean check(GSource* source) {
    State& s = *reinterpret_cast<Source*>(source)->state;
    s.checked = g_get_monotonic_time();
    s.checkedProcessor = processorTime();
    return FALSE;
  }
  static gint64 processorTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<gint64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  }
  std::unique_ptr<State> state_;
  Source* source_;
};

}  // namespace testsupport
