// The context thread: work runs on it in order, objects made there belong to its context, and quitting
// runs what was queued before the owner's last work and refuses what comes after.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/context_thread.h"
#include "platform/foundation/log.h"

namespace {

TEST(ContextThread, RunsWorkInOrderOnItsOwnThreadWithItsContextAsTheDefault) {
  platform::ContextThread thread("test");
  std::vector<int> order;  // touched only on the thread until performAndWait returns
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(thread.post([&order, i] { order.push_back(i); }));
  std::thread::id ranOn;
  GMainContext* defaultThere = nullptr;
  bool current = false;
  thread.performAndWait([&] {
    ranOn = std::this_thread::get_id();
    defaultThere = g_main_context_get_thread_default();
    current = thread.isCurrent();
  });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(defaultThere, thread.context());
  EXPECT_TRUE(current);
  EXPECT_FALSE(thread.isCurrent());
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(ContextThread, QuitRunsQueuedWorkThenTheLastWorkAndRefusesLaterWork) {
  auto thread = std::make_unique<platform::ContextThread>("test");
  std::vector<std::string> steps;
  std::atomic<bool> release = false;
  // Holds the thread, so that the quit below comes while work is still queued.
  thread->post([&] {
    while (!release) std::this_thread::yield();
    steps.push_back("held");
  });
  thread->post([&] { steps.push_back("queued"); });
  std::thread quitter([&] {
    thread->quit([&] { steps.push_back("last"); });
  });
  // Once quit has begun, work is refused and performAndWait runs here.
  while (thread->post([] {})) std::this_thread::yield();
  release = true;
  quitter.join();
  EXPECT_EQ(steps, (std::vector<std::string>{"held", "queued", "last"}));
  bool ranHere = false;
  thread->performAndWait([&] { ranHere = true; });
  EXPECT_TRUE(ranHere);
  thread->quit();  // a second quit does nothing
}

TEST(ContextThread, AnExceptionInWorkIsLoggedAndTheThreadGoesOn) {
  platform::ContextThread thread("test");
  platform::LogCapture log;
  thread.post([] { throw std::runtime_error("boom"); });
  int after = 0;
  thread.performAndWait([&] { after = 1; });
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(log.contains("work on a context thread failed: boom")) << testing::PrintToString(log.lines());
}

}  // namespace
