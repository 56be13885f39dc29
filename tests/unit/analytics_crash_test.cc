#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/analytics/analytics_client.h"
#include "platform/analytics/analytics_config.h"
#include "platform/analytics/crash_recorder.h"
#include "platform/foundation/signal_stack.h"
#include "tests/unit/analytics_test_support.h"

using analytics::AnalyticsClient;
using analytics::AnalyticsConfig;
using analytics::CrashRecorder;

namespace {

struct CrashCase {
  const char* name;
  std::function<void()> crash;
  const char* reason;
};

void throwUnhandled() { throw std::runtime_error("unhandled"); }
void throwThroughNoexcept() noexcept { throwUnhandled(); }

// A process that crashes with capture on leaves one record, which the next start stores as a crash
// row and takes out of the record file.
TEST(AnalyticsCrashCapture, AFatalEndLeavesOneRecordThatTheNextStartStores) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::vector<CrashCase> cases = {
      {"abort", [] { std::abort(); }, "signal 6"},
      {"raised fault", [] { std::raise(SIGSEGV); }, "signal 11"},
      {"floating point signal", [] { std::raise(SIGFPE); }, "signal 8"},
      {"terminate", [] { throwThroughNoexcept(); }, "terminate"},
      // GLib's fatal errors end the process with a breakpoint trap.
      {"g_error", [] { g_error("a fatal error of the kind GLib raises"); }, "signal 5"},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    analytics_test::TemporaryRoot root;
    EXPECT_DEATH(
        {
          AnalyticsConfig config;
          config.setCrashCapture(true);
          c.crash();
        },
        "");
    const auto records = CrashRecorder::readRecords(CrashRecorder::recordFile());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].reason, c.reason);
    EXPECT_GT(records[0].timeMs, 1'600'000'000'000);

    AnalyticsConfig config;
    config.setChannel("appstore");
    AnalyticsClient client(config, [](const std::string&, const std::string&, analytics::ReportDone) {});
    client.start(analytics_test::kAppKey);
    platform::runMainUntilIdle();
    const auto rows = analytics_test::storedRows(root.storeFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "crash");
    EXPECT_EQ(rows[0].name, c.reason);
    EXPECT_EQ(rows[0].createdAt, records[0].timeMs);
    EXPECT_EQ(rows[0].session, client.sessionId());
    EXPECT_TRUE(CrashRecorder::readRecords(CrashRecorder::recordFile()).empty());
  }
}

TEST(AnalyticsCrashCapture, WithCaptureOffACrashLeavesNoRecord) {
  GTEST_FLAG_SET(death_test_style, "fast");
  analytics_test::TemporaryRoot root;
  EXPECT_DEATH(
      {
        AnalyticsConfig config;
        config.setCrashCapture(true);
        config.setCrashCapture(false);
        std::abort();
      },
      "");
  EXPECT_TRUE(CrashRecorder::readRecords(CrashRecorder::recordFile()).empty());
}

// Another party's signal handlers, as a web engine installs them: each counts its calls in a file
// of its own and, like the engine's, passes a signal it does not handle on to the handler it replaced.
struct OtherHandlers {
  static inline int countFd = -1;
  static inline struct sigaction replaced {};
  static inline bool handles = false;

  static void onSignal(int signalNumber, siginfo_t* info, void* context) {
    const char mark = 'x';
    (void)!write(countFd, &mark, 1);
    if (handles) return;
    if ((replaced.sa_flags & SA_SIGINFO) != 0 && replaced.sa_sigaction != nullptr) {
      replaced.sa_sigaction(signalNumber, info, context);
    } else {
      signal(signalNumber, SIG_DFL);
      raise(signalNumber);
    }
  }
  static void install(int signalNumber) {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, &replaced);
  }
};

// Runs `body` in a child process and returns its wait status.
int statusOfChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// Killed by a signal, or (in a sanitizer build, whose own handler reports the fault) ended with a failure.
bool endedAbnormally(int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }

std::size_t callsCounted(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error) ? std::filesystem::file_size(file, error) : 0;
}

