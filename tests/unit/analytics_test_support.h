#pragma once

// Shared pieces of the analytics tests: a temporary application root, a report server that answers
// when the test says so, and a clock the test moves.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/analytics/event_store.h"
#include "platform/analytics/report_uploader.h"
#include "platform/foundation/app_directories.h"
#include "platform/foundation/main_queue.h"
#include "platform/foundation/settings.h"
#include "tests/support/temp_directory.h"

namespace analytics_test {

inline constexpr const char* kReportURL = "http://127.0.0.1:9/analytics";
inline constexpr const char* kAppKey = "A1B2C3D4E5F6";

// Points the application's directories at a fresh temporary root for the life of the object.
class TemporaryRoot {
 public:
  TemporaryRoot() {
    if (!dir_.ok()) throw std::runtime_error("no temporary directory for the analytics test");
    platform::AppDirectories::setRoot(dir_.path());
  }
  // The directory itself goes after this, with the member.
  ~TemporaryRoot() { platform::AppDirectories::reset(); }
  TemporaryRoot(const TemporaryRoot&) = delete;
  TemporaryRoot& operator=(const TemporaryRoot&) = delete;

  std::filesystem::path storeFile() const { return platform::AppDirectories::dataDirectory() / "analytics.sqlite"; }

 private:
  testsupport::TempDirectory dir_{"analytics-test"};
};

// Keeps every report it is given until the test answers it.
class FakeReportServer {
 public:
  struct Request {
    std::string url;
    nlohmann::json body;
    analytics::ReportDone done;

    std::vector<std::string> names() const {
      std::vector<std::string> out;
      for (const auto& event : body.at("events")) out.push_back(event.at("name").get<std::string>());
      return out;
    }
  };

  analytics::Uploader uploader() {
    return [this](const std::string& url, const std::string& body, analytics::ReportDone done) {
      requests.push_back({url, nlohmann::json::parse(body), std::move(done)});
    };
  }

  // Lets the main loop run until `count` reports have arrived: each is built on a thread of its own
  // before the main loop sends it.
  bool waitForRequests(std::size_t count) {
    return platform::runMainUntil([&] { return requests.size() >= count; }, std::chrono::seconds(10));
  }

  // Answers request `index` with `status` and lets the main queue hand the answer to the client.
  void answer(std::size_t index, long status) {
    requests.at(index).done(status);
    platform::runMainUntilIdle();
  }

  std::vector<Request> requests;
};

// Every row of the store file, read through a connection of its own.
inline std::vector<analytics::StoredEvent> storedRows(const std::filesystem::path& file) {
  analytics::EventStore store(file);
  return store.oldest(100000);
}

inline std::vector<std::string> storedNames(const std::filesystem::path& file) {
  std::vector<std::string> names;
  for (const auto& row : storedRows(file)) names.push_back(row.name);
  return names;
}

}  // namespace analytics_test
