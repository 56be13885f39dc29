// The entry of the tests that start the built executables as child processes. The WebKit helpers of an
// application that ended are handed to the test process, which awaits them before it removes the
// directories they write into.

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"
#include "tests/e2e/descendant_processes.h"

int main(int argc, char** argv) {
  platform::adoptMainThread();
  testing::InitGoogleTest(&argc, argv);
  if (!e2e::adoptOrphanedDescendants()) std::perror("cannot adopt the application's helper processes");
  return RUN_ALL_TESTS();
}
