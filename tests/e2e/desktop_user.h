#pragma once

// What scripts/run installs for the user, installed for the temporary user of the tests on the desktop
// (share_e2e_main.cc): the development share client as the handler of the platforms' share schemes,
// and the application's desktop entry as the handler of hybridapp:// and of their answer schemes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/app_fixture.h"
#include "tests/e2e/child_process.h"

namespace e2e {

// Runs `command` and fails the test unless it ends, successfully, within kTimeout.
inline void runToTheEnd(const std::vector<std::string>& command) {
  std::string error;
  const auto process = ChildProcess::start(command, {}, error);
  ASSERT_TRUE(process && process->waitForExit(kTimeout) && process->exitCode() == 0)
      << command.front() << ": " << error << (process ? process->transcript() : "");
}

inline void installForTheDesktopUser() {
  ASSERT_NO_FATAL_FAILURE(runToTheEnd({HYBRIDAPP_TEST_SHARECLIENT_INSTALLER, HYBRIDAPP_TEST_SHARECLIENT_BINARY}));
  ASSERT_NO_FATAL_FAILURE(runToTheEnd({HYBRIDAPP_TEST_DESKTOP_INSTALLER, HYBRIDAPP_TEST_BUILD_DIR}));
}

}  // namespace e2e
