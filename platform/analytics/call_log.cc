#include "platform/analytics/call_log.h"

#include <deque>
#include <mutex>

namespace analytics {
namespace {

// Page views are logged for every page the application shows, so only the latest calls are kept.
constexpr std::size_t kKeptLines = 256;

struct CallLog {
  std::mutex mutex;
  std::deque<std::string> lines;
};

CallLog& theLog() {
  static CallLog log;
  return log;
}

}  // namespace

void appendCallLog(std::string line) {
  CallLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.lines.push_back(std::move(line));
  if (log.lines.size() > kKeptLines) log.lines.pop_front();
}

std::vector<std::string> callLogLines() {
  CallLog& log = theLog();
  std::lock_guard lock(log.mutex);
  return {log.lines.begin(), log.lines.end()};
}

void clearCallLogLines() {
  CallLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.lines.clear();
}

}  // namespace analytics
