#pragma once

// The main queue: work for a later turn of the main thread's loop (GLib's default main context).

#include <chrono>
#include <functional>

namespace platform {

// Marks the calling thread as the main thread. The process entry and the test main call it first.
void adoptMainThread();
bool isMainThread();

// Queues `work` for a later turn of the main loop. Safe from any thread; runs in the order queued.
void dispatchAsyncMain(std::function<void()> work);

// Queues `work` to run on the main loop after `delay`.
void dispatchAfterMain(std::chrono::milliseconds delay, std::function<void()> work);

// Runs one turn of the main loop without blocking; true when something ran.
bool runMainOnce();

// Runs turns of the main loop until nothing is ready to run.
void runMainUntilIdle();

// Runs the main loop (blocking turns) until `done` is true or `timeout` passes; true when done.
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace platform
