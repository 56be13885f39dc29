#include "platform/foundation/context_thread.h"

#include <condition_variable>
#include <future>
#include <memory>

#include <pthread.h>

#include "platform/foundation/log.h"
#include "platform/foundation/signal_stack.h"

namespace platform {
namespace {

constexpr const char* kQueuedWork = "work on a context thread";
constexpr std::size_t kThreadNameLength = 15;  // what the kernel keeps of a thread's name

}  // namespace

ContextThread::ContextThread(const std::string& name)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  std::promise<void> running;
  std::future<void> started = running.get_future();
  thread_ = std::thread([this, &running] {
    threadId_ = std::this_thread::get_id();
    // A crash on this thread is still recorded: the recorder's handler needs a stack of its own.
    ensureAlternateSignalStack();
    g_main_context_push_thread_default(context_);
    // Posted before the loop starts, so the constructor returns only once the loop runs.
    post([&running] { running.set_value(); });
    run();
  });
  pthread_setname_np(thread_.native_handle(), name.substr(0, kThreadNameLength).c_str());
  started.wait();
}

ContextThread::~ContextThread() {
  quit();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void ContextThread::run() {
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

bool ContextThread::isCurrent() const { return std::this_thread::get_id() == threadId_; }

bool ContextThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &ContextThread::dispatch, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  return true;
}

gboolean ContextThread::dispatch(gpointer self) {
  static_cast<ContextThread*>(self)->runQueued();
  return G_SOURCE_REMOVE;
}

void ContextThread::runQueued() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(queue_);
    scheduled_ = false;
  }
  for (auto& work : ready) logExceptions(kQueuedWork, work);
}

void ContextThread::performAndWait(const std::function<void()>& work) {
  if (isCurrent()) {
    work();
    return;
  }
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto wait = std::make_shared<Wait>();
  const bool posted = post([wait, &work] {
    work();
    std::lock_guard lock(wait->mutex);
    wait->finished = true;
    wait->done.notify_all();
  });
  if (!posted) {
    work();
    return;
  }
  std::unique_lock lock(wait->mutex);
  wait->done.wait(lock, [&] { return wait->finished; });
}

void ContextThread::quit(const std::function<void()>& lastWork) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    lastWork_ = lastWork;
  }
  // Queued work and the last work run in a source of their own: no quit can be lost by coming before
  // the loop runs, and whatever was queued before this call still runs first.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &ContextThread::stop, this, nullptr);
  g_source_attach(source, context_);
  g_source_unref(source);
  if (thread_.joinable()) thread_.join();
}

gboolean ContextThread::stop(gpointer data) {
  auto* self = static_cast<ContextThread*>(data);
  self->runQueued();
  std::function<void()> lastWork;
  {
    std::lock_guard lock(self->mutex_);
    lastWork.swap(self->lastWork_);
  }
  if (lastWork) logExceptions(kQueuedWork, lastWork);
  while (g_main_context_iteration(self->context_, FALSE)) {
  }
  g_main_loop_quit(self->loop_);
  return G_SOURCE_REMOVE;
}

}  // namespace platform
