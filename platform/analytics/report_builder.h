#pragma once

// One report of the analytics client, built from the oldest stored events. It runs on a thread of its
// own, away from the main loop, with a connection of its own to the store (the store's write-ahead log
// lets it read while the main thread records), and holds no more than one bounded batch.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace analytics {

// The most events one report carries, and the most bytes of their names and values together (beyond
// its first event); more are sent by the reports that follow it.
inline constexpr std::size_t kMaxEventsPerReport = 500;
inline constexpr std::size_t kMaxReportBytes = 1024 * 1024;
// The most bytes of an event's name and value (as JSON text) together; a larger event is refused
// when it is recorded.
inline constexpr std::size_t kMaxEventBytes = 64 * 1024;

struct ReportBatch {
  // The rows the report holds, to be deleted once the server has acknowledged it; empty: nothing to
  // report.
  std::vector<std::int64_t> ids;
  // The JSON text to send.
  std::string body;
  // Rows are left beyond this batch.
  bool more = false;
};

// Reads the oldest events of the store in `storeFile` up to id `lastId` (the newest when the report
// was asked for, so that a report holds what was stored by then), at most kMaxEventsPerReport of
// them within kMaxReportBytes, and builds the report's body. Safe on any thread; errors are logged and
// give an empty batch.
ReportBatch buildReportBatch(const std::filesystem::path& storeFile, std::int64_t lastId, const std::string& appKey,
                             const std::string& channel);

}  // namespace analytics
