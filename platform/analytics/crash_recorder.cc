#include "platform/analytics/crash_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/log.h"
#include "platform/foundation/signal_stack.h"

namespace analytics {
namespace {

constexpr const char* kRecordFileName = "analytics_crash.log";
constexpr const char* kSignalReason = "signal";
constexpr const char* kTerminateReason = "terminate";
constexpr const char* kOpenFailedLog = "analytics: cannot open crash record file %@: %@";
constexpr const char* kReadFailedLog = "analytics: cannot read crash record file %@: %@";

// SIGTRAP is what GLib's g_error() raises (and so do the engines built on GLib when they give up).
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// State read by the handlers. The file descriptor is published before the handlers are installed and
// withdrawn after they are removed, so a handler never writes to a closed or reused descriptor.
std::atomic<int> recordFd{-1};
// Set by the first handler that writes, so that terminate -> abort -> SIGABRT leaves one record.
std::atomic_flag recorded = ATOMIC_FLAG_INIT;
// For each signal: the action in place before the recorder was first installed, and the one its latest
// installation replaced (a web engine's handler, when the recorder was installed again over it).
struct sigaction originalActions[NSIG];
struct sigaction replacedActions[NSIG];
bool haveOriginal[NSIG] = {};
// How many of the recorder's handlers are running for each signal: more than one means that a handler
// it chained to has chained back to an earlier installation of the recorder.
std::atomic<int> handlerDepth[NSIG];
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> installed{false};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers need a lock-free descriptor");
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers need a lock-free flag");

// Appends the decimal digits of `value` to `buffer` at `length`; async-signal-safe.
void appendNumber(char* buffer, std::size_t& length, std::size_t capacity, std::int64_t value) {
  char digits[24];
  std::size_t count = 0;
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && count < sizeof digits);
  if (value < 0 && length < capacity) buffer[length++] = '-';
  while (count > 0 && length < capacity) buffer[length++] = digits[--count];
}

void appendText(char* buffer, std::size_t& length, std::size_t capacity, const char* text) {
  for (; *text != '\0' && length < capacity; ++text) buffer[length++] = *text;
}

// Writes one record line; async-signal-safe.
void writeRecord(const char* reason, int signalNumber) {
  const int fd = recordFd.load();
  if (fd < 0 || recorded.test_and_set()) return;
  const int savedErrno = errno;
  char line[96];
  std::size_t length = 0;
  const std::size_t capacity = sizeof line - 1;  // room for the newline
  appendText(line, length, capacity, reason);
  if (signalNumber >= 0) {
    appendText(line, length, capacity, " ");
    appendNumber(line, length, capacity, signalNumber);
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  appendText(line, length, capacity, " ");
  appendNumber(line, length, capacity,
               static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
  line[length++] = '\n';
  ssize_t ignored = write(fd, line, length);
  (void)ignored;
  errno = savedErrno;
}

// Ends the process as the signal would have without any handler: the default action, raised now and
// delivered as soon as the running handler returns (a fault would also recur when the faulting
// instruction runs again).
void endByDefault(int signalNumber) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signalNumber, &byDefault, nullptr);
  raise(signalNumber);
}

void runAction(const struct sigaction& action, int signalNumber, siginfo_t* info, void* context) {
  if ((action.sa_flags & SA_SIGINFO) != 0) {
    if (action.sa_sigaction != nullptr) action.sa_sigaction(signalNumber, info, context);
  } else if (action.sa_handler == SIG_DFL) {
    endByDefault(signalNumber);
  } else if (action.sa_handler != SIG_IGN) {
    action.sa_handler(signalNumber);
  }
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* context) {
  writeRecord(kSignalReason, signalNumber);
  // The chain goes on to the handler this installation replaced, which may handle the signal (a web
  // engine uses faults on purpose) or pass it on. When that handler chains back to an earlier
  // installation of the recorder, going on to the replaced handler again would loop; from there, and
  // once the recorder is uninstalled, it goes on to what was in place before the recorder was ever
  // installed.
  const bool first = handlerDepth[signalNumber].fetch_add(1) == 0 && installed.load();
  runAction(first ? replacedActions[signalNumber] : originalActions[signalNumber], signalNumber, info, context);
  handlerDepth[signalNumber].fetch_sub(1);
}

[[noreturn]] void onTerminate() {
  writeRecord(kTerminateReason, -1);
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

bool isRecorderAction(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onFatalSignal;
}

// Installs the recorder's handler for every recorded signal over whatever is in place, unless the
// handler in place is the recorder's already.
void installHandlers() {
  for (int signalNumber : kSignals) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    if (isRecorderAction(current)) continue;
    if (!haveOriginal[signalNumber]) {
      originalActions[signalNumber] = current;
      haveOriginal[signalNumber] = true;
    }
    replacedActions[signalNumber] = current;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // On the thread's alternate stack, so that a stack overflow is recorded too.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

std::filesystem::path CrashRecorder::recordFile() {
  return platform::AppDirectories::dataDirectory() / kRecordFileName;
}

bool CrashRecorder::install(const std::filesystem::path& file) {
  uninstall();
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    platform::log(kOpenFailedLog, {file.string(), std::strerror(errno)});
    return false;
  }
  fchmod(fd, 0600);
  recordFd.store(fd);
  recorded.clear();
  platform::ensureAlternateSignalStack();
  installed.store(true);
  installHandlers();
  previousTerminate = std::set_terminate(onTerminate);
  return true;
}

bool CrashRecorder::reinstallHandlers() {
  if (!installed.load()) return false;
  installHandlers();
  return true;
}

void CrashRecorder::uninstall() {
  if (!installed.load()) return;
  installed.store(false);
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  // Only where the recorder's handler is still the one in place: a handler installed over it since (a
  // web engine's) stays, and still reaches what was there before the recorder through it.
  for (int signalNumber : kSignals) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    if (isRecorderAction(current)) sigaction(signalNumber, &replacedActions[signalNumber], nullptr);
  }
  const int fd = recordFd.exchange(-1);
  if (fd >= 0) close(fd);
}

bool CrashRecorder::isInstalled() { return installed.load(); }

std::vector<CrashRecord> CrashRecorder::readRecords(const std::filesystem::path& file) {
  std::vector<CrashRecord> records;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return records;
  std::ifstream in(file);
  if (!in) {
    platform::log(kReadFailedLog, {file.string(), std::strerror(errno)});
    return records;
  }
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t lastSpace = line.rfind(' ');
    if (lastSpace == std::string::npos || lastSpace == 0) continue;
    const std::string reason = line.substr(0, lastSpace);
    if (reason != kTerminateReason && reason.rfind(std::string(kSignalReason) + " ", 0) != 0) continue;
    try {
      std::size_t used = 0;
      const std::string digits = line.substr(lastSpace + 1);
      const long long timeMs = std::stoll(digits, &used);
      if (used != digits.size()) continue;
      records.push_back({reason, timeMs});
    } catch (const std::exception&) {
      continue;
    }
  }
  return records;
}

void CrashRecorder::clearRecords(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) std::filesystem::resize_file(file, 0, error);
}

}  // namespace analytics
