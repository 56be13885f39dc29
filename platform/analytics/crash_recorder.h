#pragma once

// Crash capture: while installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or
// std::terminate appends one line to a record file that was opened at installation, then lets the
// previous handler end the process as it would have. The handlers only call async-signal-safe
// functions (clock_gettime, write, sigaction, raise); the text is built in a stack buffer.
//
// A record line is "signal <number> <milliseconds since the epoch>" or "terminate <milliseconds>".

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace analytics {

struct CrashRecord {
  std::string reason;  // "signal 11", "terminate"
  std::int64_t timeMs = 0;
};

class CrashRecorder {
 public:
  // The record file in the application's data directory.
  static std::filesystem::path recordFile();

  // Opens `file` for appending and installs the handlers; an earlier installation is replaced.
  // False (and logged) when the file cannot be opened; nothing is installed then.
  static bool install(const std::filesystem::path& file);
  // Restores the handlers that were in place before install() and closes the file.
  static void uninstall();
  static bool isInstalled();

  // Reads the records that `file` holds; lines that are not records are skipped. The file keeps them
  // until clearRecords(), so a record is not lost when storing it elsewhere fails.
  static std::vector<CrashRecord> readRecords(const std::filesystem::path& file);
  // Empties the file (it is not removed: an installed recorder may hold it open for appending).
  static void clearRecords(const std::filesystem::path& file);
};

}  // namespace analytics
