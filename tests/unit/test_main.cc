// The unit tests' entry: the test thread is the main thread, and each test starts with an idle main
// queue.

#include <gtest/gtest.h>

#include "platform/foundation/main_queue.h"

int main(int argc, char** argv) {
  platform::adoptMainThread();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
