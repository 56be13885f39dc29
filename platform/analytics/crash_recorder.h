#pragma once

// Crash capture: while installed, a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) or
// std::terminate appends one line to a record file that was opened at installation, then passes the
// signal on to the handler it replaced, which ends the process as it would have (or, for a web engine
// that uses faults on purpose, handles it). The handlers run on the thread's alternate signal stack,
// so a stack overflow is recorded too: every thread the application starts gives itself one
// (platform::ensureAlternateSignalStack). They only call async-signal-safe functions (clock_gettime,
// write, sigaction, raise); the text is built in a stack buffer.
//
// A web engine installs handlers of its own when its JavaScript engine starts in this process, which
// is after the recorder was installed; the application calls reinstallHandlers() then (the GTK face
// tells it when), so that the recorder sees every signal first and the engine's handlers still get
// theirs.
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
  // Installs the signal handlers again over any installed since (keeping the record file); each then
  // passes its signal on to the handler it replaced. Does nothing for a signal whose handler is the
  // recorder's already, so it may be called as often as is convenient. False when not installed.
  static bool reinstallHandlers();
  // Restores the handlers that the recorder replaced (where its own is still in place) and closes the
  // file.
  static void uninstall();
  static bool isInstalled();

  // Reads the records that `file` holds; lines that are not records are skipped. The file keeps them
  // until clearRecords(), so a record is not lost when storing it elsewhere fails.
  static std::vector<CrashRecord> readRecords(const std::filesystem::path& file);
  // Empties the file (it is not removed: an installed recorder may hold it open for appending).
  static void clearRecords(const std::filesystem::path& file);
};

}  // namespace analytics
