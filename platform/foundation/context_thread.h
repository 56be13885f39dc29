#pragma once

// A thread that runs a GMainContext of its own: the URL session's callback thread, the development
// server's thread and the tests' loopback servers. Objects that belong to the context (a SoupSession,
// a SoupServer) are made and dropped on it through performAndWait; other threads hand it work with
// post. Work goes through a queue guarded by a standard mutex, so a thread sanitizer sees the hand-over.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <glib.h>

namespace platform {

class ContextThread {
 public:
  // Starts the thread (named `name`, at most 15 characters show) and returns once its loop runs. The
  // context is the thread's default context, so GIO and libsoup objects made there attach to it.
  explicit ContextThread(const std::string& name);
  // quit(), when nobody did.
  ~ContextThread();
  ContextThread(const ContextThread&) = delete;
  ContextThread& operator=(const ContextThread&) = delete;

  GMainContext* context() const { return context_; }
  bool isCurrent() const;

  // Queues `work` for the thread, to run in the order queued; false (and `work` dropped) once quit
  // has begun. An exception that `work` throws is logged and goes no further.
  bool post(std::function<void()> work);
  // Runs `work` on the thread and returns when it has run: at once when called on the thread, or, once
  // quit has begun, on the calling thread (no thread runs the context any more by then).
  void performAndWait(const std::function<void()>& work);

  // Refuses later work, then on the thread: runs what was queued before, then `lastWork` (where the
  // owner drops what it made on the thread), then whatever that left ready on the context; stops the
  // loop and joins the thread. Later calls do nothing. Never from the thread itself.
  void quit(const std::function<void()>& lastWork = {});

 private:
  void run();
  void runQueued();
  static gboolean dispatch(gpointer self);
  static gboolean stop(gpointer self);

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::thread::id threadId_;  // set by the thread before the constructor returns

  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;  // a dispatch source is attached and has not yet taken the queue
  bool closed_ = false;
  std::function<void()> lastWork_;  // handed to the thread under mutex_, like queued work
};

}  // namespace platform
