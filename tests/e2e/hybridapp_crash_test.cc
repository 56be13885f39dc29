// A crash of the real application after the page has used the bridge leaves its record, and the next
// start stores it with the analytics events. The page's first bridge call starts the web engine's
// JavaScript engine in the application's process, which installs signal handlers of its own (without an
// alternate stack); the crash recorder must be on top of them again, or a stack overflow ends the
// process without a record. The crashing start is the application built with one more bridge service,
// CrashProbe (crash_probe_plugin.cc), which overflows the main thread's stack; the next start is the
// application as it ships.

#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "tests/e2e/child_process.h"
#include "tests/e2e/descendant_processes.h"
#include "tests/support/temp_directory.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 40s;
// An address where nothing listens: the credentials request fails at once and stays on this machine.
constexpr const char* kUnusedServer = "http://127.0.0.1:9";
constexpr const char* kRecordFile = "analytics_crash.log";
constexpr const char* kAnalyticsStore = "analytics.sqlite";
constexpr const char* kProbePage = "crash-probe.html";
constexpr std::string_view kStartPageEntry = "<content src=\"index.html\"/>";
constexpr std::string_view kProbeStartPageEntry = "<content src=\"crash-probe.html\"/>";

// The page calls the probe as soon as it has loaded, through the page's bridge like any service.
constexpr const char* kProbePageHTML = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>crash probe</title></head><body>
<script>
window.addEventListener('load', function () {
  window.bridge.exec(function () {}, function () {}, 'CrashProbe', 'overflowStack', [1000000000]);
});
</script>
</body></html>
)";
constexpr const char* kProbeFeature =
    "  <feature name=\"CrashProbe\">\n    <param name=\"package\" value=\"CrashProbe\"/>\n  </feature>\n";

std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct StoredCrash {
  std::string name;
  long long createdAt;
};

std::vector<StoredCrash> storedCrashes(const std::filesystem::path& store) {
  std::vector<StoredCrash> crashes;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return crashes;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, created_at FROM events WHERE kind = 'crash' ORDER BY id", -1,
                         &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      crashes.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                         sqlite3_column_int64(statement, 1)});
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return crashes;
}

class HybridAppCrashTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    environment_ = appEnvironment(root_.path(), "org.example.hybridapp.crash.p" + std::to_string(getpid()));
    // In the sanitizer build the address sanitizer would take the fault as its own and end the process
    // before the application's recorder sees it; the recorder is what is under test.
    const char* sanitizer = g_getenv("ASAN_OPTIONS");
    environment_["ASAN_OPTIONS"] = std::string(sanitizer ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0";
  }

  void TearDown() override {
    apps_.clear();
    // The WebKit helpers of an application that crashed are handed to this process; they may still be
    // writing into its data directory.
    EXPECT_TRUE(awaitDescendants(20s)) << "helper processes of the application are still running";
  }

  // The demo bundle with the probe's service and page, the page as the start page.
  std::filesystem::path probeBundle() {
    const std::filesystem::path bundle = root_.path() / "probe-bundle";
    std::filesystem::copy(HYBRIDAPP_TEST_BUNDLE, bundle, std::filesystem::copy_options::recursive);
    std::string config = readFile(bundle / "config.xml");
    const std::size_t end = config.rfind("</widget>");
    const std::size_t start = config.find(kStartPageEntry);
    if (end == std::string::npos || start == std::string::npos) return {};
    config.insert(end, kProbeFeature);
    config.replace(start, kStartPageEntry.size(), kProbeStartPageEntry);
    root_.write(std::filesystem::relative(bundle / "config.xml", root_.path()), config);
    root_.write(std::filesystem::relative(bundle / "www" / kProbePage, root_.path()), kProbePageHTML);
    return bundle;
  }

  // `exitAfter` is the start's --exit-after.
  ChildProcess* start(const std::string& binary, const std::filesystem::path& bundle, const std::string& exitAfter) {
    std::string error;
    std::unique_ptr<ChildProcess> app = ChildProcess::start(
        {binary, "--bundle", bundle.string(), "--data-dir", dataDirectory().string(), "--server", kUnusedServer,
         "--exit-after", exitAfter},
        environment_, error);
    EXPECT_TRUE(app) << error;
    if (!app) return nullptr;
    apps_.push_back(std::move(app));
    return apps_.back().get();
  }

  // What --data-dir names; the application keeps its files in its "data" folder.
  std::filesystem::path dataDirectory() const { return root_.path() / "app"; }
  std::filesystem::path file(const char* name) const { return dataDirectory() / "data" / name; }

  // Declared first, so that it goes last.
  testsupport::TempDirectory root_{"hybridapp-crash"};
  std::map<std::string, std::string> environment_;
  std::vector<std::unique_ptr<ChildProcess>> apps_;
};

TEST_F(HybridAppCrashTest, AStackOverflowAfterABridgeCallIsRecordedAndStoredAtTheNextStart) {
  const std::filesystem::path bundle = probeBundle();
  ASSERT_FALSE(bundle.empty()) << "the demo bundle's config.xml has no start page to replace";

  // The crash is what this start waits for, however long a loaded machine takes to get its page to the
  // bridge call: it outlives the wait for it.
  ChildProcess* crashing = start(HYBRIDAPP_TEST_CRASH_PROBE_BINARY, bundle, "120");
  ASSERT_NE(crashing, nullptr);
  ASSERT_TRUE(crashing->waitForExit(kRunTimeout)) << "still running\n" << crashing->transcript();
  // Ended by its signal, not by quitting on time.
  ASSERT_EQ(crashing->exitCode(), -1) << crashing->transcript();

  const std::string records = readFile(file(kRecordFile));
  ASSERT_TRUE(records.starts_with("signal 11 ")) << "record file: \"" << records << "\"\n" << crashing->transcript();
  ASSERT_EQ(records.find('\n'), records.size() - 1) << "one record: " << records;
  const long long crashedAt = std::stoll(records.substr(std::string("signal 11 ").size()));

  // The record is stored as the application launches, before the time to quit is counted.
  ChildProcess* next = start(HYBRIDAPP_TEST_APP_BINARY, HYBRIDAPP_TEST_BUNDLE, "4");
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->waitForExit(kRunTimeout)) << "still running\n" << next->transcript();
  EXPECT_EQ(next->exitCode(), 0) << next->transcript();

  const std::vector<StoredCrash> crashes = storedCrashes(file(kAnalyticsStore));
  ASSERT_EQ(crashes.size(), 1u) << next->transcript();
  EXPECT_EQ(crashes[0].name, "signal 11");
  EXPECT_EQ(crashes[0].createdAt, crashedAt);
  EXPECT_EQ(readFile(file(kRecordFile)), "") << "the stored record is still in the file";
}

}  // namespace
}  // namespace e2e
