/*
 * Runs work on the thread that iterates a GLib main context, by attaching one-shot idle sources to
 * that context. The executor holds a reference on the context for its whole lifetime. A mutex
 * guards the adopted thread id and the closed flag, and post checks the flag before attaching
 * anything.
 */
#include "platform/foundation/context_executor.h"

#include <condition_variable>
#include <memory>

namespace platform {
namespace {

gboolean runWork(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Removing the source after one run makes each posted function run once; freeWork then deletes
  // its heap copy when the source is destroyed.
  return G_SOURCE_REMOVE;
}

void freeWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

ContextExecutor::ContextExecutor(GMainContext* context) : context_(g_main_context_ref(context)) {}

ContextExecutor::~ContextExecutor() { g_main_context_unref(context_); }

void ContextExecutor::adoptCurrentThread() {
  std::lock_guard lock(mutex_);
  thread_ = std::this_thread::get_id();
}

bool ContextExecutor::isContextThread() const {
  std::lock_guard lock(mutex_);
  return thread_ == std::this_thread::get_id();
}

bool ContextExecutor::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Attached while the lock is held, so close() cannot slip between the test and the attach: whatever
  // is attached here is run by the iterations that follow close().
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runWork, new std::function<void()>(std::move(work)), freeWork);
  g_source_attach(source, context_);
  g_source_unref(source);
  return true;
}

void ContextExecutor::performAndWait(const std::function<void()>& work) {
  // Before adoptCurrentThread the stored id is default-constructed and matches no thread, so every
  // call posts and waits.
  if (isContextThread()) {
    work();
    return;
  }
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  // Shared ownership keeps the wait state alive for whichever of the posted lambda and this caller
  // finishes last. work is captured by reference because the caller does not return until it has
  // run.
  auto wait = std::make_shared<Wait>();
  const bool posted = post([wait, &work] {
    work();
    std::lock_guard lock(wait->mutex);
    wait->finished = true;
    wait->done.notify_all();
  });
  if (!posted) {
    // After close the work runs here, on the calling thread, instead of on the context's thread.
    work();
    return;
  }
  std::unique_lock lock(wait->mutex);
  wait->done.wait(lock, [&] { return wait->finished; });
}

void ContextExecutor::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

}  // namespace platform
