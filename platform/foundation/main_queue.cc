#include "platform/foundation/main_queue.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <glib.h>

#include "platform/foundation/log.h"

namespace platform {
namespace {

std::atomic<std::thread::id> mainThreadId{std::this_thread::get_id()};

// Work made on one thread is run on the main thread. GLib orders the two with locks of its own that a
// thread sanitizer cannot see, so the queueing thread and the main thread also pass this mutex: what
// the work captured is then seen as written before it runs.
std::mutex handOver;

gboolean runOnce(gpointer data) {
  { std::lock_guard passed(handOver); }
  logExceptions("work on the main queue", *static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void queue(GSource* source, std::function<void()> work) {
  std::lock_guard passed(handOver);
  g_source_set_callback(source, runOnce, new std::function<void()>(std::move(work)), destroyWork);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace

void adoptMainThread() { mainThreadId = std::this_thread::get_id(); }

bool isMainThread() { return std::this_thread::get_id() == mainThreadId.load(); }

void dispatchAsyncMain(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  queue(source, std::move(work));
}

void dispatchAfterMain(std::chrono::milliseconds delay, std::function<void()> work) {
  queue(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(work));
}

bool runMainOnce() { return g_main_context_iteration(g_main_context_default(), FALSE); }

void runMainUntilIdle() {
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
}

bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  // A wake-up source so that a blocking iteration returns in time to check the deadline.
  GSource* tick = g_timeout_source_new(10);
  g_source_set_callback(
      tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, g_main_context_default());
  bool ok = done();
  while (!ok && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(g_main_context_default(), TRUE);
    ok = done();
  }
  g_source_destroy(tick);
  g_source_unref(tick);
  return ok;
}

}  // namespace platform
