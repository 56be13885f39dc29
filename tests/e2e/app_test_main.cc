// The entry of the in-process application tests: the test thread is the main thread. What the process
// entry does once (the bundle, the settings, the face, the service classes, the sharing library's hook)
// is done here once, when tests run, so listing them needs no display. The application's data lives in
// a temporary directory, removed once the tests and WebKit's helper processes have all ended.

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/foundation/main_queue.h"
#include "tests/e2e/app_environment.h"
#include "tests/e2e/descendant_processes.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  gchar* dir = g_dir_make_tmp("app-e2e-XXXXXX", nullptr);
  if (!dir) {
    std::fputs("cannot make a temporary directory\n", stderr);
    return 1;
  }
  const std::filesystem::path root = dir;
  g_free(dir);
  return e2e::runThenRemove(root, [&root] {
    platform::adoptMainThread();
    testing::AddGlobalTestEnvironment(new e2e::AppEnvironment(root));
    return RUN_ALL_TESTS();
  });
}
