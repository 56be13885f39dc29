/*
 * Starts the built application under a given application id and makes the calling test fail unless
 * it ends within kTimeout with status 0.
 */
#include "tests/e2e/later_start.h"

#include <gtest/gtest.h>

#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"

namespace e2e {

void runLaterStart(const std::vector<std::string>& arguments, const std::string& id) {
  std::vector<std::string> command = {HYBRIDAPP_TEST_APP_BINARY, "--bundle", HYBRIDAPP_TEST_BUNDLE};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string error;
  // The id goes in only through the environment; a start under the same id as a running
  // application is expected to hand over and end rather than launch.
  auto later = ChildProcess::start(command, {{"HYBRIDAPP_APPLICATION_ID", id}}, error);
  ASSERT_TRUE(later) << error;
  ASSERT_TRUE(later->waitForExit(kTimeout)) << "the later start did not end\n" << later->transcript();
  EXPECT_EQ(later->exitCode(), 0) << later->transcript();
}

}  // namespace e2e
