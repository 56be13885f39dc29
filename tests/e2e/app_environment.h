#pragma once

// The process-wide set-up of the in-process application tests, as the application's entry makes it:
// the demo bundle, its settings pointed at an in-process development server, a temporary data
// directory, the GTK face, the bridge-service classes and the sharing library's open-URL hook.

#include <filesystem>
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

}  // namespace e2e
