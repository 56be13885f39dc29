#include "platform/analytics/event_store.h"

#include <algorithm>

#include <sqlite3.h>

#include "platform/foundation/app_directories.h"
#include "platform/foundation/log.h"

namespace analytics {
namespace {

constexpr const char* kErrorLog = "analytics: store %@ failed: %@";

// Write-ahead logging without a sync at every commit: a committed event survives the process stopping
// at any point (a power cut may lose the last commits), and recording one costs no disk flush.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";
// The write-ahead log is cut back to this size after each checkpoint, so that the bytes the store
// takes on disk stay bounded too.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit=4194304";
constexpr const char* kPageCount = "PRAGMA page_count";
constexpr const char* kFreelistCount = "PRAGMA freelist_count";
constexpr const char* kPageSize = "PRAGMA page_size";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, session TEXT NOT NULL, kind TEXT NOT NULL,"
    " name TEXT NOT NULL, value_json TEXT NOT NULL, created_at INTEGER NOT NULL, channel TEXT NOT NULL)";
constexpr const char* kInsert =
    "INSERT INTO events(session, kind, name, value_json, created_at, channel) VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kSelectOldest =
    "SELECT id, session, kind, name, value_json, created_at, channel FROM events ORDER BY id LIMIT ?1";
constexpr const char* kDeleteById = "DELETE FROM events WHERE id = ?1";
constexpr const char* kCountAll = "SELECT count(*) FROM events";
// One row more than asked for, to learn whether rows are left. A name or value larger than ?2 bytes is
// not read out: the name is cut to its first characters and the value given as null.
constexpr const char* kSelectWithin =
    "SELECT id, session, kind,"
    " CASE WHEN length(CAST(name AS BLOB)) <= ?2 THEN name ELSE substr(name, 1, 256) END,"
    " CASE WHEN length(CAST(value_json AS BLOB)) <= ?2 THEN value_json ELSE 'null' END,"
    " created_at, channel FROM events WHERE id <= ?3 ORDER BY id LIMIT ?1 + 1";
constexpr const char* kSelectLastId = "SELECT ifnull(max(id), 0) FROM events";

// A wait for another connection's lock (a second client over the same file) before giving up.
constexpr int kBusyTimeoutMs = 2000;

constexpr const char* kDeleteOldest = "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?1)";
constexpr const char* kDroppedLog = "analytics: the store is full (limit %ld events); dropped the %ld oldest";
constexpr const char* kDroppedForBytesLog = "analytics: the store is full (limit %ld bytes); dropped the %ld oldest";

// A drop from a full store takes about one hundredth of the limit.
constexpr std::int64_t kDropBatchDivisor = 100;
constexpr std::int64_t kDropBytesDivisor = 16;

using platform::bindText;
using platform::columnText;
using StatementRun = platform::SQLiteStatementRun;

// The row a select of every column, in the table's order, stands on.
StoredEvent currentRow(sqlite3_stmt* statement) {
  StoredEvent row;
  row.id = sqlite3_column_int64(statement, 0);
  row.session = columnText(statement, 1);
  row.kind = columnText(statement, 2);
  row.name = columnText(statement, 3);
  row.valueJson = columnText(statement, 4);
  row.createdAt = sqlite3_column_int64(statement, 5);
  row.channel = columnText(statement, 6);
  return row;
}

}  // namespace

EventStore::EventStore(const std::filesystem::path& file, std::size_t maxEvents, std::size_t maxBytes)
    : maxEvents_(std::max<std::size_t>(maxEvents, 1)), maxBytes_(std::max(maxBytes, kMinStoredBytes)) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    platform::log(kErrorLog, {"open", db != nullptr ? sqlite3_errmsg(db) : "out of memory"});
    sqlite3_close(db);
    return;
  }
  db_ = db;
  // Before the journal mode is set: SQLite gives its journal files the database file's mode.
  platform::AppDirectories::makePrivate(file);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!execute(kJournalMode) || !execute(kSynchronous) || !execute(kJournalSizeLimit) || !execute(kCreateTable)) {
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  insert_ = prepare(kInsert);
  selectOldest_ = prepare(kSelectOldest);
  deleteById_ = prepare(kDeleteById);
  countAll_ = prepare(kCountAll);
  deleteOldest_ = prepare(kDeleteOldest);
  selectWithin_ = prepare(kSelectWithin);
  selectLastId_ = prepare(kSelectLastId);
  if (!insert_ || !selectOldest_ || !deleteById_ || !countAll_ || !deleteOldest_ || !selectWithin_ ||
      !selectLastId_) {
    insert_.reset();
    selectOldest_.reset();
    deleteById_.reset();
    countAll_.reset();
    deleteOldest_.reset();
    selectWithin_.reset();
    selectLastId_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

EventStore::~EventStore() {
  insert_.reset();
  selectOldest_.reset();
  deleteById_.reset();
  countAll_.reset();
  deleteOldest_.reset();
  selectWithin_.reset();
  selectLastId_.reset();
  if (db_ != nullptr) sqlite3_close(db_);
}

void EventStore::logError(const char* what) { platform::log(kErrorLog, {what, sqlite3_errmsg(db_)}); }

bool EventStore::execute(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    logError(sql);
    return false;
  }
  return true;
}

EventStore::Statement EventStore::prepare(const char* sql) {
  Statement statement = platform::prepareStatement(db_, sql);
  if (!statement) logError(sql);
  return statement;
}

std::optional<std::int64_t> EventStore::append(const StoredEvent& event) {
  if (!isOpen()) return std::nullopt;
  if (!execute("BEGIN IMMEDIATE")) return std::nullopt;
  const std::size_t bytes = event.session.size() + event.kind.size() + event.name.size() + event.valueJson.size() +
                            event.channel.size();
  const std::optional<std::int64_t> id = makeRoom(bytes) ? insert(event) : std::nullopt;
  if (!id || !execute("COMMIT")) {
    execute("ROLLBACK");
    return std::nullopt;
  }
  return id;
}

bool EventStore::makeRoom(std::size_t incomingBytes) {
  std::int64_t stored = count();
  const auto limit = static_cast<std::int64_t>(maxEvents_);
  sqlite3_stmt* statement = deleteOldest_.get();
  // Deletes the `rows` oldest rows and returns how many went, or nothing on failure.
  auto dropOldest = [&](std::int64_t rows) -> std::optional<std::int64_t> {
    StatementRun run(statement);
    sqlite3_bind_int64(statement, 1, rows);
    if (sqlite3_step(statement) != SQLITE_DONE) {
      logError("drop oldest");
      return std::nullopt;
    }
    return sqlite3_changes(db_);
  };
  if (stored >= limit) {
    // A full store drops a batch at once, so that the appends after it neither delete nor log one row
    // each while events keep coming and no report leaves.
    const std::optional<std::int64_t> dropped =
        dropOldest(stored - limit + std::max<std::int64_t>(limit / kDropBatchDivisor, 1));
    if (!dropped) return false;
    platform::log(kDroppedLog, {static_cast<long>(limit), static_cast<long>(*dropped)});
    stored -= *dropped;
  }
  const auto maxBytes = static_cast<std::int64_t>(maxBytes_);
  const auto incoming = static_cast<std::int64_t>(incomingBytes);
  if (usedBytes() + incoming <= maxBytes) return true;
  // The same for bytes: once full, about a sixteenth of the bound is freed besides the room needed
  // (a hundredth of it may be less than one large event).
  const std::int64_t target = maxBytes - maxBytes / kDropBytesDivisor;
  std::int64_t droppedForBytes = 0;
  while (stored > 0 && usedBytes() + incoming > target) {
    const std::optional<std::int64_t> dropped = dropOldest(std::max<std::int64_t>(stored / kDropBatchDivisor, 1));
    if (!dropped) return false;
    if (*dropped == 0) break;
    droppedForBytes += *dropped;
    stored -= *dropped;
  }
  if (droppedForBytes > 0) {
    platform::log(kDroppedForBytesLog, {static_cast<long>(maxBytes), static_cast<long>(droppedForBytes)});
  }
  return true;
}

std::optional<std::int64_t> EventStore::pragmaNumber(const char* sql) {
  Statement statement = platform::prepareStatement(db_, sql);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
    logError(sql);
    return std::nullopt;
  }
  return sqlite3_column_int64(statement.get(), 0);
}

