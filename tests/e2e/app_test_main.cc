// The entry of the in-process application tests: the test thread is the main thread. What the process
// entry does once (the bundle, the settings, the face, the service classes, the sharing library's hook)
// is done here once, when tests run, so listing them needs no display. Every test gets a private data
// directory and an in-process development server serving the source tree's data file.

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "tests/e2e/app_environment.h"

int main(int argc, char** argv) {
  platform::adoptMainThread();
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new e2e::AppEnvironment);
  return RUN_ALL_TESTS();
}
