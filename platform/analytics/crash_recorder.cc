#include "platform/analytics/crash_recorder.h"

#include <fcntl.h>
#include <signal.h>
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

namespace analytics {
namespace {

constexpr const char* kRecordFileName = "analytics_crash.log";
constexpr const char* kSignalReason = "signal";
constexpr const char* kTerminateReason = "terminate";
constexpr const char* kOpenFailedLog = "analytics: cannot open crash record file %@: %@";
constexpr const char* kReadFailedLog = "analytics: cannot read crash record file %@: %@";

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// State read by the handlers. The file descriptor is published before the handlers are installed and
// withdrawn after they are removed, so a handler never writes to a closed or reused descriptor.
std::atomic<int> recordFd{-1};
// Set by the first handler that writes, so that terminate -> abort -> SIGABRT leaves one record.
std::atomic_flag recorded = ATOMIC_FLAG_INIT;
struct sigaction previousActions[NSIG];
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

// A stack of its own for the handlers, so that a stack overflow can still be recorded. Installed only
// when the thread has none yet (the sanitizers bring their own).
alignas(16) char alternateStack[64 * 1024];

static_assert(std::atomic<int>::is_always_lock_free, "the handlers need a lock-free descriptor");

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

void onFatalSignal(int signalNumber, siginfo_t*, void*) {
  writeRecord(kSignalReason, signalNumber);
  // The previous action ends the process: raised now, the signal is delivered to it as soon as this
  // handler returns (a fault would also recur when the faulting instruction runs again).
  sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  raise(signalNumber);
}

[[noreturn]] void onTerminate() {
  writeRecord(kTerminateReason, -1);
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void installAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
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
  recordFd.store(fd);
  recorded.clear();
  installAlternateStack();
  for (int signalNumber : kSignals) {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, &previousActions[signalNumber]);
  }
  previousTerminate = std::set_terminate(onTerminate);
  installed = true;
  return true;
}

void CrashRecorder::uninstall() {
  if (!installed) return;
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (int signalNumber : kSignals) sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  const int fd = recordFd.exchange(-1);
  if (fd >= 0) close(fd);
  installed = false;
}

bool CrashRecorder::isInstalled() { return installed; }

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