std::int64_t EventStore::usedBytes() {
  if (!isOpen()) return 0;
  const std::optional<std::int64_t> pages = pragmaNumber(kPageCount);
  const std::optional<std::int64_t> freePages = pragmaNumber(kFreelistCount);
  const std::optional<std::int64_t> pageSize = pragmaNumber(kPageSize);
  if (!pages || !freePages || !pageSize) return 0;
  return (*pages - *freePages) * *pageSize;
}

std::optional<std::int64_t> EventStore::insert(const StoredEvent& event) {
  sqlite3_stmt* statement = insert_.get();
  StatementRun run(statement);
  const bool bound = bindText(statement, 1, event.session) && bindText(statement, 2, event.kind) &&
                     bindText(statement, 3, event.name) && bindText(statement, 4, event.valueJson) &&
                     sqlite3_bind_int64(statement, 5, event.createdAt) == SQLITE_OK &&
                     bindText(statement, 6, event.channel);
  if (!bound || sqlite3_step(statement) != SQLITE_DONE) {
    logError("insert");
    return std::nullopt;
  }
  return sqlite3_last_insert_rowid(db_);
}

std::vector<StoredEvent> EventStore::oldest(std::size_t limit) {
  std::vector<StoredEvent> rows;
  if (!isOpen()) return rows;
  sqlite3_stmt* statement = selectOldest_.get();
  StatementRun run(statement);
  sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(limit));
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    rows.push_back(currentRow(statement));
  }
  if (step != SQLITE_DONE) {
    logError("select");
    rows.clear();
  }
  return rows;
}