class AnalyticsCrashChaining : public testing::Test {
 protected:
  void SetUp() override { counter = CrashRecorder::recordFile().parent_path() / "other-handler-calls"; }
  // In the child: the file that OtherHandlers counts its calls in.
  void openCounter() const { OtherHandlers::countFd = open(counter.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600); }
  std::vector<analytics::CrashRecord> records() const { return CrashRecorder::readRecords(CrashRecorder::recordFile()); }

  analytics_test::TemporaryRoot root;
  std::filesystem::path counter;
};

TEST_F(AnalyticsCrashChaining, AHandlerInPlaceBeforeTheRecorderRunsAfterTheRecord) {
  const int status = statusOfChild([&] {
    openCounter();
    OtherHandlers::install(SIGSEGV);
    CrashRecorder::install(CrashRecorder::recordFile());
    raise(SIGSEGV);
  });
  EXPECT_TRUE(endedAbnormally(status));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].reason, "signal 11");
  EXPECT_EQ(callsCounted(counter), 1u);
}

// The engine installs its handlers after the recorder and chains back to it; installed again over them,
// the recorder sees the signal first, the engine's handler still gets it, and the chain ends.
TEST_F(AnalyticsCrashChaining, InstalledAgainOverAnEnginesHandlerTheRecorderRecordsAndPassesItOn) {
  for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
    SCOPED_TRACE(signalNumber);
    CrashRecorder::clearRecords(CrashRecorder::recordFile());
    std::filesystem::remove(counter);
    const int status = statusOfChild([&] {
      openCounter();
      CrashRecorder::install(CrashRecorder::recordFile());
      OtherHandlers::install(signalNumber);
      CrashRecorder::reinstallHandlers();
      CrashRecorder::reinstallHandlers();  // over itself: nothing changes
      raise(signalNumber);
    });
    EXPECT_TRUE(endedAbnormally(status));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].reason, "signal " + std::to_string(signalNumber));
    EXPECT_EQ(callsCounted(counter), 1u);
  }
}

TEST_F(AnalyticsCrashChaining, ASignalTheEngineHandlesLeavesTheProcessRunning) {
  const int status = statusOfChild([&] {
    openCounter();
    CrashRecorder::install(CrashRecorder::recordFile());
    OtherHandlers::handles = true;
    OtherHandlers::install(SIGSEGV);
    CrashRecorder::reinstallHandlers();
    raise(SIGSEGV);
    _exit(7);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(callsCounted(counter), 1u);
}

TEST_F(AnalyticsCrashChaining, UninstalledUnderAnEnginesHandlerTheChainStillEnds) {
  const int status = statusOfChild([&] {
    openCounter();
    CrashRecorder::install(CrashRecorder::recordFile());
    OtherHandlers::install(SIGSEGV);
    CrashRecorder::uninstall();
    raise(SIGSEGV);
  });
  EXPECT_TRUE(endedAbnormally(status));
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(callsCounted(counter), 1u);
}

// Deeper than any stack; the compiler cannot know that, so it keeps the recursion.
volatile int recursionLimit = 1 << 30;

[[gnu::noinline]] int recurse(int depth) {
  if (depth >= recursionLimit) return 0;
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

TEST_F(AnalyticsCrashChaining, AStackOverflowOnAThreadWithItsOwnSignalStackIsRecorded) {
  const int status = statusOfChild([&] {
    CrashRecorder::install(CrashRecorder::recordFile());
    std::thread([] {
      platform::ensureAlternateSignalStack();
      recurse(0);
    }).join();
  });
  EXPECT_TRUE(endedAbnormally(status));
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].reason, "signal 11");
}

TEST(AnalyticsCrashCapture, RecordFileLinesThatAreNotRecordsAreSkipped) {
  analytics_test::TemporaryRoot root;
  {
    std::ofstream file(CrashRecorder::recordFile());
    file << "signal 11 1700000000123\n"
         << "garbage\n"
         << "signal 6 notanumber\n"
         << "other 5 1700000000000\n"
         << "terminate 1700000000456\n"
         << "signal 9 ";  // cut short before its time
  }
  const auto records = CrashRecorder::readRecords(CrashRecorder::recordFile());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].reason, "signal 11");
  EXPECT_EQ(records[0].timeMs, 1'700'000'000'123);
  EXPECT_EQ(records[1].reason, "terminate");
  EXPECT_EQ(records[1].timeMs, 1'700'000'000'456);
}

}  // namespace
