#pragma once

// The analytics client's store: one SQLite file holding the recorded events until a report has been
// acknowledged. Every statement is prepared once with bound parameters; no SQL text is built from what
// the page records. Errors are logged and reported as an empty result or false; nothing is thrown.
//
// Schema: events(id INTEGER PRIMARY KEY, session, kind, name, value_json, created_at, channel), with
// created_at in milliseconds since the epoch.
//
// The store is bounded: it holds at most a set number of rows, in at most a set number of bytes (the
// database's pages in use; its write-ahead log is kept below a bound of its own). An append to a full
// store first drops the oldest rows (lowest ids), about one hundredth of the row limit at once, or
// as many as free about a sixteenth of the byte limit, and logs how many went; the appends that follow fill that room without
// dropping or logging again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/sqlite_statement.h"

struct sqlite3;

namespace analytics {

inline constexpr std::size_t kDefaultMaxStoredEvents = 10000;
inline constexpr std::size_t kDefaultMaxStoredBytes = 16 * 1024 * 1024;
// A smaller byte bound would not hold even a few of the largest events.
inline constexpr std::size_t kMinStoredBytes = 1024 * 1024;

// Kinds of stored rows.
inline constexpr const char* kKindEvent = "event";
inline constexpr const char* kKindPage = "page";
inline constexpr const char* kKindCrash = "crash";

struct StoredEvent {
  std::int64_t id = 0;
  std::string session;
  std::string kind;
  std::string name;
  std::string valueJson;
  std::int64_t createdAt = 0;
  std::string channel;
};

class EventStore {
 public:
  // Opens the file, creating it and the table when missing, to hold at most `maxEvents` rows (at least
  // one) in at most `maxBytes` (at least kMinStoredBytes). On failure isOpen() is false and every call
  // does nothing.
  explicit EventStore(const std::filesystem::path& file, std::size_t maxEvents = kDefaultMaxStoredEvents,
                      std::size_t maxBytes = kDefaultMaxStoredBytes);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  bool isOpen() const { return db_ != nullptr; }

  // Stores one row (its id is ignored) and returns the id it was given. In a full store the oldest rows
  // are dropped first, in the same transaction.
  std::optional<std::int64_t> append(const StoredEvent& event);
  // The oldest rows, in id order, at most `limit` of them.
  std::vector<StoredEvent> oldest(std::size_t limit);
  // The oldest rows up to id `lastId`, in id order, at most `limit` of them and, beyond the first, no
  // more than `maxBytes` of their texts together. A row whose name or value alone is larger than
  // `maxFieldBytes` (left by a version that did not bound them) comes with its value as "null" and its
  // name cut, so that no batch holds more than about `maxBytes`. `more` is set when rows up to
  // `lastId` are left.
  std::vector<StoredEvent> oldestWithin(std::int64_t lastId, std::size_t limit, std::size_t maxBytes,
                                        std::size_t maxFieldBytes, bool& more);
  // The id of the newest row; 0 when the store is empty.
  std::int64_t lastId();
  // Deletes exactly the rows with these ids, all or none.
  bool remove(const std::vector<std::int64_t>& ids);
  std::int64_t count();
  std::size_t maxEvents() const { return maxEvents_; }
  std::size_t maxBytes() const { return maxBytes_; }
  // The bytes of the database's pages in use (free pages left by deleted rows are not counted: the
  // next rows reuse them).
  std::int64_t usedBytes();

 private:
  using Statement = platform::SQLiteStatement;

  bool execute(const char* sql);
  Statement prepare(const char* sql);
  void logError(const char* what);
  // Drops the oldest rows so that one more of `incomingBytes` fits; false when that failed. Inside a
  // transaction.
  bool makeRoom(std::size_t incomingBytes);
  std::optional<std::int64_t> pragmaNumber(const char* sql);
  // The number a prepared one-row query answers; 0 when the store is closed or the query fails (logged
  // as `what`).
  std::int64_t numberFrom(sqlite3_stmt* statement, const char* what);
  std::optional<std::int64_t> insert(const StoredEvent& event);

  sqlite3* db_ = nullptr;
  std::size_t maxEvents_;
  std::size_t maxBytes_;
  Statement insert_;
  Statement selectOldest_;
  Statement deleteById_;
  Statement countAll_;
  Statement deleteOldest_;
  Statement selectWithin_;
  Statement selectLastId_;
};

}  // namespace analytics
