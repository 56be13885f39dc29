#pragma once

// The system log: one line a message on standard error. Formats use the conventions of the
// application's log lines: "%@" takes any value in its text form, "%ld" a signed integer, "%u" an
// unsigned 32-bit integer, "%d" an int, "%s" a text and "%%" a percent sign.

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

// One argument of a log format, converted to its text form at the call.
class LogArg {
 public:
  // A JSON value gives its bounded summary (valueSummary): the first 200 characters and the length.
  LogArg(const nlohmann::json& value);  // NOLINT(google-explicit-constructor): formats take any value
  LogArg(const std::string& text);      // NOLINT
  LogArg(std::string_view text);        // NOLINT
  LogArg(const char* text);             // NOLINT: nullptr gives "(null)"
  LogArg(long value);                   // NOLINT
  LogArg(long long value);              // NOLINT
  LogArg(int value);                    // NOLINT
  LogArg(unsigned value);               // NOLINT
  LogArg(unsigned long value);          // NOLINT
  LogArg(double value);                 // NOLINT
  LogArg(bool value);                   // NOLINT

  const std::string& text() const { return text_; }
  bool isInteger() const { return isInteger_; }
  std::int64_t integer() const { return integer_; }

 private:
  std::string text_;
  bool isInteger_ = false;
  std::int64_t integer_ = 0;
};

// Expands a format with its arguments. A directive without an argument expands to nothing.
std::string formatLog(std::string_view format, std::initializer_list<LogArg> args);

// The text as one line: line breaks written as "\n" and "\r", other control characters but the tab
// as "\xNN".
std::string oneLine(std::string_view text);

// Writes one line (see oneLine). Thread-safe; lines from different threads never interleave.
void logLine(std::string_view line);

// Writes one formatted line: log("wechat: %@", {value}).
inline void log(std::string_view format, std::initializer_list<LogArg> args = {}) {
  logLine(formatLog(format, args));
}

// Runs `work`; an exception it throws is logged as "<what> failed: <reason>" and goes no further. For
// work called from the main loop or a C callback, where an exception would end the process.
template <typename Work>
void logExceptions(std::string_view what, Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (const std::exception& e) {
    log("%@ failed: %@", {what, std::string_view(e.what())});
  } catch (...) {
    log("%@ failed: %@", {what, "an unknown exception"});
  }
}

// While one exists, every line also goes to it (tests read what the application logged).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  bool contains(std::string_view line) const;
  // Index of the first line equal to `line`, or -1.
  long indexOf(std::string_view line) const;
  void clear();

 private:
  friend void logLine(std::string_view line);
  void append(std::string_view line);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace platform
