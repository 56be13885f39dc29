#include "platform/analytics/call_log.h"

#include <mutex>

namespace analytics {
namespace {

struct CallLog {
  std::mutex mutex;
  std::vector<std::string> lines;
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
}

std::vector<std::string> callLogLines() {
  CallLog& log = theLog();
  std::lock_guard lock(log.mutex);
  return log.lines;
}

void clearCallLogLines() {
  CallLog& log = theLog();
  std::lock_guard lock(log.mutex);
  log.lines.clear();
}

}  // namespace analytics
