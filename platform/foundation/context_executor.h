#pragma once

// Runs work on the thread that iterates a GMainContext: how other threads hand work to the URL
// session's thread, and how the URL cache gets its libsoup cache touched only there.

#include <functional>
#include <mutex>
#include <thread>

#include <glib.h>

namespace platform {

class ContextExecutor {
 public:
  explicit ContextExecutor(GMainContext* context);
  ~ContextExecutor();
  ContextExecutor(const ContextExecutor&) = delete;
  ContextExecutor& operator=(const ContextExecutor&) = delete;

  // Called by the context's thread before it iterates the context.
  void adoptCurrentThread();
  bool isContextThread() const;

  // Queues `work` for a later iteration of the context; false (and `work` dropped) once closed.
  bool post(std::function<void()> work);
  // Runs `work` on the context's thread and waits for it. Runs it at once when called on that thread,
  // or when the executor is closed (then no thread iterates the context any more).
  void performAndWait(const std::function<void()>& work);
  // Refuses later work. The context's thread calls it, then iterates the context until idle so that
  // everything posted before runs.
  void close();

 private:
  GMainContext* context_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::thread::id thread_;
};

}  // namespace platform
