#pragma once

// The process-wide set-up of the in-process application tests, as the application's entry makes it:
// the demo bundle, its settings pointed at an in-process development server, a temporary data
// directory, the GTK face, the bridge-service classes and the sharing library's open-URL hook.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace devserver {
class DevServerThread;
}

namespace e2e {

class AppEnvironment : public testing::Environment {
 public:
  // The application keeps its data and caches under `root`, an empty directory that the caller
  // removes once every process the tests started has ended.
  explicit AppEnvironment(std::filesystem::path root);
  ~AppEnvironment() override;
  void SetUp() override;
  void TearDown() override;

  // The development server's data file, as it serves it.
  static const nlohmann::json& devData();
  static std::string serverURL();

 private:
  std::filesystem::path root_;
  std::unique_ptr<devserver::DevServerThread> server_;
};

// The entry of an in-process application test program, after InitGoogleTest: makes a temporary
// directory from `pattern` (g_dir_make_tmp's form), lets `prepare` set the process up in it (it runs
// in the process that runs the tests, before GLib reads anything, and returns the empty directory for
// the application's data), runs the tests on the main thread with an AppEnvironment, and removes the
// directory once they and every process they started have ended. Returns the tests' exit code.
int runApplicationTests(const char* pattern,
                        const std::function<std::filesystem::path(const std::filesystem::path& root)>& prepare);

}  // namespace e2e