std::vector<StoredEvent> EventStore::oldestWithin(std::int64_t lastId, std::size_t limit, std::size_t maxBytes,
                                                 std::size_t maxFieldBytes, bool& more) {
  more = false;
  std::vector<StoredEvent> rows;
  if (!isOpen()) return rows;
  sqlite3_stmt* statement = selectWithin_.get();
  StatementRun run(statement);
  sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(limit));
  sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(maxFieldBytes));
  sqlite3_bind_int64(statement, 3, lastId);
  std::size_t bytes = 0;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    StoredEvent row = currentRow(statement);
    const std::size_t rowBytes =
        row.session.size() + row.kind.size() + row.name.size() + row.valueJson.size() + row.channel.size();
    if (rows.size() == limit || (!rows.empty() && bytes + rowBytes > maxBytes)) {
      more = true;
      return rows;
    }
    bytes += rowBytes;
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) {
    logError("select");
    rows.clear();
  }
  return rows;
}

bool EventStore::remove(const std::vector<std::int64_t>& ids) {
  if (!isOpen()) return false;
  if (!execute("BEGIN IMMEDIATE")) return false;
  for (std::int64_t id : ids) {
    sqlite3_stmt* statement = deleteById_.get();
    StatementRun run(statement);
    sqlite3_bind_int64(statement, 1, id);
    if (sqlite3_step(statement) != SQLITE_DONE) {
      logError("delete");
      execute("ROLLBACK");
      return false;
    }
  }
  if (!execute("COMMIT")) {
    execute("ROLLBACK");
    return false;
  }
  return true;
}

std::int64_t EventStore::numberFrom(sqlite3_stmt* statement, const char* what) {
  if (!isOpen()) return 0;
  StatementRun run(statement);
  if (sqlite3_step(statement) != SQLITE_ROW) {
    logError(what);
    return 0;
  }
  return sqlite3_column_int64(statement, 0);
}

std::int64_t EventStore::lastId() { return numberFrom(selectLastId_.get(), "last id"); }

std::int64_t EventStore::count() { return numberFrom(countAll_.get(), "count"); }

}  // namespace analytics
