#pragma once

// Watches the turns of the default main context while it exists: how many there were, and the longest
// one, from the end of a wait for events (GLib checks every source then) to the start of the next wait
// (it prepares every source then). A turn that long is a time the window could not answer its user.
// Main thread only.

#include <algorithm>

#include <glib.h>

namespace testsupport {

class TurnMeter {
 public:
  TurnMeter() {
    static GSourceFuncs funcs = {&TurnMeter::prepare, &TurnMeter::check,
                                 [](GSource*, GSourceFunc, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                 nullptr, nullptr, nullptr};
    source_ = reinterpret_cast<Source*>(g_source_new(&funcs, sizeof(Source)));
    source_->turns = 0;
    source_->checked = 0;
    source_->longest = 0;
    g_source_attach(&source_->base, g_main_context_default());
  }
  ~TurnMeter() {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
  }
  TurnMeter(const TurnMeter&) = delete;
  TurnMeter& operator=(const TurnMeter&) = delete;

  unsigned long turns() const { return source_->turns; }
  double longestTurnMilliseconds() const { return static_cast<double>(source_->longest) / 1000.0; }

 private:
  struct Source {
    GSource base;
    unsigned long turns;
    gint64 checked;  // microseconds, 0 before the first check
    gint64 longest;
  };
  static gboolean prepare(GSource* source, gint* timeout) {
    auto* s = reinterpret_cast<Source*>(source);
    ++s->turns;
    if (s->checked != 0) s->longest = std::max(s->longest, g_get_monotonic_time() - s->checked);
    *timeout = -1;
    return FALSE;
  }
  static gboolean check(GSource* source) {
    reinterpret_cast<Source*>(source)->checked = g_get_monotonic_time();
    return FALSE;
  }
  Source* source_;
};

}  // namespace testsupport
