// The entry of the in-process application tests: the test thread is the main thread. What the process
// entry does once (the bundle, the settings, the face, the service classes, the sharing library's hook)
// is done here once, when tests run, so listing them needs no display. The application's data lives in
// a temporary directory, removed once the tests and WebKit's helper processes have all ended.

#include <gtest/gtest.h>

#include "tests/e2e/app_environment.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return e2e::runApplicationTests("app-e2e-XXXXXX", [](const std::filesystem::path& root) { return root; });
}
